// The counts and the tree of a read document: the copies of a reference
// counted once among the distinct things and once per placement among the
// nodes, and the tree's entries with their levels and where each level ends.
#include "views/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

// Bike places the wheel twice, written as two copies, each placing its own
// copy of the spoke; a bell is written twice without a global identifier,
// so its two copies are two things; a drawing and a loose document.
std::string Bike() {
  const std::string ps = Node("Product", "ID_1", "Bike", "", "", "File_1") +
                         Node("ProductInst", "ID_2", "Wheel.1", "ID_1", "ID_3") + Node("Product", "ID_3", "Wheel") +
                         Node("ProductInst", "ID_4", "Spoke.1", "ID_3", "ID_5") + Node("Product", "ID_5", "Spoke") +
                         Node("Rep3DAggr", "ID_6", "Spoke", "ID_5", "", "File_2") +
                         Node("ProductInst", "ID_7", "Wheel.2", "ID_1", "ID_8") + Node("Product", "ID_8", "Wheel") +
                         Node("ProductInst", "ID_9", "Spoke.1", "ID_8", "ID_10") + Node("Product", "ID_10", "Spoke") +
                         Node("Rep3DAggr", "ID_11", "Spoke", "ID_10", "", "File_2") +
                         Node("ProductInst", "ID_12", "Bell.1", "ID_1", "ID_13") +
                         NodeElement("Product", "ID_13", {"", "", "Bell", "", "", "", ""}) +
                         Node("ProductInst", "ID_14", "Bell.2", "ID_1", "ID_15") +
                         NodeElement("Product", "ID_15", {"", "", "Bell", "", "", "", ""}) +
                         Node("Drawing", "ID_16", "Bike", "", "", "File_3");
  return Document(ps,
                  FileEntry("File_1", "Bike.MORProduct") + FileEntry("File_2", "Spoke.MORPart") +
                      FileEntry("File_3", "Bike.MORDrawing") + FileEntry("File_4", "notes.pdf"),
                  Node("Document", "ID_17", "notes", "", "", "File_4"));
}

TEST(TreeCountsTest, NodesCountEachCopyAndDistinctThingsCountOnce) {
  const auto document = ExchangeDocumentOf(Bike());
  ASSERT_TRUE(document);
  const tarnxml::DocumentCounts& counts = document->Counts();
  EXPECT_EQ((std::vector<int64_t>{5, 2, 6, 1, 0, 1, 4}),
            (std::vector<int64_t>{counts.products, counts.parts, counts.instances, counts.drawings, counts.processes,
                                  counts.documents, counts.files}));
  // Bike, Wheel and the two bells; the spoke once; the drawing.
  const tarnxml::DistinctCounts& distinct = document->Distinct();
  EXPECT_EQ((std::vector<int64_t>{4, 1, 1, 0}),
            (std::vector<int64_t>{distinct.products, distinct.parts, distinct.drawings, distinct.processes}));
}

TEST(TreeEntriesTest, EachPathOnceWithItsLevelAndTheLastOfEachLevel) {
  const auto document = ExchangeDocumentOf(Bike());
  ASSERT_TRUE(document);
  std::vector<tarnxml::Message> messages;
  std::vector<std::string> entries;
  for (const tarnxml::TreeEntry& entry : document->Tree(&messages))
    entries.push_back(std::to_string(entry.level) + " " + entry.instance.value_or("-") + " " + entry.name + " (" +
                      entry.kind + ")" + (entry.last ? " last" : ""));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(
      (std::vector<std::string>{"0 - Bike (product)", "1 Wheel.1 Wheel (product)", "2 Spoke.1 Spoke (part) last",
                                "1 Wheel.2 Wheel (product)", "2 Spoke.1 Spoke (part) last", "1 Bell.1 Bell (product)",
                                "1 Bell.2 Bell (product) last", "0 - Bike (drawing)", "0 - notes (document) last"}),
      entries);
}

}  // namespace
