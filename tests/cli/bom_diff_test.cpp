// The program's comparison of two bills of materials: its JSON, and the
// README's revision of the example job as a user reads it.
#include "cli/bom_diff.h"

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

using nlohmann::json;
using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::HasSubstr;

TEST(BomDiffJsonTest, NamesEveryFieldOfAChange) {
  const auto before = ExchangeDocumentOf(Housing(1, 4, 0, "Bolt", false));
  const auto after = ExchangeDocumentOf(Housing(1, 6, 0, "Screw", true));
  ASSERT_TRUE(before && after);
  const tarnxml::BomDiff result = tarnxml::DiffBillsOfMaterials(*before, *after, false, nullptr);
  const json parsed = json::parse(RenderBomDiffJson(result, "old.xml", "new.xml"));
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(false, parsed["same"]);
  EXPECT_EQ(false, parsed["flat"]);
  ASSERT_EQ(3u, parsed["changes"].size());
  const json& moved = parsed["changes"][0];
  EXPECT_EQ("changed", moved["change"]);
  EXPECT_EQ("Bike", moved["product"]);
  EXPECT_EQ("uT", moved["productUniqueId"]);
  EXPECT_EQ(json::array({"Housing"}), moved["movedFrom"]);
  const json& bolt = parsed["changes"][1];
  EXPECT_EQ("Screw", bolt["child"]);
  EXPECT_EQ("Bolt", bolt["oldChild"]);
  EXPECT_EQ("uB", bolt["childUniqueId"]);
  EXPECT_EQ("part", bolt["kind"]);
  EXPECT_EQ(4, bolt["old"]);
  EXPECT_EQ(6, bolt["new"]);
}

TEST(BomDiffProgramTest, TheReadmeRevisionShowsTheAddedChainAndTheRename) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string before = BuiltExampleCopy(scratch, "before", "seed-1");
  const std::string after =
      BuiltExampleCopy(scratch, "after", "seed-1", ReadmeAfter, {"--update-child-mode", "remove"});
  ProgramRun run = Tarnxml({"diff", "--bom", before, after});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "CityBike: Frame 1 -> AlloyFrame 1 (renamed)\n"
      "+ CityBike: Chain 1\n"
      "1 row added, 0 removed, 1 changed\n",
      run.out);
  ProgramRun flat = Tarnxml({"diff", "--bom", "--flat", before, after});
  EXPECT_EQ(1, flat.status) << flat.err;
  EXPECT_EQ("CityBike: Frame 1 -> AlloyFrame 1 (renamed)\nCityBike: Chain 1 -> 2\n0 rows added, 0 removed, 2 changed\n",
            flat.out);
  ProgramRun js = Tarnxml({"diff", "--bom", "--json", before, after});
  EXPECT_EQ(1, js.status);
  const json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(2u, parsed["changes"].size());
  EXPECT_EQ("added", parsed["changes"][1]["change"]);

  ProgramRun same = Tarnxml({"diff", "--bom", before, before});
  EXPECT_EQ(0, same.status);
  EXPECT_EQ("", same.out);
  ProgramRun missing = Tarnxml({"diff", "--bom", before, scratch / "missing"});
  EXPECT_EQ(2, missing.status);
  EXPECT_THAT(missing.err, HasSubstr("tarnxml: error: "));
  EXPECT_EQ("", missing.out);
  // With --json, a document says so too.
  ProgramRun missingJson = Tarnxml({"diff", "--bom", "--json", before, scratch / "missing"});
  EXPECT_EQ(2, missingJson.status);
  const json failed = json::parse(missingJson.out);
  EXPECT_EQ(1, failed["version"]);
  EXPECT_EQ(false, failed["ok"]);
  ASSERT_EQ(1u, failed["messages"].size());
  EXPECT_EQ("error", failed["messages"][0]["severity"]);
  EXPECT_THAT(failed["messages"][0]["file"].get<std::string>(), HasSubstr("missing"));
  EXPECT_EQ(missingJson.err, "tarnxml: error: " + failed["messages"][0]["file"].get<std::string>() + ": " +
                                 failed["messages"][0]["text"].get<std::string>() + "\n");
}

}  // namespace
