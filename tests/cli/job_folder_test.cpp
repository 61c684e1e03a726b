// The program's side of a job folder: the settings file `init` writes, the
// warnings of a flat build over a structure document and of a document older
// than its design documents, and the report of a stamp.
#include "cli/job_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

std::string Describe(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages) text += tarnxml::MessageLine(m) + "\n";
  return text;
}

void WriteBike(const ScratchFolder& job) {
  job.Write("Bike.MORProduct",
            "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
            "  <Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Frame.MORPart", "<DesignDocument name=\"Frame\"/>\n");
}

void Build(const ScratchFolder& job, int structureMode) {
  std::filesystem::remove(job / "TARNXML.xml");
  tarnGen_Param param;
  param.structureMode = structureMode;
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), param);
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
}

// Sets the modification time of `path` `seconds` from now.
void Age(const std::string& path, int seconds) {
  struct utimbuf times;
  times.actime = times.modtime = ::time(nullptr) + seconds;
  ASSERT_EQ(0, ::utime(path.c_str(), &times));
}

TEST(InitTest, WritesTheModeOfTheFoldersDocumentAndNeverOverwrites) {
  struct Case {
    int structureMode;  // -1: no document
    bool structure;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.structureMode);
    ScratchFolder job;
    ASSERT_TRUE(job.ok());
    WriteBike(job);
    if (c.structureMode >= 0) Build(job, c.structureMode);
    std::ostringstream out, err;
    ASSERT_EQ(0, RunInit(job.path(), out, err)) << err.str();
    const std::string written = job / ".tarnxml.toml";
    EXPECT_EQ(written + "\n", out.str());
    tarnxml::JobSettings settings;
    std::vector<tarnxml::Message> messages;
    ASSERT_TRUE(tarnxml::ReadJobSettings(job.path(), settings, &messages)) << Describe(messages);
    ASSERT_TRUE(settings.structure.has_value());
    EXPECT_EQ(c.structure, *settings.structure);
    EXPECT_EQ(false, settings.timeModified.value_or(true));
    EXPECT_TRUE(settings.exclude.empty());

    // A second init leaves the file as it is.
    job.Write(".tarnxml.toml", "structure = true # mine\n");
    std::ostringstream out2, err2;
    EXPECT_EQ(1, RunInit(job.path(), out2, err2));
    EXPECT_NE(std::string::npos, err2.str().find("exists already")) << err2.str();
    EXPECT_EQ("structure = true # mine\n", ReadWholeFile(written));
    EXPECT_EQ("", out2.str());
    // No temporary file is left behind.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(job.path())) entries += entry.is_regular_file();
    EXPECT_EQ(c.structureMode >= 0 ? 4u : 3u, entries);
  }
  std::ostringstream out, err;
  EXPECT_EQ(1, RunInit("/nonexistent/job", out, err));
  EXPECT_NE(std::string::npos, err.str().find("no such folder")) << err.str();
}

TEST(InitTest, TheWrittenTextReadsBackInEitherMode) {
  for (bool structure : {true, false}) {
    tarnxml::JobSettings settings;
    std::vector<tarnxml::Message> messages;
    ASSERT_TRUE(tarnxml::ParseJobSettings("s", SettingsFileText(structure, "a test."), settings, &messages))
        << Describe(messages);
    EXPECT_EQ(structure, settings.structure.value_or(!structure));
    EXPECT_FALSE(settings.updateChildMode.has_value());
    EXPECT_TRUE(settings.severities.empty());
  }
}

TEST(ModeChangeTest, WarnsOnlyOverADocumentThatHoldsInstances) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);
  const std::string document = job / "TARNXML.xml";
  EXPECT_FALSE(ModeChangeWarning(job.path(), document).has_value());
  Build(job, 0);
  EXPECT_FALSE(ModeChangeWarning(job.path(), document).has_value());
  Build(job, 1);
  const auto warning = ModeChangeWarning(job.path(), document);
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(tarnxml::MessageKind::ModeChange, warning->kind);
  EXPECT_EQ(tarnxml::Severity::Warning, warning->severity);
  EXPECT_EQ("the earlier " + document + " holds instances; this flat build writes none (--structure keeps them, " +
                "or structure = true in " + job.path() + "/.tarnxml.toml)",
            warning->text);
}

TEST(StaleDocumentTest, NamesTheDesignDocumentsChangedAfterTheBuild) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);
  job.Write("Wheel.MORPart", "<DesignDocument name=\"Wheel\"/>\n");
  job.Write("notes.txt", "x");
  Build(job, 1);
  const std::string document = job / "TARNXML.xml";
  for (const char* each : {"Bike.MORProduct", "Frame.MORPart", "Wheel.MORPart", "notes.txt"}) Age(job / each, -100);
  EXPECT_FALSE(StaleDocumentWarning(job.path(), document, {}).has_value());

  Age(job / "notes.txt", 100);  // not a design document
  EXPECT_FALSE(StaleDocumentWarning(job.path(), document, {}).has_value());
  Age(job / "Bike.MORProduct", 100);
  auto warning = StaleDocumentWarning(job.path(), document, {});
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(job / "Bike.MORProduct" + " changed after " + document +
                " was written: it may not show them as they are "
                "now (tarnxml build " +
                job.path() + " brings it up to date)",
            warning->text);
  Age(job / "Frame.MORPart", 100);
  Age(job / "Wheel.MORPart", 100);
  warning = StaleDocumentWarning(job.path(), document, {});
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(0u, warning->text.find(job / "Bike.MORProduct" + " and 2 other design documents changed after"))
      << warning->text;
  // Excluded documents are no part of the document.
  warning = StaleDocumentWarning(job.path(), document, {"*.MORPart"});
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(0u, warning->text.find(job / "Bike.MORProduct" + " changed after")) << warning->text;
  // No document, no warning.
  std::filesystem::remove(document);
  EXPECT_FALSE(StaleDocumentWarning(job.path(), document, {}).has_value());
}

TEST(StampReportTest, ListsEachDocumentAndTheTotals) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);  // Bike gives its own uuid, not its instance's; Frame gives none
  std::ostringstream out, err;
  ASSERT_EQ(0, RunStamp(job.path(), true, false, {}, out, err)) << err.str();
  EXPECT_EQ(job / "Bike.MORProduct" + ": 1 uuid to write\n" + job / "Frame.MORPart" + ": 1 uuid to write\n", out.str());
  EXPECT_EQ("tarnxml: " + job.path() +
                ": 2 design documents would get 2 uuids; nothing was written (a dry run), 0 had every uuid already\n",
            err.str());

  std::ostringstream jsonOut, jsonErr;
  ASSERT_EQ(0, RunStamp(job.path(), false, true, {"Frame.*"}, jsonOut, jsonErr)) << jsonErr.str();
  const auto json = nlohmann::json::parse(jsonOut.str());
  EXPECT_EQ(1, json["version"]);
  EXPECT_EQ(true, json["ok"]);
  EXPECT_EQ(false, json["dry_run"]);
  ASSERT_EQ(1u, json["stamped"].size());
  EXPECT_EQ(job / "Bike.MORProduct", json["stamped"][0]["file"]);
  EXPECT_EQ(1, json["stamped"][0]["uuids"]);
  EXPECT_EQ(0, json["complete"]);
  EXPECT_EQ("<DesignDocument name=\"Frame\"/>\n", ReadWholeFile(job / "Frame.MORPart"));
}

}  // namespace
