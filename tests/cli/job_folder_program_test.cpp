// A job folder through the program as a user runs it: its settings file and
// the options that win over it, the warning of a change of mode, exclusions
// and system files, init and stamp, the change list of a bill of materials,
// and the batch JSON of a folder whose build failed naming the earlier
// document it still holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const char kBike[] =
    "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
    "  <Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
    "</DesignDocument>\n";
const char kFrame[] = "<DesignDocument uuid=\"5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10\" name=\"Frame\"/>\n";

void WriteJob(const fs::path& folder) {
  WriteFile(folder / "Bike.MORProduct", kBike);
  WriteFile(folder / "Frame.MORPart", kFrame);
}

// A file of `folder` as the program names it: the folders here are written
// with "/", so the program joins its names with "/" too (fs::path's "/" would
// join with "\" on Windows).
std::string In(const fs::path& folder, const std::string& name) { return folder.string() + "/" + name; }

TEST(EarlierDocumentTest, AFailedFolderNamesTheDocumentItStillHolds) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root = scratch.path();
  WriteJob(root / "stale");
  WriteJob(root / "fresh");
  WriteJob(root / "good");
  ASSERT_EQ(0, Tarnxml({"build", (root / "stale").string(), "--structure"}).status);
  // Both break; only "stale" holds a document of an earlier build.
  WriteFile(root / "stale" / "Frame.MORPart", "<DesignDocument");
  WriteFile(root / "fresh" / "Frame.MORPart", "<DesignDocument");

  const ProgramRun run = Tarnxml({"build", (root / "stale").string(), (root / "fresh").string(),
                                  (root / "good").string(), "--structure", "--json"});
  EXPECT_EQ(1, run.status);
  const Json json = Json::parse(run.out);
  ASSERT_EQ(3u, json["folders"].size());
  EXPECT_EQ(false, json["folders"][0]["ok"]);
  EXPECT_TRUE(json["folders"][0]["document"].is_null());
  EXPECT_EQ(In(root / "stale", "TARNXML.xml"), json["folders"][0]["earlierDocument"]);
  EXPECT_EQ(false, json["folders"][1]["ok"]);
  EXPECT_TRUE(json["folders"][1]["earlierDocument"].is_null());
  EXPECT_EQ(true, json["folders"][2]["ok"]);
  EXPECT_TRUE(json["folders"][2]["earlierDocument"].is_null());
}

std::string Read(const fs::path& path) { return ReadWholeFile(path); }

bool HasLine(const ProgramRun& run, const std::string& line) {
  for (const std::string& each : run.ErrLines())
    if (each == line) return true;
  return false;
}

bool ErrHas(const ProgramRun& run, const std::string& text) { return run.err.find(text) != std::string::npos; }

