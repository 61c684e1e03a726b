// Where a part or product of a read document is used: every path and the
// total of a shared structure, what a search answers to, several things of
// one name; and the names suggested when nothing answers: the same
// suggestions as a whole edit distance gives for names of every day, and a
// cost that stays linear in the document for names of any length.
#include "views/where_used.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/where_used.h"
#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

tarnxml::ExchangeData Read(const std::vector<std::string>& names) {
  std::string nodes;
  for (size_t i = 0; i < names.size(); ++i)
    nodes += Reference("N" + std::to_string(i), "u" + std::to_string(i), names[i]);
  return ExchangeDataOf(Document(nodes));
}

// `count` names of `length` letters, different throughout (a fixed
// pseudo-random sequence from `seed`, the same on every run).
std::vector<std::string> LongNames(size_t count, size_t length, uint32_t seed = 12345) {
  std::vector<std::string> names(count);
  uint32_t state = seed;
  for (std::string& name : names) {
    for (size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      name += static_cast<char>('a' + (state >> 16) % 26);
    }
  }
  return names;
}

// The work of one comparison is at most this many cells a byte of the name.
constexpr uint64_t kCellsPerByte = 2 * 64 + 1;

TEST(WhereUsedNearestTest, EverydayNamesAreSuggestedAsBefore) {
  const tarnxml::ExchangeData document =
      Read({"Rim", "Spoke", "Frame", "FrontWheel", "Bolt", "Bolts", "RearWheel", "ab", std::string(100, 'q')});
  struct Case {
    std::string what;
    std::vector<std::string> nearest;
  };
  const Case cases[] = {
      {"rimm", {"Rim"}},                // Rim begins it
      {"RIM", {"Rim"}},                 // letter case only
      {"bol", {"Bolt", "Bolts"}},       // begins both: one edit each, then by name
      {"Frme", {"Frame"}},              // one edit
      {"frontwheel2", {"FrontWheel"}},  // FrontWheel begins it
      {"ReerWhel", {"RearWheel"}},      // two edits
      {"Sprocket", {}},                 // nothing near
      {"ba", {"ab"}},                   // two edits are always allowed
      // A third of the length asked for: 33 of 100, 40 of 120, 47 of 141.
      {std::string(33, 'x') + std::string(67, 'q'), {std::string(100, 'q')}},
      {std::string(34, 'x') + std::string(66, 'q'), {}},
      {std::string(99, 'q') + "x", {std::string(100, 'q')}},
      {std::string(20, 'x') + std::string(100, 'q'), {std::string(100, 'q')}},
      {std::string(41, 'x') + std::string(100, 'q'), {std::string(100, 'q')}},
      {std::string(60, 'x') + std::string(100, 'q'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what.substr(0, 20));
    EXPECT_THAT(tarnxml::NearestNames(document, c.what, nullptr), ElementsAreArray(c.nearest));
  }
}

// However long the name asked for, a suggestion is at most 64 edits away.
TEST(WhereUsedNearestTest, LongNamesAreNearUpToSixtyFourEdits) {
  const std::vector<std::string> names = LongNames(3, 900);
  const tarnxml::ExchangeData document = Read(names);
  for (size_t edits : {1, 10, 64, 65, 200}) {
    SCOPED_TRACE(edits);
    std::string what = names[1];
    for (size_t i = 0; i < edits; ++i) what[10 + 4 * i] = '0';  // no name holds a digit
    const std::vector<std::string> nearest = tarnxml::NearestNames(document, what, nullptr);
    if (edits <= 64) {
      EXPECT_THAT(nearest, ElementsAre(names[1]));
    } else {
      EXPECT_TRUE(nearest.empty());
    }
  }
}

// A 60,000-character name against 500 names of 2,000 characters, and a name
// of 2,000 characters against the same: the work is bounded by the
// document's bytes, never their product with the name asked for (which was
// 500 * 2,000 * 60,000 cells). The figure is the count of cells worked out,
// not a time.
TEST(WhereUsedNearestTest, TheWorkIsLinearInTheDocument) {
  const std::vector<std::string> names = LongNames(500, 2000);
  const tarnxml::ExchangeData document = Read(names);
  const uint64_t bound = kCellsPerByte * 500 * 2000;

  uint64_t cells = 1;
  const std::string huge = LongNames(1, 60000, 54321)[0];
  EXPECT_TRUE(tarnxml::NearestNames(document, huge, &cells).empty());
  EXPECT_EQ(0u, cells);  // lengths 58,000 apart are never compared

  // Long enough to begin with one of the names: one edit, no comparison.
  EXPECT_THAT(tarnxml::NearestNames(document, names[7] + huge, &cells), ElementsAre(names[7]));
  EXPECT_EQ(0u, cells);

  // A name of the same length, three edits from one of them.
  std::string near = names[250];
  near[0] = '0';
  near[1000] = '1';
  near.erase(1500, 1);
  EXPECT_THAT(tarnxml::NearestNames(document, near, &cells), ElementsAre(names[250]));
  EXPECT_GT(cells, 0u);
  EXPECT_LE(cells, bound);
}

tarnxml::WhereUsedResult WhereUsed(const tarnxml::ExchangeDocument& document, const std::string& what,
                                   uint64_t limit = 0) {
  std::vector<tarnxml::Message> messages;
  tarnxml::WhereUsedResult result = document.WhereUsed(what, limit, &messages);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(messages.empty());
  return result;
}

TEST(WhereUsedTest, EveryPathAndTheTotalOfASharedStructure) {
  const auto document = ExchangeDocumentOf(SharedStructure("Pin", "PIN-6", "Pin.MORPart"));
  ASSERT_TRUE(document);
  const tarnxml::WhereUsedResult result = WhereUsed(*document, "Pin");
  ASSERT_EQ(1u, result.matches.size());
  EXPECT_EQ(
      "Pin (part, Pin.MORPart)\n"
      "  T > A.1 > P.1\n  T > A.1 > P.2\n  T > A.1 > P.3\n"
      "  T > A.2 > P.1\n  T > A.2 > P.2\n  T > A.2 > P.3\n"
      "  T > B.1 > A.1 > P.1\n  T > B.1 > A.1 > P.2\n  T > B.1 > A.1 > P.3\n"
      "  T > B.1 > P.1\n  T > B.1 > P.2\n"
      "  11 in T\n",
      RenderWhereUsed(result));

  // A sub-product is found through its copies too, and its own placements
  // below it are not walked.
  const tarnxml::WhereUsedResult a = WhereUsed(*document, "A");
  ASSERT_EQ(1u, a.matches.size());
  ASSERT_EQ(1u, a.matches[0].usedIn.size());
  EXPECT_EQ(3u, a.matches[0].usedIn[0].total);
  ASSERT_EQ(3u, a.matches[0].usedIn[0].paths.size());
  EXPECT_EQ((std::vector<std::string>{"T", "B.1", "A.1"}), a.matches[0].usedIn[0].paths[2]);

  // At the limit the paths stop and the total still counts every one.
  const tarnxml::WhereUsedResult limited = WhereUsed(*document, "Pin", 4);
  ASSERT_EQ(1u, limited.matches.size());
  EXPECT_EQ(4u, limited.matches[0].usedIn[0].paths.size());
  EXPECT_EQ(11u, limited.matches[0].usedIn[0].total);
  EXPECT_EQ(7u, limited.pathsLeftOut);
  EXPECT_THAT(RenderWhereUsed(limited), HasSubstr("  ... 7 more paths\n  11 in T\n"));
}

TEST(WhereUsedTest, AnswersToNameIdGlobalIdentifierAndFileName) {
  const auto document = ExchangeDocumentOf(SharedStructure("Pin", "PIN-6", "Pin.MORPart"));
  ASSERT_TRUE(document);
  for (const char* what : {"Pin", "PIN-6", "uP", "Pin.MORPart"}) {
    SCOPED_TRACE(what);
    const tarnxml::WhereUsedResult result = WhereUsed(*document, what);
    ASSERT_EQ(1u, result.matches.size());
    EXPECT_EQ("Pin", result.matches[0].name);
    EXPECT_EQ("PIN-6", result.matches[0].id);
    EXPECT_EQ("part", result.matches[0].kind);
    EXPECT_EQ("uP", result.matches[0].uniqueId);
    EXPECT_EQ(std::optional<std::string>("Pin.MORPart"), result.matches[0].file);
    ASSERT_EQ(1u, result.matches[0].usedIn.size());
    EXPECT_EQ("T", result.matches[0].usedIn[0].product);
    EXPECT_EQ("uT", result.matches[0].usedIn[0].uniqueId);
    EXPECT_EQ(11u, result.matches[0].usedIn[0].total);
  }
  // The top product itself answers and is placed by nothing.
  const tarnxml::WhereUsedResult top = WhereUsed(*document, "T");
  ASSERT_EQ(1u, top.matches.size());
  EXPECT_TRUE(top.matches[0].usedIn.empty());
  EXPECT_EQ("T (product)\n  placed by no product\n", RenderWhereUsed(top));
}

TEST(WhereUsedTest, SeveralThingsOfOneNameAndNoneAtAll) {
  // Two different parts named Bolt (two global identifiers), one in each of
  // two products; a third product places the first one twice.
  const auto document = ExchangeDocumentOf(Document(
      Reference("X", "uX", "X") + Instance("x1", "Bolt.1", "X", "B1") + Reference("Y", "uY", "Y") +
          Instance("y1", "Bolt.1", "Y", "B2") + Instance("y2", "Bolt.2", "Y", "B2") + Part("B1", "uB1", "Bolt", "F1") +
          Part("B2", "uB2", "Bolt", "F2") + Part("N", "uN", "Nut", "F3"),
      FileEntry("F1", "Bolt.MORPart") + FileEntry("F2", "bolts/Bolt.MORPart") + FileEntry("F3", "Nut.MORPart")));
  ASSERT_TRUE(document);
  const tarnxml::WhereUsedResult result = WhereUsed(*document, "Bolt");
  EXPECT_EQ(
      "Bolt (part, Bolt.MORPart, UniqueID uB1)\n"
      "  X > Bolt.1\n"
      "  1 in X\n"
      "\n"
      "Bolt (part, bolts/Bolt.MORPart, UniqueID uB2)\n"
      "  Y > Bolt.1\n  Y > Bolt.2\n"
      "  2 in Y\n",
      RenderWhereUsed(result));

  const tarnxml::WhereUsedResult near = WhereUsed(*document, "bolts");
  EXPECT_TRUE(near.matches.empty());
  EXPECT_THAT(near.nearest, ElementsAre("Bolt", "bolts/Bolt.MORPart"));
  EXPECT_TRUE(WhereUsed(*document, "Sprocket").nearest.empty());
}

}  // namespace
