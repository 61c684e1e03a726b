// The program's diff of two written documents: the same seed gives the same
// document, exactly what changed in text and JSON, times only with --times,
// and status 2 for what cannot be compared.
#include "cli/diff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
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
using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::HasSubstr;

TEST(DiffProgramTest, TwoBuildsWithTheSameSeedAreTheSame) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string a = BuiltExampleCopy(scratch, "a", "seed-1");
  const std::string b = BuiltExampleCopy(scratch, "b", "seed-1");
  ProgramRun run = Tarnxml({"diff", a, b});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  ProgramRun js = Tarnxml({"diff", "--json", a, b + "/TARNXML.xml"});
  EXPECT_EQ(0, js.status);
  json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(true, parsed["same"]);
  EXPECT_EQ(a + "/TARNXML.xml", parsed["old"]);
  for (const char* list : {"modes", "added", "removed", "moved", "changed"}) EXPECT_TRUE(parsed[list].empty()) << list;
}

TEST(DiffProgramTest, ShowsExactlyWhatChanged) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string before = BuiltExampleCopy(scratch, "before", "seed-1");
  const fs::path after = fs::path(scratch.path()) / "after";
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", after, fs::copy_options::recursive);
  Replace(after / "Frame.MORPart", "name=\"Frame\"", "name=\"AlloyFrame\"");
  Replace(after / "CityBike.MORProduct", "<Instance name=\"Drivetrain.1\"",
          "<Instance name=\"Spare.1\" reference=\"Chain.MORPart\"/>\n  <Instance name=\"Drivetrain.1\"");
  fs::remove(after / "owner_manual.pdf");
  ProgramRun build =
      Tarnxml({"build", "--structure", "--quiet", "--update-child-mode", "remove", after.generic_string()},
              SeededIds("seed-1"));
  ASSERT_EQ(0, build.status) << build.err;

  ProgramRun run = Tarnxml({"diff", before, after.generic_string()});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "mode updateChildMode: (none) -> RemoveExistingNotProvided\n"
      "removed document owner_manual (owner_manual.pdf)\n"
      "added instance Spare.1 under CityBike\n"
      "changed part AlloyFrame (Frame.MORPart): @VemraV5ComponentName: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): ID: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): Name: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): representation ID: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): representation Name: \"Frame\" -> \"AlloyFrame\"\n"
      "removed file owner_manual.pdf\n"
      "1 node added, 1 removed, 1 changed, 0 moved; 0 files added, 1 removed; 1 mode changed\n",
      run.out);

  ProgramRun js = Tarnxml({"diff", "--json", before, after.generic_string()});
  EXPECT_EQ(1, js.status);
  json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(false, parsed["same"]);
  ASSERT_EQ(1u, parsed["modes"].size());
  EXPECT_EQ("updateChildMode", parsed["modes"][0]["name"]);
  EXPECT_TRUE(parsed["modes"][0]["old"].is_null());
  EXPECT_EQ("RemoveExistingNotProvided", parsed["modes"][0]["new"]);
  ASSERT_EQ(1u, parsed["added"].size());
  EXPECT_EQ("instance", parsed["added"][0]["kind"]);
  EXPECT_EQ("Spare.1", parsed["added"][0]["name"]);
  EXPECT_EQ("CityBike", parsed["added"][0]["parent"]);
  ASSERT_EQ(1u, parsed["removed"].size());
  EXPECT_EQ("owner_manual.pdf", parsed["removed"][0]["file"]);
  ASSERT_EQ(1u, parsed["changed"].size());
  EXPECT_EQ("AlloyFrame", parsed["changed"][0]["name"]);
  ASSERT_EQ(5u, parsed["changed"][0]["items"].size());
  EXPECT_EQ("Name", parsed["changed"][0]["items"][2]["item"]);
  EXPECT_EQ("Frame", parsed["changed"][0]["items"][2]["old"]);
  EXPECT_EQ("AlloyFrame", parsed["changed"][0]["items"][2]["new"]);
  EXPECT_EQ(json::array({"owner_manual.pdf"}), parsed["files"]["removed"]);
  EXPECT_TRUE(parsed["files"]["added"].empty());
}

// Times are volatile: they differ only with --times.
TEST(DiffProgramTest, ModificationTimesOnlyWithTimes) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  ProgramOptions options;
  const std::string a = BuiltExampleCopy(scratch, "a", "seed-1", nullptr, {"--time-modified"});
  const std::string b = BuiltExampleCopy(scratch, "b", "seed-1", nullptr, {"--time-modified"});
  fs::last_write_time(fs::path(b) / "Frame.MORPart", fs::file_time_type::clock::now() + std::chrono::hours(48));
  ASSERT_EQ(0, Tarnxml({"build", "--structure", "--quiet", "--time-modified", b}, SeededIds("seed-1")).status);
  EXPECT_EQ(0, Tarnxml({"diff", a, b}).status);
  ProgramRun timed = Tarnxml({"diff", "--times", a, b});
  EXPECT_EQ(1, timed.status);
  EXPECT_THAT(timed.out, HasSubstr("changed part Frame (Frame.MORPart): TimeModified: "));
}

TEST(DiffProgramTest, UnreadableDocumentOrUsageIsTwo) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string good = BuiltExampleCopy(scratch, "good");
  const std::string bare = scratch.Write("bare.xml", "<TARNXML/>\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"diff", good, scratch / "missing"}, "no such file"},
      {{"diff", bare, good}, "no product structure"},
      {{"diff", good}, "diff: "},
      {{"diff", good, good, good}, "diff: "},
      {{"diff", "", good}, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_THAT(run.err, HasSubstr(c.says));
  }
}

}  // namespace