TEST(JobSettingsProgramTest, AFolderBuildsInItsModeAndTheCommandLineWins) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  WriteFile(job / ".tarnxml.toml", "structure = true\nsuffix-ids = true\n");
  const std::string document = In(job, "TARNXML.xml");

  ProgramRun run = Tarnxml({"build", job.string(), "--json"});
  ASSERT_EQ(0, run.status) << run.err;
  Json json = Json::parse(run.out);
  EXPECT_EQ(1, json["counts"]["instances"]) << run.out;
  EXPECT_EQ(0, json["counts"]["instances_not_written"]);
  const std::string structure = Read(document);
  EXPECT_NE(std::string::npos, structure.find("<ProductInst"));

  // --no-structure wins, and says the mode: no warning of a change of mode.
  run = Tarnxml({"build", job.string(), "--no-structure"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(std::string::npos, Read(document).find("<ProductInst"));
  EXPECT_FALSE(ErrHas(run, "holds instances")) << run.err;
  EXPECT_TRUE(ErrHas(run, "1 instance not written")) << run.err;

  // The settings' other option stays: the ID items carry the suffix. Left
  // unread, they give neither.
  run = Tarnxml({"build", job.string()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(structure, Read(document));
  run = Tarnxml({"build", job.string(), "--no-config", "--structure"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(structure, Read(document));

  // A switch and its --no- form together say nothing clear.
  run = Tarnxml({"build", job.string(), "--structure", "--no-structure"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(
      "tarnxml: build: --structure and --no-structure exclude each other (run 'tarnxml build --help' for "
      "usage)\n",
      run.err);
}

TEST(JobSettingsProgramTest, ABadSettingsFileBuildsNothingAndSaysWhere) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  ASSERT_EQ(0, Tarnxml({"build", job.string()}).status);
  const std::string before = Read(job / "TARNXML.xml");
  WriteFile(job / ".tarnxml.toml", "# settings\nstructure = \"yes\"\n");
  ProgramRun run = Tarnxml({"build", job.string()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_TRUE(HasLine(run, "tarnxml: error: " + In(job, ".tarnxml.toml") +
                               ":2: column 13: 'structure' takes true or false, not a string"))
      << run.err;
  EXPECT_TRUE(
      HasLine(run, "tarnxml: error: nothing was written; the earlier " + In(job, "TARNXML.xml") + " is unchanged"))
      << run.err;
  EXPECT_EQ(before, Read(job / "TARNXML.xml"));
  // --no-config leaves it unread.
  EXPECT_EQ(0, Tarnxml({"check", job.string(), "--no-config"}).status);
}

TEST(ModeChangeProgramTest, AFlatBuildOverAStructureDocumentWarnsAndStrictKeepsIt) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  const std::string document = In(job, "TARNXML.xml");
  ASSERT_EQ(0, Tarnxml({"build", job.string(), "--structure"}).status);
  const std::string structure = Read(document);
  const std::string warning = "tarnxml: warning: the earlier " + document +
                              " holds instances; this flat build writes none (--structure keeps them, or structure = "
                              "true in " +
                              In(job, ".tarnxml.toml") + ")";

  ProgramRun run = Tarnxml({"build", job.string(), "--strict"});
  EXPECT_EQ(1, run.status);
  EXPECT_TRUE(HasLine(run, warning)) << run.err;
  EXPECT_TRUE(ErrHas(run, "the build is strict and would change the mode: nothing is written")) << run.err;
  EXPECT_EQ(structure, Read(document));

  run = Tarnxml({"build", job.string(), "--json"});
  ASSERT_EQ(0, run.status) << run.err;
  const Json json = Json::parse(run.out);
  ASSERT_FALSE(json["messages"].empty());
  EXPECT_EQ("mode-change", json["messages"][0]["kind"]);
  EXPECT_EQ(1, json["warnings_by_kind"]["mode-change"]);
  EXPECT_EQ(std::string::npos, Read(document).find("<ProductInst"));

  // Over a flat document, or with the mode in the settings, no warning.
  run = Tarnxml({"build", job.string()});
  EXPECT_FALSE(ErrHas(run, "holds instances")) << run.err;
  ASSERT_EQ(0, Tarnxml({"build", job.string(), "--structure"}).status);
  WriteFile(job / ".tarnxml.toml", "structure = false\n");
  run = Tarnxml({"build", job.string()});
  EXPECT_EQ(0, run.status);
  EXPECT_FALSE(ErrHas(run, "holds instances")) << run.err;
  // Its severity set to error, it fails the build the strict way.
  ASSERT_EQ(0, Tarnxml({"build", job.string(), "--structure"}).status);
  WriteFile(job / ".tarnxml.toml", "[severity]\nmode-change = \"error\"\n");
  run = Tarnxml({"build", job.string()});
  EXPECT_EQ(1, run.status);
  EXPECT_TRUE(ErrHas(run, "tarnxml: error: the earlier " + document + " holds instances")) << run.err;
  EXPECT_EQ(structure, Read(document));
}

TEST(ExclusionProgramTest, FilesLeftOutAreCountedAndListed) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  WriteFile(job / "Thumbs.db", "x");
  WriteFile(job / fs::u8path("~$Stückliste alt.xlsx"), "x");
  WriteFile(job / "notes.txt", "x");
  WriteFile(job / ".tarnxml.toml", "exclude = [\"~$*\"]\n");

  ProgramRun run = Tarnxml({"check", job.string(), "--exclude", "*.txt", "--verbose"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(HasLine(run, "tarnxml: " + job.string() + "/notes.txt: excluded")) << run.err;
  EXPECT_TRUE(HasLine(run, "tarnxml: " + job.string() + "/~$Stückliste alt.xlsx: excluded")) << run.err;
  EXPECT_TRUE(ErrHas(run, "tarnxml: warning: " + job.string() +
                              "/Thumbs.db: looks like a file that the system or another program makes"))
      << run.err;
  EXPECT_TRUE(ErrHas(run, "the exclusion glob \"Thumbs.db\" leaves it out")) << run.err;
  EXPECT_TRUE(ErrHas(run, "; 2 files excluded\n")) << run.err;

  run = Tarnxml({"build", job.string(), "--json"});
  ASSERT_EQ(0, run.status) << run.err;
  const Json json = Json::parse(run.out);
  EXPECT_EQ(Json::array({job.string() + "/~$Stückliste alt.xlsx"}), json["excluded"]);
  EXPECT_EQ(1, json["warnings_by_kind"]["system-file"]);
  const std::string document = Read(job / "TARNXML.xml");
  EXPECT_NE(std::string::npos, document.find("notes.txt"));
  EXPECT_EQ(std::string::npos, document.find("alt.xlsx"));
}

TEST(WarningSeverityProgramTest, TheSettingsMakeAKindAnErrorOrDropIt) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  WriteFile(job / "Bike.MORProduct",
            "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
            "  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n"
            "</DesignDocument>\n");
  WriteFile(job / ".tarnxml.toml", "structure = true\n[severity]\nmissing-document = \"error\"\n");
  ProgramRun run = Tarnxml({"build", job.string()});
  EXPECT_EQ(1, run.status);
  EXPECT_TRUE(ErrHas(run, "tarnxml: error: " + job.string() + "/Bike.MORProduct:2: instance 'Gone.1'")) << run.err;
  EXPECT_FALSE(fs::exists(job / "TARNXML.xml"));
  WriteFile(job / ".tarnxml.toml", "structure = true\n[severity]\nmissing-document = \"ignore\"\n");
  run = Tarnxml({"build", job.string(), "--strict"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_FALSE(ErrHas(run, "Gone.1")) << run.err;
}

TEST(InitAndStampProgramTest, InitTakesTheModeAndStampKeepsTheDocument) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  WriteFile(job / "Frame.MORPart", "<DesignDocument name=\"Frame\"/>\n");
  ASSERT_EQ(0, Tarnxml({"build", job.string(), "--structure"}).status);
  ProgramRun run = Tarnxml({"init", job.string()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(In(job, ".tarnxml.toml") + "\n", run.out);
  EXPECT_NE(std::string::npos, Read(job / ".tarnxml.toml").find("\nstructure = true\n"));
  EXPECT_EQ(1, Tarnxml({"init", job.string()}).status);

  // With the settings, a plain build is a structure build.
  ASSERT_EQ(0, Tarnxml({"build", job.string()}).status);
  const std::string before = Read(job / "TARNXML.xml");
  run = Tarnxml({"stamp", job.string(), "--dry-run"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(In(job, "Bike.MORProduct") + ": 1 uuid to write\n" + In(job, "Frame.MORPart") + ": 1 uuid to write\n",
            run.out);
  EXPECT_EQ(kBike, Read(job / "Bike.MORProduct"));
  run = Tarnxml({"stamp", job.string()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(ErrHas(run, "2 uuids written into 2 design documents, 0 had every uuid already")) << run.err;
  ASSERT_EQ(0, Tarnxml({"build", job.string()}).status);
  EXPECT_EQ(before, Read(job / "TARNXML.xml"));
  // A check no longer hints at a document without a uuid.
  run = Tarnxml({"check", job.string()});
  EXPECT_FALSE(ErrHas(run, "has no uuid")) << run.err;
}

// The files the program itself names in a folder written with "\\" alone
// are joined with "\\" too: the user's way of writing it.
TEST(JobSettingsProgramTest, AFolderWrittenWithBackslashesHasItsFilesNamedSo) {
#if !defined(_WIN32)
  GTEST_SKIP() << "only Windows separates the names of a path with \"\\\"";
#endif
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = fs::path(scratch.path() + "/job").make_preferred().string();
  ASSERT_EQ(std::string::npos, job.find('/')) << job;
  WriteJob(job);
  WriteFile(fs::path(job) / "notes.txt", "x");
  ASSERT_EQ(0, Tarnxml({"build", job, "--structure"}).status);

  ProgramRun run = Tarnxml({"check", job, "--exclude", "*.txt", "--verbose"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(HasLine(run, "tarnxml: " + job + "\\notes.txt: excluded")) << run.err;
  run = Tarnxml({"build", job});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(HasLine(run, "tarnxml: warning: the earlier " + job +
                               "\\TARNXML.xml holds instances; this flat build "
                               "writes none (--structure keeps them, or structure = true in " +
                               job + "\\.tarnxml.toml)"))
      << run.err;
  run = Tarnxml({"build", job, "--exclude", "*.txt", "--json"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(Json::array({job + "\\notes.txt"}), Json::parse(run.out)["excluded"]) << run.out;

  run = Tarnxml({"init", job});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(job + "\\.tarnxml.toml\n", run.out);
}

TEST(ChangeListProgramTest, DiffBomHandsOnTheChangesAsCsvAndWorkbook) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path old = scratch.path() + "/old";
  const fs::path now = scratch.path() + "/new";
  WriteJob(old);
  WriteJob(now);
  WriteFile(now / "Bike.MORProduct",
            "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
            "  <Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
            "  <Instance name=\"Frame.2\" reference=\"Frame.MORPart\"/>\n"
            "</DesignDocument>\n");
  ASSERT_EQ(0, Tarnxml({"build", old.string(), "--structure"}).status);
  ASSERT_EQ(0, Tarnxml({"build", now.string(), "--structure"}).status);
  ProgramRun run = Tarnxml({"diff", old.string(), now.string(), "--bom", "--csv"});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ(
      "product,part,part kind,old quantity,new quantity,change,renamed from,moved from,moved to\r\n"
      "Bike,Frame,part,1,2,changed,,,\r\n",
      run.out);
  const std::string book = scratch.path() + "/changes.xlsx";
  run = Tarnxml({"diff", old.string(), now.string(), "--bom", "--xlsx", book});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ(book + "\n", run.out);
  EXPECT_EQ("PK", Read(book).substr(0, 2));  // a zip: the workbook
  // The same documents: no row, exit 0.
  run = Tarnxml({"diff", old.string(), old.string(), "--bom", "--csv"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("product,part,part kind,old quantity,new quantity,change,renamed from,moved from,moved to\r\n", run.out);
  run = Tarnxml({"diff", old.string(), now.string(), "--csv"});
  EXPECT_EQ(2, run.status);
  EXPECT_TRUE(ErrHas(run, "--csv lists the changes of the bill of materials: it needs --bom")) << run.err;
}

TEST(StaleDocumentProgramTest, TheViewsOfAFolderSayItsDocumentIsOlderAndTheReportOpensWithABanner) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = scratch.path() + "/job";
  WriteJob(job);
  ASSERT_EQ(0, Tarnxml({"build", job.string(), "--structure"}).status);
  const std::string document = In(job, "TARNXML.xml");
  // The document was written a while ago; the product changed since.
  const fs::file_time_type now = fs::last_write_time(document);
  fs::last_write_time(document, now - std::chrono::hours(1));
  fs::last_write_time(job / "Frame.MORPart", now - std::chrono::hours(2));
  const std::string warning = "tarnxml: warning: " + In(job, "Bike.MORProduct") + " changed after " + document +
                              " was written: it may not show them as they are now (tarnxml build " + job.string() +
                              " brings it up to date)";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tree", job.string()}, {"bom", job.string()}, {"where-used", "Frame", job.string()}}) {
    const ProgramRun run = Tarnxml(args);
    EXPECT_EQ(0, run.status) << args[0] << run.err;
    EXPECT_TRUE(HasLine(run, warning)) << args[0] << "\n" << run.err;
  }
  // A document named as a file is what the user asked for: no warning.
  EXPECT_FALSE(ErrHas(Tarnxml({"tree", document}), "changed after"));

  // The folder breaks: its report opens with a banner, its errors first.
  WriteFile(job / "Frame.MORPart", "<DesignDocument");
  const std::string page = scratch.path() + "/report.html";
  ProgramRun run = Tarnxml({"report", job.string(), "-o", page});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(ErrHas(run, "tarnxml: warning: the check of " + job.string() +
                              " fails: the page shows the document an earlier build wrote, its errors first"))
      << run.err;
  const std::string html = Read(page);
  EXPECT_NE(std::string::npos,
            html.find("\"banner\":{\"title\":\"The check of this folder fails: this page shows the document an "
                      "earlier build wrote, not the folder as it is now.\",\"lines\":[\"" +
                      In(job, "Frame.MORPart")))
      << html.substr(0, 400);
  // A folder whose check passes and whose document is current has none.
  WriteJob(job);
  ASSERT_EQ(0, Tarnxml({"build", job.string(), "--structure"}).status);
  run = Tarnxml({"report", job.string(), "-o", page});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, Read(page).find("\"banner\":null"));
  EXPECT_EQ("", run.err);
}
}  // namespace
