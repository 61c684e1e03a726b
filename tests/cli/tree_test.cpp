// The tree of a written document as the program draws it: every kind of node
// in both glyph sets, a flat document, awkward names and an empty document;
// and tree on a folder, a file and a document it cannot draw.
#include "cli/tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

// A bike: a sub-product reached through an instance (with a part of its own),
// a part placed twice (two copies, as the builder writes them), a component
// without a file of its own, a drawing, a process and three kinds of other
// documents, the "Document" one standing before the others in the file.
std::string Bike() {
  std::string ps =
      Node("Product", "ID_1", "Bike", "", "", "File_1") + Node("ProductInst", "ID_2", "Wheel.1", "ID_1", "ID_3") +
      Node("Product", "ID_3", "Wheel", "", "", "File_2") + Node("ProductInst", "ID_4", "Rim.1", "ID_3", "ID_5") +
      Node("Product", "ID_5", "Rim") + Node("Rep3DAggr", "ID_6", "Rim", "ID_5", "", "File_3") +
      Node("ProductInst", "ID_7", "Frame.1", "ID_1", "ID_8") + Node("Product", "ID_8", "Frame") +
      Node("Rep3DAggr", "ID_9", "Frame", "ID_8", "", "File_4") +
      Node("ProductInst", "ID_10", "Saddle.1", "ID_1", "ID_11") + Node("Product", "ID_11", "Saddle") +
      Node("ProductInst", "ID_12", "Post.1", "ID_11", "ID_13") + Node("Product", "ID_13", "Post") +
      Node("Rep3DAggr", "ID_14", "Post", "ID_13", "", "File_5") +
      Node("ProductInst", "ID_15", "Post.2", "ID_11", "ID_16") + Node("Product", "ID_16", "Post") +
      Node("Rep3DAggr", "ID_17", "Post", "ID_16", "", "File_6") + Node("Drawing", "ID_18", "Bike", "", "", "File_7") +
      Node("DefinitionForCADDoc", "ID_21", "report", "", "", "File_10") +
      Node("ClassificationForCADDoc", "ID_22", "parts", "", "", "File_11");
  std::string ms = Node("ManufacturingContext", "ID_19", "Assembly", "", "", "File_8") +
                   Node("Document", "ID_20", "notes", "", "", "File_9");
  std::string files =
      FileEntry("File_3", "Rim.MORPart", "MORPart") + FileEntry("File_2", "Wheel.MORProduct", "MORProduct") +
      FileEntry("File_4", "Frame.MORPart", "MORPart") + FileEntry("File_5", "Post.MORPart", "MORPart") +
      FileEntry("File_6", "Post.MORPart", "MORPart") + FileEntry("File_1", "Bike.MORProduct", "MORProduct") +
      FileEntry("File_7", "Bike.MORDrawing", "MORDrawing") + FileEntry("File_8", "Assembly.MORProcess", "MORProcess") +
      FileEntry("File_9", "notes.pdf", "pdf") + FileEntry("File_10", "report.xlsx", "xlsx") +
      FileEntry("File_11", "parts.catalog", "catalog");
  return Document(ps, files, ms);
}

TEST(ExchangeTreeTest, ProductWithTwoPartInstances) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = ExchangeDocumentOf(kProductWithTwoParts);
  ASSERT_TRUE(document);
  EXPECT_EQ(
      "TARNXML.xml\n"
      "|-- P (product, P.MORProduct)\n"
      "|   |-- A.1 -> A (part, A.MORPart)\n"
      "|   `-- B.1 -> B (part, B.MORPart)\n"
      "`-- sheet (definition document, sheet.xlsx)\n"
      "\n"
      "1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 1 document, 4 files\n",
      RenderTree(*document, "TARNXML.xml", TreeGlyphs::kAscii));
}

TEST(ExchangeTreeTest, NestedStructureAndEveryKindInBothGlyphSets) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = ExchangeDocumentOf(Bike());
  ASSERT_TRUE(document);
  EXPECT_EQ(
      "bike/TARNXML.xml\n"
      "|-- Bike (product, Bike.MORProduct)\n"
      "|   |-- Wheel.1 -> Wheel (product, Wheel.MORProduct)\n"
      "|   |   `-- Rim.1 -> Rim (part, Rim.MORPart)\n"
      "|   |-- Frame.1 -> Frame (part, Frame.MORPart)\n"
      "|   `-- Saddle.1 -> Saddle (product)\n"
      "|       |-- Post.1 -> Post (part, Post.MORPart)\n"
      "|       `-- Post.2 -> Post (part, Post.MORPart)\n"
      "|-- Bike (drawing, Bike.MORDrawing)\n"
      "|-- Assembly (process, Assembly.MORProcess)\n"
      "|-- report (definition document, report.xlsx)\n"
      "|-- parts (classification document, parts.catalog)\n"
      "`-- notes (document, notes.pdf)\n"
      "\n"
      "3 products, 4 part placements of 3 parts, 6 instances, 1 drawing, 1 process, 3 documents, 11 files\n",
      RenderTree(*document, "bike/TARNXML.xml", TreeGlyphs::kAscii));
  EXPECT_EQ(
      "bike/TARNXML.xml\n"
      "├── Bike (product, Bike.MORProduct)\n"
      "│   ├── Wheel.1 → Wheel (product, Wheel.MORProduct)\n"
      "│   │   └── Rim.1 → Rim (part, Rim.MORPart)\n"
      "│   ├── Frame.1 → Frame (part, Frame.MORPart)\n"
      "│   └── Saddle.1 → Saddle (product)\n"
      "│       ├── Post.1 → Post (part, Post.MORPart)\n"
      "│       └── Post.2 → Post (part, Post.MORPart)\n"
      "├── Bike (drawing, Bike.MORDrawing)\n"
      "├── Assembly (process, Assembly.MORProcess)\n"
      "├── report (definition document, report.xlsx)\n"
      "├── parts (classification document, parts.catalog)\n"
      "└── notes (document, notes.pdf)\n"
      "\n"
      "3 products, 4 part placements of 3 parts, 6 instances, 1 drawing, 1 process, 3 documents, 11 files\n",
      RenderTree(*document, "bike/TARNXML.xml", TreeGlyphs::kUnicode));
}

