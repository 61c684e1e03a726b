// The program's bill of materials: its CSV to RFC 4180, and the example
// job's quantities as a table, CSV and JSON.
#include "cli/bom.h"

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

TEST(BomCsvTest, FollowsRfc4180) {
  std::unique_ptr<tarnxml::ExchangeDocument> document =
      ExchangeDocumentOf(SharedStructure("Bolt, \"M6\"", "", "P.MORPart", "T.MORProduct"));
  ASSERT_TRUE(document);
  std::string csv = RenderBomCsv(BomOf(*document, true));
  EXPECT_EQ(
      "level,name,ID,kind,quantity,file\r\n"
      "0,T,T,product,1,T.MORProduct\r\n"
      "1,A,A,product,3,\r\n"
      "1,\"Bolt, \"\"M6\"\"\",\"Bolt, \"\"M6\"\"\",part,11,P.MORPart\r\n"
      "1,Q,Q,part,3,Q.MORPart\r\n"
      "1,B,B,product,1,\r\n",
      csv);
}

TEST(BomProgramTest, ExampleQuantitiesAsTableCsvAndJson) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike");

  ProgramRun table = Tarnxml({"bom", job});
  EXPECT_EQ(0, table.status) << table.err;
  EXPECT_THAT(table.out, HasSubstr("1        Wheel           Wheel           product  2         Wheel.MORProduct\n"));
  EXPECT_THAT(table.out, HasSubstr("2          Rim           Rim             part     1         Rim.MORPart\n"));

  ProgramRun csv = Tarnxml({"bom", "--flat", "--csv", job});
  EXPECT_EQ(0, csv.status) << csv.err;
  EXPECT_EQ(
      "level,name,ID,kind,quantity,file\r\n"
      "0,CityBike,CityBike,product,1,CityBike.MORProduct\r\n"
      "1,Frame,Frame,part,1,Frame.MORPart\r\n"
      "1,Wheel,Wheel,product,2,Wheel.MORProduct\r\n"
      "1,Rim,Rim,part,2,Rim.MORPart\r\n"
      "1,Hub,Hub,part,2,Hub.MORPart\r\n"
      "1,Drivetrain,Drivetrain,product,1,Drivetrain.MORProduct\r\n"
      "1,Crankset,Crankset,part,1,Crankset.MORPart\r\n"
      "1,Chain,Chain,part,1,Chain.MORPart\r\n"
      "1,SaddleAssembly,SaddleAssembly,product,1,\r\n"
      "1,SeatPost,SeatPost,part,1,SeatPost.MORPart\r\n",
      csv.out);

  ProgramRun js = Tarnxml({"bom", "--json", job});
  EXPECT_EQ(0, js.status) << js.err;
  json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(job + "/TARNXML.xml", parsed["document"]);
  EXPECT_EQ(false, parsed["flat"]);
  ASSERT_EQ(10u, parsed["rows"].size());
  const json& wheel = parsed["rows"][2];
  EXPECT_EQ(1, wheel["level"]);
  EXPECT_EQ("Wheel", wheel["name"]);
  EXPECT_EQ("Wheel", wheel["id"]);
  EXPECT_EQ("product", wheel["kind"]);
  EXPECT_EQ(2, wheel["quantity"]);
  EXPECT_EQ("Wheel.MORProduct", wheel["file"]);
  EXPECT_TRUE(parsed["rows"][8]["file"].is_null());  // SaddleAssembly has no file of its own

  EXPECT_EQ(2, Tarnxml({"bom", "--csv", "--json", job}).status);
}

}  // namespace
