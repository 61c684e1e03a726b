// What a revision changes in the bill of materials: each kind of change
// (a quantity, a child added or removed, a rename, a moved instance) and the
// flat totals against the nested rows.
#include "views/bom_diff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "cli/bom_diff.h"
#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

TEST(BomDiffTest, EachKindOfChangeReadsAsWhatItIs) {
  struct Case {
    const char* what;
    std::string before, after;
    bool flat;
    std::string lines;
  };
  const std::string base = Housing(1, 4, 0, "Bolt", false);
  const Case cases[] = {
      {"the same", base, base, false, ""},
      {"a quantity", base, Housing(1, 6, 0, "Bolt", false), false,
       "Housing: Bolt 4 -> 6\n0 rows added, 0 removed, 1 changed\n"},
      {"a child added", base, Housing(1, 4, 2, "Bolt", false), false,
       "+ Housing: Washer 2\n1 row added, 0 removed, 0 changed\n"},
      {"a child removed", Housing(1, 4, 2, "Bolt", false), base, false,
       "- Housing: Washer 2\n0 rows added, 1 removed, 0 changed\n"},
      {"a part renamed", base, Housing(1, 4, 0, "Screw", false), false,
       "Housing: Bolt 4 -> Screw 4 (renamed)\n0 rows added, 0 removed, 1 changed\n"},
      {"an instance moved", base, Housing(1, 4, 0, "Bolt", true), false,
       "Bike: Nut 0 -> 1 (moved from Housing)\nHousing: Nut 1 -> 0 (moved to Bike)\n"
       "0 rows added, 0 removed, 2 changed\n"},
      // Flat: the totals per top product, multiplied down; the product's own
      // rows are the same, so the nested view sees only the housings.
      {"totals, flat", base, Housing(2, 4, 0, "Bolt", false), true,
       "Bike: Housing 1 -> 2\nBike: Bolt 4 -> 8\nBike: Nut 1 -> 2\n0 rows added, 0 removed, 3 changed\n"},
      {"totals, nested", base, Housing(2, 4, 0, "Bolt", false), false,
       "Bike: Housing 1 -> 2\n0 rows added, 0 removed, 1 changed\n"},
      {"a moved instance, flat: the total did not change", base, Housing(1, 4, 0, "Bolt", true), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = ExchangeDocumentOf(c.before);
    const auto after = ExchangeDocumentOf(c.after);
    ASSERT_TRUE(before && after);
    const tarnxml::BomDiff result = tarnxml::DiffBillsOfMaterials(*before, *after, c.flat, nullptr);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(c.flat, result.flat);
    EXPECT_EQ(c.lines, RenderBomDiff(result));
    EXPECT_EQ(c.lines.empty(), result.same);
  }
}

}  // namespace