// Built in flat mode there are no instances: every reference stands at the top.
TEST(ExchangeTreeTest, FlatDocumentAndAwkwardNames) {
  std::string ps = Node("Product", "ID_1", "P", "", "", "File_1") + Node("Product", "ID_2", "") +
                   Node("Rep3DAggr", "ID_3", "", "ID_2", "", "File_2") + Node("Product", "ID_4", "two&#10;lines") +
                   Node("Rep3DAggr", "ID_5", "two&#10;lines", "ID_4", "", "File_3");
  std::string files = FileEntry("File_1", "P.MORProduct", "MORProduct") + FileEntry("File_2", "A.MORPart", "MORPart") +
                      FileEntry("File_3", "B.MORPart", "MORPart");
  std::unique_ptr<tarnxml::ExchangeDocument> document = ExchangeDocumentOf(Document(ps, files));
  ASSERT_TRUE(document);
  EXPECT_EQ(
      "TARNXML.xml\n"
      "|-- P (product, P.MORProduct)\n"
      "|-- \"\" (part, A.MORPart)\n"
      "`-- two\\nlines (part, B.MORPart)\n"
      "\n"
      "1 product, 2 parts, 0 instances, 0 drawings, 0 processes, 0 documents, 3 files\n",
      RenderTree(*document, "TARNXML.xml", TreeGlyphs::kAscii));
}

TEST(ExchangeTreeTest, EmptyDocument) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = ExchangeDocumentOf(Document(""));
  ASSERT_TRUE(document);
  EXPECT_EQ(
      "TARNXML.xml\n\n"
      "0 products, 0 parts, 0 instances, 0 drawings, 0 processes, 0 documents, 0 files\n",
      RenderTree(*document, "TARNXML.xml", TreeGlyphs::kAscii));
}

const char kProductWithTwoPartsTree[] =
    "|-- P (product, P.MORProduct)\n"
    "|   |-- A.1 -> A (part, A.MORPart)\n"
    "|   `-- B.1 -> B (part, B.MORPart)\n"
    "`-- sheet (definition document, sheet.xlsx)\n"
    "\n"
    "1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 1 document, 4 files\n";

// Standard output is a file here, so both forms draw with ASCII glyphs (the
// box-drawing form needs a terminal: tests/progress_terminal.sh checks it).
TEST(TreeProgramTest, DrawsTheDocumentOfAFolderOrAFile) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string document = folder.Write("TARNXML.xml", kProductWithTwoParts);
  ASSERT_FALSE(document.empty());
  const std::vector<std::vector<std::string>> invocations = {
      {"tree", folder.path()}, {"tree", "--ascii", folder.path()}, {"tree", document}};
  for (const std::vector<std::string>& args : invocations) {
    SCOPED_TRACE(args[1]);
    ProgramOptions options;
    options.env["LANG"] = std::string("C.UTF-8");
    ProgramRun run = Tarnxml(args, options);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(document + "\n" + kProductWithTwoPartsTree, run.out);
  }
}

TEST(TreeProgramTest, UnfitDocumentIsAnErrorAndNoTree) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string dangling = kProductWithTwoParts;
  const std::string tie = "<Instancing>ID_6</Instancing>";
  ASSERT_NE(std::string::npos, dangling.find(tie));
  dangling.replace(dangling.find(tie), tie.size(), "<Instancing>ID_66</Instancing>");
  std::string truncated(kProductWithTwoParts, std::string(kProductWithTwoParts).find("<MultiStructure"));

  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"dangling.xml", dangling,
       ":57: ProductInst \"ID_5\": \"Instancing\" names \"ID_66\", which is no node of the document"},
      {"truncated.xml", truncated, ":111: malformed XML: "},
      {"bare.xml", "<TARNXML/>\n", ":1: the document has no product structure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write(c.name, c.text);
    ProgramRun run = Tarnxml({"tree", path});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    const std::string expected = "tarnxml: error: " + path + c.message;
    EXPECT_EQ(expected, run.ErrLines()[0].substr(0, expected.size()));
  }
}

}  // namespace
