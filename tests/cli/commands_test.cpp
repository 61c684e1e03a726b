// Commands of the command table as a user runs them: tree and links in
// JSON with their fields, links of a missing or unreadable document, and
// the revision views (where-used, tree --dot, diff --bom, bom --xlsx,
// report) on input they cannot show: a clear error and nothing written.
#include "cli/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tarnxml_test::BuiltExampleCopy;
using ::testing::HasSubstr;

TEST(JsonProgramTest, TreeAndLinksParseWithTheirFields) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike");

  ProgramRun tree = Tarnxml({"tree", "--json", job});
  EXPECT_EQ(0, tree.status) << tree.err;
  json parsed = json::parse(tree.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(job + "/TARNXML.xml", parsed["document"]);
  EXPECT_EQ(5, parsed["counts"]["products"]);
  EXPECT_EQ(8, parsed["counts"]["parts"]);
  EXPECT_EQ(12, parsed["counts"]["instances"]);
  EXPECT_EQ(20, parsed["counts"]["files"]);
  const json& entries = parsed["entries"];
  ASSERT_EQ(21u, entries.size());  // the lines of the drawn tree
  EXPECT_EQ(0, entries[0]["level"]);
  EXPECT_TRUE(entries[0]["instance"].is_null());
  EXPECT_EQ("CityBike", entries[0]["name"]);
  EXPECT_EQ("product", entries[0]["kind"]);
  EXPECT_EQ("CityBike.MORProduct", entries[0]["file"]);
  EXPECT_EQ(1, entries[1]["level"]);
  EXPECT_EQ("Frame.1", entries[1]["instance"]);
  EXPECT_EQ("part", entries[1]["kind"]);
  EXPECT_EQ(2, entries[3]["level"]);
  EXPECT_EQ("Rim", entries[3]["name"]);
  EXPECT_TRUE(entries[1]["uniqueId"].is_string());

  const std::string product = (fs::path(job) / "CityBike.MORProduct").generic_string();
  ProgramRun links = Tarnxml({"links", "--json", product});
  EXPECT_EQ(0, links.status) << links.err;
  json list = json::parse(links.out);
  EXPECT_EQ(1, list["version"]);
  EXPECT_EQ(true, list["ok"]);
  ASSERT_GE(list["files"].size(), 2u);
  EXPECT_EQ(product, list["files"][0]["path"]);
  EXPECT_EQ(true, list["files"][0]["exists"]);
  bool light = false;
  for (const json& file : list["files"]) {
    if (file["path"] == (fs::path(job) / "DynamoLight.MORPart").generic_string()) light = file["exists"] == false;
  }
  EXPECT_TRUE(light) << links.out;
}

TEST(LinksProgramTest, MissingTargetWarnsAndUnreadableDocumentFails) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string bike = scratch.Write(
      "Bike.MORProduct",
      "<DesignDocument name=\"Bike\"><Instance name=\"G.1\" reference=\"Gone.MORPart\"/></DesignDocument>");
  const std::string broken = scratch.Write("Broken.MORProduct", "<DesignDocument name=\"B");
  const std::string gone = scratch / "Gone.MORPart";

  ProgramRun warned = Tarnxml({"links", bike});
  EXPECT_EQ(0, warned.status);
  EXPECT_EQ(bike + "\n" + gone + "\n", warned.out);
  EXPECT_EQ("tarnxml: warning: " + gone + ": listed, but there is no such file\n", warned.err);

  ProgramRun failed = Tarnxml({"links", broken});
  EXPECT_EQ(1, failed.status);
  EXPECT_THAT(failed.err, HasSubstr("tarnxml: error: " + broken));

  ProgramRun missing = Tarnxml({"links", gone});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(gone + "\n", missing.out);
  EXPECT_EQ("tarnxml: error: " + gone + ": no such file\n", missing.err);
}

TEST(RevisionViewsProgramTest, BadInputIsAClearErrorAndNothingIsWritten) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
  const std::string bare = scratch.Write("bare.xml", "<TARNXML/>\n");
  const std::string file = scratch.Write("plain.txt", "not a folder");
  fs::create_directory(scratch / "out");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string says;
    std::string notWritten;  // a file that must not appear
  };
  const Case cases[] = {
      {"where-used of a missing file", {"where-used", "Rim", scratch / "missing"}, 1, "missing", ""},
      {"where-used of a document without structure", {"where-used", "Rim", bare}, 1, "no product structure", ""},
      {"where-used of a name that matches nothing", {"where-used", "Sprocket", job}, 1, "is named Sprocket", ""},
      {"tree --dot of a missing file", {"tree", "--dot", scratch / "missing"}, 1, "missing", ""},
      {"diff --bom of a document without structure", {"diff", "--bom", bare, job}, 2, "no product structure", ""},
      {"bom --xlsx of a missing file",
       {"bom", scratch / "missing", "--xlsx", scratch / "out/a.xlsx"},
       1,
       "missing",
       scratch / "out/a.xlsx"},
      {"bom --xlsx to a folder", {"bom", job, "--xlsx", scratch / "out"}, 1, "it is a folder", ""},
      {"bom --xlsx below a file", {"bom", job, "--xlsx", file + "/a.xlsx"}, 1, "cannot write " + file + "/a.xlsx", ""},
      {"report of a missing file",
       {"report", scratch / "missing", "-o", scratch / "out/r.html"},
       1,
       "missing",
       scratch / "out/r.html"},
      {"report of a document without structure",
       {"report", bare, "-o", scratch / "out/r.html"},
       1,
       "no product structure",
       scratch / "out/r.html"},
      {"report against a missing file",
       {"report", job, "--against", scratch / "gone", "-o", scratch / "out/r.html"},
       1,
       "gone",
       scratch / "out/r.html"},
      {"report -o a folder", {"report", job, "-o", scratch / "out"}, 1, "it is a folder", ""},
      {"report -o below a file", {"report", job, "-o", file + "/r.html"}, 1, "cannot write " + file + "/r.html", ""},
      {"report -o into a missing folder",
       {"report", job, "-o", scratch / "nowhere/r.html"},
       1,
       "No such file or directory",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ("", run.out);
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ(0u, lines[0].find("tarnxml: error: ")) << lines[0];
    EXPECT_THAT(lines[0], HasSubstr(c.says));
    if (!c.notWritten.empty()) {
      EXPECT_FALSE(fs::exists(c.notWritten));
    }
  }
  // No temporary file was left anywhere.
  for (const fs::path& folder : {fs::path(scratch.path()), fs::path(scratch / "out")}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_NE('.', entry.path().filename().generic_string()[0]) << entry.path();
    }
  }

  // A write that fails leaves the earlier file as it was.
  const std::string earlier = scratch.Write("out/keep.html", "earlier");
  ProgramRun failed = Tarnxml({"report", bare, "-o", earlier});
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ("earlier", ReadWholeFile(earlier));
}

}  // namespace
