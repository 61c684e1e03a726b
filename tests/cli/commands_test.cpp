// Commands of the command table as a user runs them: tree and links in
// JSON with their fields, and links of a missing or unreadable document.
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

}  // namespace
