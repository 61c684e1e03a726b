// The bill of materials of a read document: the quantities of a structure
// worked out by hand, nested and flat.
#include "views/bom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

TEST(BomTest, QuantitiesOfAHandCheckedStructure) {
  std::unique_ptr<tarnxml::ExchangeDocument> document =
      ExchangeDocumentOf(SharedStructure("Bolt, \"M6\"", "", "P.MORPart", "T.MORProduct"));
  ASSERT_TRUE(document);
  EXPECT_EQ((std::vector<std::string>{"0 T 1", "1 A 2", "2 Bolt, \"M6\" 3", "2 Q 1", "1 B 1", "2 A 1",
                                      "3 Bolt, \"M6\" 3", "3 Q 1", "2 Bolt, \"M6\" 2"}),
            BomLines(BomOf(*document, false)));
  EXPECT_EQ((std::vector<std::string>{"0 T 1", "1 A 3", "1 Bolt, \"M6\" 11", "1 Q 3", "1 B 1"}),
            BomLines(BomOf(*document, true)));
}

}  // namespace
