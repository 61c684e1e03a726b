// The check that no reference reaches itself through instances, on a
// structure deeper than a call stack could walk.
#include "views/exchange_cycles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/exchange_fixtures.h"
#include "views/exchange_reader.h"
#include "views/tree.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

// A chain of products each placing the next, deeper than a call stack could
// walk one frame per level.
TEST(ExchangeDocumentTest, VeryDeepStructureIsCheckedWithoutRecursion) {
  const int depth = 100000;
  std::string ps;
  ps.reserve(static_cast<size_t>(depth) * 160);
  for (int i = 0; i < depth; ++i) {
    std::string product = "ID_" + std::to_string(2 * i + 1);
    std::string instance = "ID_" + std::to_string(2 * i + 2);
    ps += "<Product id=\"" + product + "\"><Name>L</Name></Product>";
    if (i + 1 < depth) {
      ps += "<ProductInst id=\"" + instance + "\"><Name>l</Name><Owned>" + product + "</Owned><Instancing>ID_" +
            std::to_string(2 * i + 3) + "</Instancing></ProductInst>\n";
    }
  }
  tarnxml::ExchangeData document = ExchangeDataOf(Document(ps));
  tarnxml::DocumentCounts counts = tarnxml::CountNodes(document);
  EXPECT_EQ(depth, counts.products);
  EXPECT_EQ(depth - 1, counts.instances);
  EXPECT_EQ(0u, document.nodes[0].instancedBy);
  EXPECT_EQ(1u, document.nodes.back().instancedBy);
}

}  // namespace
