// The product structure of a read document as a graph: each reference once
// however many copies the document writes of it, the placements pointing at
// that one, the tops, and what no instance places listed beside it.
#include "views/structure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

tarnxml::ProductStructure StructureOf(const std::string& text) {
  const auto document = ExchangeDocumentOf(text);
  if (!document) return tarnxml::ProductStructure();
  std::vector<tarnxml::Message> messages;
  tarnxml::ProductStructure structure = document->Structure(&messages);
  EXPECT_TRUE(structure.ok);
  EXPECT_TRUE(messages.empty());
  return structure;
}

// "name (kind)" of each placement of `reference`, as the instance names it.
std::vector<std::string> Placements(const tarnxml::ProductStructure& structure,
                                    const tarnxml::StructureReference& reference) {
  std::vector<std::string> out;
  for (const tarnxml::StructurePlacement& placement : reference.placements)
    out.push_back(placement.instance + " -> " + structure.references.at(placement.reference).name);
  return out;
}

// T places the assembly A twice, written as two copies (one global
// identifier), each copy placing its own copy of the part P; and the
// drawing D, which is then a reference of the structure.
TEST(StructureTest, CopiesOfAReferenceAreOneAndPlacementsPointAtIt) {
  const std::string ps =
      Node("Product", "ID_1", "T", "", "", "File_1") + Node("ProductInst", "ID_2", "A.1", "ID_1", "ID_3") +
      Node("Product", "ID_3", "A") + Node("ProductInst", "ID_4", "P.1", "ID_3", "ID_5") + Node("Product", "ID_5", "P") +
      Node("Rep3DAggr", "ID_6", "P", "ID_5", "", "File_2") + Node("ProductInst", "ID_7", "A.2", "ID_1", "ID_8") +
      Node("Product", "ID_8", "A") + Node("ProductInst", "ID_9", "P.1", "ID_8", "ID_10") +
      Node("Product", "ID_10", "P") + Node("Rep3DAggr", "ID_11", "P", "ID_10", "", "File_2") +
      Node("ProductInst", "ID_12", "D.1", "ID_1", "ID_13") + Node("Drawing", "ID_13", "D", "", "", "File_3");
  const tarnxml::ProductStructure structure = StructureOf(
      Document(ps, FileEntry("File_1", "T.MORProduct", "MORProduct") + FileEntry("File_2", "P.MORPart", "MORPart") +
                       FileEntry("File_3", "D.MORDrawing", "MORDrawing")));
  ASSERT_EQ(4u, structure.references.size());
  std::vector<std::string> references;
  for (const tarnxml::StructureReference& reference : structure.references)
    references.push_back(reference.name + " (" + reference.kind + ", " + reference.file.value_or("no file") + ", " +
                         reference.uniqueId + ")");
  EXPECT_EQ(
      (std::vector<std::string>{"T (product, T.MORProduct, T_BRV_KSQ_UUID)", "A (product, no file, A_BRV_KSQ_UUID)",
                                "P (part, P.MORPart, P_BRV_KSQ_UUID)", "D (drawing, D.MORDrawing, D_BRV_KSQ_UUID)"}),
      references);
  EXPECT_EQ((std::vector<std::string>{"A.1 -> A", "A.2 -> A", "D.1 -> D"}),
            Placements(structure, structure.references[0]));
  EXPECT_EQ((std::vector<std::string>{"P.1 -> P"}), Placements(structure, structure.references[1]));
  EXPECT_TRUE(structure.references[2].placements.empty());
  EXPECT_EQ((std::vector<uint64_t>{0}), structure.tops);
  EXPECT_TRUE(structure.others.empty()) << "a placed drawing is no loose document";
}

// A flat document: every product and part is a top, in document order; the
// drawings, processes and documents no instance places stand beside the
// structure by kind, as the tree lists them, the last one marked.
TEST(StructureTest, AFlatDocumentIsAllTopsAndItsDocumentsStandBeside) {
  const std::string ps = Node("DefinitionForCADDoc", "ID_1", "specs", "", "", "File_4") +
                         Node("Product", "ID_2", "Bike", "", "", "File_1") + Node("Product", "ID_3", "Frame") +
                         Node("Rep3DAggr", "ID_4", "Frame", "ID_3", "", "File_2") +
                         Node("Drawing", "ID_5", "Sheet", "", "", "File_3");
  const std::string ms = Node("Document", "ID_6", "notes", "", "", "File_6") +
                         Node("ManufacturingContext", "ID_7", "Weld", "", "", "File_5");
  const tarnxml::ProductStructure structure =
      StructureOf(Document(ps,
                           FileEntry("File_1", "Bike.MORProduct") + FileEntry("File_2", "Frame.MORPart") +
                               FileEntry("File_3", "Sheet.MORDrawing") + FileEntry("File_4", "specs.xlsx") +
                               FileEntry("File_5", "Weld.MORProcess") + FileEntry("File_6", "notes.pdf"),
                           ms));
  ASSERT_EQ(2u, structure.references.size());
  EXPECT_EQ("Bike", structure.references[0].name);
  EXPECT_EQ("part", structure.references[1].kind);
  EXPECT_EQ(std::optional<std::string>("Frame.MORPart"), structure.references[1].file);
  EXPECT_EQ((std::vector<uint64_t>{0, 1}), structure.tops);
  std::vector<std::string> others;
  for (const tarnxml::TreeEntry& entry : structure.others)
    others.push_back(entry.name + " (" + entry.kind + ", " + entry.file.value_or("no file") + ")" +
                     (entry.last ? " last" : ""));
  EXPECT_EQ((std::vector<std::string>{"Sheet (drawing, Sheet.MORDrawing)", "Weld (process, Weld.MORProcess)",
                                      "specs (definition document, specs.xlsx)", "notes (document, notes.pdf) last"}),
            others);
}

}  // namespace
