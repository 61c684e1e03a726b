// The program's where-used: the paths and totals of the example job as a user
// reads them and in JSON, and the limit on the paths shown.
#include "cli/where_used.h"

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

TEST(WhereUsedProgramTest, RimOfTheExampleInBothWheels) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
  ProgramRun run = Tarnxml({"where-used", "Rim", job});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "Rim (part, Rim.MORPart)\n"
      "  CityBike > FrontWheel > Rim.1\n"
      "  CityBike > RearWheel > Rim.1\n"
      "  2 in CityBike\n",
      run.out);
  // By file name, as JSON.
  ProgramRun js = Tarnxml({"where-used", "--json", "Rim.MORPart", job + "/TARNXML.xml"});
  EXPECT_EQ(0, js.status) << js.err;
  const json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(true, parsed["ok"]);
  EXPECT_EQ("Rim.MORPart", parsed["what"]);
  ASSERT_EQ(1u, parsed["matches"].size());
  EXPECT_EQ("Rim", parsed["matches"][0]["name"]);
  EXPECT_EQ("part", parsed["matches"][0]["kind"]);
  ASSERT_EQ(1u, parsed["matches"][0]["usedIn"].size());
  const json& bike = parsed["matches"][0]["usedIn"][0];
  EXPECT_EQ("CityBike", bike["product"]);
  EXPECT_EQ(2, bike["total"]);
  EXPECT_EQ(json::array({"CityBike", "RearWheel", "Rim.1"}), bike["paths"][1]);

  ProgramRun none = Tarnxml({"where-used", "rimm", job});
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("", none.out);
  EXPECT_EQ("tarnxml: error: no part or product of " + job + "/TARNXML.xml is named rimm (did you mean Rim?)\n",
            none.err);
  ProgramRun noneJson = Tarnxml({"where-used", "--json", "rimm", job});
  EXPECT_EQ(1, noneJson.status);
  const json failed = json::parse(noneJson.out);
  EXPECT_EQ(false, failed["ok"]);
  EXPECT_EQ(json::array({"Rim"}), failed["nearest"]);
  ASSERT_EQ(1u, failed["messages"].size());
  EXPECT_EQ("tarnxml: error: " + failed["messages"][0]["text"].get<std::string>() + "\n", noneJson.err);
  ProgramRun unreadable = Tarnxml({"where-used", "--json", "Rim", scratch / "missing"});
  EXPECT_EQ(1, unreadable.status);
  EXPECT_EQ(false, json::parse(unreadable.out)["ok"]);
}

// Fourteen levels, each product placing the next twice: 16384 paths to the
// part at the bottom, more than the program lists.
TEST(WhereUsedProgramTest, PathsStopAtTheLimitAndTheTotalCountsThemAll) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  std::string ps;
  for (int level = 0; level < 14; ++level) {
    const std::string id = "L" + std::to_string(level);
    const std::string next = level == 13 ? "P" : "L" + std::to_string(level + 1);
    ps += Reference(id, "u" + id, id) + Instance(id + "a", "A", id, next) + Instance(id + "b", "B", id, next);
  }
  ps += Part("P", "uP", "Pin", "F1");
  const std::string document = scratch.Write("TARNXML.xml", Document(ps, FileEntry("F1", "Pin.MORPart")));
  ProgramRun run = Tarnxml({"where-used", "Pin", document});
  EXPECT_EQ(0, run.status) << run.err;
  std::vector<std::string> lines;
  std::stringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(1u + 10000u + 2u, lines.size());
  EXPECT_EQ("  L0 > A > A > A > A > A > A > A > A > A > A > A > A > A > A", lines[1]);
  EXPECT_EQ("  ... 6384 more paths", lines[10001]);
  EXPECT_EQ("  16384 in L0", lines[10002]);
  ProgramRun js = Tarnxml({"where-used", "--json", "Pin", document});
  const json parsed = json::parse(js.out);
  EXPECT_EQ(6384, parsed["pathsLeftOut"]);
  EXPECT_EQ(16384, parsed["matches"][0]["usedIn"][0]["total"]);
  EXPECT_EQ(10000u, parsed["matches"][0]["usedIn"][0]["paths"].size());
}

}  // namespace
