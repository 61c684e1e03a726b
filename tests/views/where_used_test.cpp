// The names suggested when nothing answers a where-used search: the same
// suggestions as a whole edit distance gives for names of every day, and a
// cost that stays linear in the document for names of any length.
#include "views/where_used.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "views/exchange_reader.h"

namespace {

using tarnxml_test::Document;
using tarnxml_test::Reference;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

tarnxml::ExchangeData Read(const std::vector<std::string>& names) {
  std::string nodes;
  for (size_t i = 0; i < names.size(); ++i)
    nodes += Reference("N" + std::to_string(i), "u" + std::to_string(i), names[i]);
  tarnxml::ExchangeData document;
  const tarnxml::ViewStatus status = tarnxml::ParseExchangeDocument(Document(nodes), "TARNXML.xml", document);
  EXPECT_TRUE(status.ok()) << status.AsLine();
  return document;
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

}  // namespace
