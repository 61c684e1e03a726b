// The report page's data: the differences are the lines `diff` prints, each
// split at its first word, and a check's messages come errors first, then
// the warnings by kind in the order each kind first arose.
#include "cli/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/diff.h"
#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using nlohmann::json;
using namespace tarnxml_test;  // the hand-made documents' parts
using ::testing::ElementsAre;

// A product placing `bolts` bolts named `boltName`, and a washer when asked.
std::string Assembly(int bolts, const std::string& boltName, bool washer) {
  std::string ps = Reference("T", "uT", "Bike");
  for (int i = 0; i < bolts; ++i) ps += Instance("b" + std::to_string(i), "Bolt." + std::to_string(i + 1), "T", "B");
  if (washer) ps += Instance("w1", "Washer.1", "T", "W");
  ps += Part("B", "uB", boltName, "F1") + Part("W", "uW", "Washer", "F2");
  return Document(ps, FileEntry("F1", "parts.MORPart") + FileEntry("F2", "washer.MORPart"));
}

json Data(const ReportInput& input) {
  std::string text, error;
  EXPECT_TRUE(ReportData(input, text, error)) << error;
  return json::parse(text);
}

TEST(ReportDataTest, TheDifferencesAreTheLinesOfDiffSplitAtTheirFirstWord) {
  const std::unique_ptr<tarnxml::ExchangeDocument> before = Parse(Assembly(2, "Bolt", false));
  const std::unique_ptr<tarnxml::ExchangeDocument> after = Parse(Assembly(3, "Screw", true));
  ASSERT_TRUE(before && after);
  ReportInput input;
  input.document = after.get();
  input.against = before.get();
  const json data = Data(input);
  EXPECT_EQ(before->Path(), data["against"]);

  std::string lines;
  std::vector<std::string> words;
  for (const json& line : data["diff"]) {
    ASSERT_EQ(2u, line.size());
    words.push_back(line[0]);
    lines += line[0].get<std::string>() + " " + line[1].get<std::string>() + "\n";
  }
  const std::string shown = RenderDiff(tarnxml::Diff(*before, *after, false));
  ASSERT_FALSE(words.empty());
  // All of diff's lines but its count line, the last.
  EXPECT_EQ(shown.substr(0, shown.rfind('\n', shown.size() - 2) + 1), lines);
  EXPECT_THAT(words, ::testing::Contains("added"));
  EXPECT_THAT(words, ::testing::Contains("changed"));
  EXPECT_THAT(data["bomDiff"], ::testing::Not(::testing::IsEmpty()));
}

TEST(ReportDataTest, TheSameDocumentsHaveNoDifferencesAndNoCheckNoWarnings) {
  const std::unique_ptr<tarnxml::ExchangeDocument> document = Parse(Assembly(2, "Bolt", false));
  ASSERT_TRUE(document);
  ReportInput input;
  input.document = document.get();
  input.against = document.get();
  const json data = Data(input);
  EXPECT_EQ(json::array(), data["diff"]);
  EXPECT_EQ(json::array(), data["bomDiff"]);
  EXPECT_TRUE(data["warnings"].is_null());
  EXPECT_TRUE(data["banner"].is_null());
}

TEST(ReportDataTest, ACheckShowsItsErrorsFirstThenEachKindOfWarning) {
  const std::unique_ptr<tarnxml::ExchangeDocument> document = Parse(Assembly(2, "Bolt", false));
  ASSERT_TRUE(document);
  using tarnxml::MessageKind;
  using tarnxml::Severity;
  ReportInput input;
  input.document = document.get();
  input.checked = true;
  input.checkFailed = true;
  input.messages = {
      {Severity::Warning, "/far/A.MORPart", 3, "is outside the folder", MessageKind::OutsideFolder},
      {Severity::Error, "", 0, "the build failed", MessageKind::Other},
      {Severity::Warning, "Bike.MORProduct", 0, "names Gone.MORPart", MessageKind::MissingDocument},
      {Severity::Warning, "/far/B.MORPart", 0, "is outside the folder", MessageKind::OutsideFolder},
      {Severity::Error, "Bike.MORProduct", 7, "is not well-formed", MessageKind::Other},
  };
  const json data = Data(input);
  std::vector<std::string> kinds, titles;
  for (const json& group : data["warnings"]) {
    kinds.push_back(group["kind"]);
    titles.push_back(group["title"]);
  }
  EXPECT_THAT(kinds, ElementsAre("error", "outside-folder", "missing-document"));
  EXPECT_THAT(titles, ElementsAre("2 errors", "2 documents outside the build folder", "1 missing document"));
  EXPECT_EQ(json({"the build failed", "Bike.MORProduct:7: is not well-formed"}), data["warnings"][0]["messages"]);
  EXPECT_EQ(json({"/far/A.MORPart:3: is outside the folder", "/far/B.MORPart: is outside the folder"}),
            data["warnings"][1]["messages"]);
  EXPECT_EQ(json({"the build failed", "Bike.MORProduct:7: is not well-formed"}), data["banner"]["lines"]);
}

}  // namespace
