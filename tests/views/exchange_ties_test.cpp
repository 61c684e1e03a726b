// The ties between the nodes and files of a written document, resolved by
// identifier.
#include "views/exchange_ties.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "views/exchange_reader.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

TEST(ExchangeDocumentTest, ResolvesTiesByIdentifier) {
  tarnxml::ExchangeData document = ExchangeDataOf(kProductWithTwoParts);
  ASSERT_EQ(8u, document.nodes.size());
  ASSERT_EQ(4u, document.files.size());
  const tarnxml::ExchangeNode& instanceOfB = document.nodes[4];
  EXPECT_EQ("ID_5", document.Str(instanceOfB.id));
  EXPECT_EQ(tarnxml::ExchangeNodeKind::kInstance, instanceOfB.kind);
  EXPECT_EQ("ID_1", document.Str(document.nodes[instanceOfB.ownedIndex].id));
  EXPECT_EQ("ID_6", document.Str(document.nodes[instanceOfB.instancingIndex].id));
  EXPECT_EQ(57u, instanceOfB.line);
  EXPECT_EQ((std::vector<size_t>{1, 4}), document.OwnedNodes(document.nodes[0]));
  const tarnxml::ExchangeFile* fileOfB = document.FileOf(document.nodes[5]);
  ASSERT_NE(nullptr, fileOfB);
  EXPECT_EQ("File_3", document.Str(fileOfB->id));
  EXPECT_EQ("B.MORPart", document.Str(fileOfB->location));
  EXPECT_EQ("MORPart", document.Str(fileOfB->format));
}

}  // namespace
