// The index of texts by their text, as the finder's documents and a view's
// texts use it.
#include "platform/text/text_index.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>

namespace {

struct Texts {
  std::deque<std::string> kept;
  tarnxml::TextIndex index;

  auto TextOf() const {
    return [this](uint32_t number) { return std::string_view(kept[number]); };
  }
  // The number of `text`, given the next one when it is new.
  uint32_t NumberOf(const std::string& text) {
    index.Reserve(index.size() + 1, TextOf());
    const tarnxml::TextIndex::Place place = index.Look(text, TextOf());
    if (place.number != tarnxml::TextIndex::kNone) return place.number;
    kept.push_back(text);
    index.Put(place, static_cast<uint32_t>(kept.size() - 1));
    return static_cast<uint32_t>(kept.size() - 1);
  }
};

// Through many growths, with texts of one length that differ in one byte, a
// text that begins another and the empty text, every text keeps the number
// it was given, and one asked for again is not added again.
TEST(TextIndexTest, EveryTextKeepsItsNumberThroughGrowth) {
  Texts texts;
  std::vector<std::string> given = {"", "/a/p1.MORPart", "/a/p1.MORPart2"};
  for (int i = 0; i < 30000; ++i) given.push_back("/job/p" + std::to_string(1000000 + i) + ".MORPart");
  for (size_t i = 0; i < given.size(); ++i) EXPECT_EQ(i, texts.NumberOf(given[i])) << given[i];
  for (size_t i = given.size(); i-- > 0;) EXPECT_EQ(i, texts.NumberOf(given[i])) << given[i];
  EXPECT_EQ(given.size(), texts.index.size());
  EXPECT_EQ(given.size(), texts.kept.size());
  EXPECT_EQ(tarnxml::TextIndex::kNone, texts.index.Look("/job/p999.MORPart", texts.TextOf()).number);
}

// Room made ahead for all that come; Clear gives everything back, and the
// index then serves anew.
TEST(TextIndexTest, RoomAheadAndClear) {
  Texts texts;
  texts.index.Reserve(5000, texts.TextOf());
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(static_cast<uint32_t>(i), texts.NumberOf("t" + std::to_string(i)));
  texts.index.Clear();
  texts.kept.clear();
  EXPECT_EQ(0u, texts.index.size());
  EXPECT_EQ(0u, texts.NumberOf("t4999"));
  EXPECT_EQ(1u, texts.NumberOf("t0"));
  EXPECT_EQ(0u, texts.NumberOf("t4999"));
}

}  // namespace
