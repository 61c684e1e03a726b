// What a host sees of a written document through the library's face:
// refusals with their reason, file and line; a folder read through its
// document; the counts, the tree and the walk that stops when asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

namespace fs = std::filesystem;

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::StartsWith;

// What a host sees of a document: refusals with their reason, a folder read
// through its document, the counts, and the tree handed over entry by entry.
TEST(ExchangeDocumentApiTest, ReadRefusesWithAReasonOrGivesTheViews) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  // The file and the line stand in their fields, the text says why.
  struct Refusal {
    std::string path;
    std::string file;
    int line;
    std::string reason;
  };
  // The line of the first occurrence of `element` in `text`.
  const auto lineOf = [](const std::string& text, const std::string& element) {
    const size_t at = text.find(element);
    EXPECT_NE(std::string::npos, at) << element;
    return static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  };
  // A tie that names nothing and instances in a circle: refused where the
  // ties are resolved and the circle is found, at the instance's line.
  const std::string dangling = Document(Reference("T", "uT", "T") + Instance("I1", "A.1", "T", "Nowhere"));
  const std::string circle = Document(Reference("T", "uT", "T") + Instance("I1", "U.1", "T", "U") +
                                      Reference("U", "uU", "U") + Instance("I2", "T.1", "U", "T"));
  fs::create_directories(folder / "empty");
  const std::vector<Refusal> refusals = {
      {folder / "missing.xml", folder / "missing.xml", 0, "no such file or folder"},
      // A folder without its document: the message is about the document.
      {folder / "empty", folder / "empty/TARNXML.xml", 0, "no such file or folder"},
      {folder.Write("bare.xml", "<TARNXML/>\n"), folder / "bare.xml", 1, "the document has no product structure"},
      {folder.Write("dangling.xml", dangling), folder / "dangling.xml", lineOf(dangling, "<ProductInst id=\"I1\""),
       "ProductInst \"I1\": \"Instancing\" names \"Nowhere\", which is no node of the document"},
      {folder.Write("circle.xml", circle), folder / "circle.xml", lineOf(circle, "<ProductInst id=\"I2\""),
       "the instances lead back to where they start: \"T\" -> \"I1\" -> \"U\" -> \"I2\" -> \"T\""},
      {folder.Write("cut.xml",
                    "<?xml version=\"1.0\"?>\n<TARNXML>\n<ProductStructure>\n<Product id=\"a\">\n</TARNXML>\n"),
       folder / "cut.xml", 5, "malformed XML: mismatched tag"},
      {"", "", 0, "no document named"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.path);
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read(refusal.path, &messages));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(tarnxml::Severity::Error, messages[0].severity);
    EXPECT_EQ(refusal.file, messages[0].file);
    EXPECT_EQ(refusal.line, messages[0].line);
    EXPECT_THAT(messages[0].text, StartsWith(refusal.reason));
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read(refusal.path, nullptr));
  }

  ASSERT_FALSE(folder.Write("TARNXML.xml", SharedStructure("Bolt, \"M6\"", "", "P.MORPart", "T.MORProduct")).empty());
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document = tarnxml::ExchangeDocument::Read(folder.path(), &messages);
  ASSERT_TRUE(document);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(folder / "TARNXML.xml", document->Path());
  const tarnxml::DocumentCounts& counts = document->Counts();
  EXPECT_EQ((std::vector<int64_t>{5, 2, 18, 0, 0, 0, 3}),
            (std::vector<int64_t>{counts.products, counts.parts, counts.instances, counts.drawings, counts.processes,
                                  counts.documents, counts.files}));

  const std::vector<tarnxml::TreeEntry> tree = document->Tree(&messages);
  ASSERT_GE(tree.size(), 2u);
  EXPECT_EQ(0u, tree[0].level);
  EXPECT_FALSE(tree[0].instance);
  EXPECT_EQ("T", tree[0].name);
  EXPECT_EQ("product", tree[0].kind);
  EXPECT_EQ("uT", tree[0].uniqueId);
  EXPECT_EQ(std::optional<std::string>("T.MORProduct"), tree[0].file);
  EXPECT_TRUE(tree[0].last);
  EXPECT_EQ(1u, tree[1].level);
  EXPECT_EQ(std::optional<std::string>("A.1"), tree[1].instance);
  EXPECT_EQ("A", tree[1].name);
  EXPECT_FALSE(tree[1].file);
  EXPECT_FALSE(tree[1].last);

  // The walk stops when asked to, and says so.
  size_t visited = 0;
  EXPECT_FALSE(document->VisitTree(
      [&visited](const tarnxml::TreeEntry&) {
        ++visited;
        return visited < 2;
      },
      &messages));
  EXPECT_EQ(2u, visited);
  EXPECT_TRUE(messages.empty());
  // The same document read without its items gives the same views.
  std::unique_ptr<tarnxml::ExchangeDocument> structure =
      tarnxml::ExchangeDocument::Read(folder.path(), tarnxml::ExchangeDocument::Contents::kStructure, &messages);
  ASSERT_TRUE(structure);
  EXPECT_EQ(tree.size(), structure->Tree(&messages).size());
  EXPECT_EQ(BomLines(BomOf(*document, true)), BomLines(BomOf(*structure, true)));
  EXPECT_TRUE(tarnxml::Diff(*document, *document, true).same);
  EXPECT_TRUE(tarnxml::Diff(*document, *structure, false, &messages).ok);
  EXPECT_TRUE(messages.empty());
}

// A view's refusal of a read document (a flat total past 2^64 - 1) is about
// that document: its path in the file field, no line, the words apart.
TEST(ExchangeDocumentApiTest, AViewsRefusalIsAboutItsDocument) {
  // L0 places L1 twice, ..., L63 places the bolt twice: 2^64 bolts.
  std::string nodes;
  for (int i = 0; i <= 63; ++i) {
    const std::string level = "L" + std::to_string(i);
    const std::string below = i < 63 ? "L" + std::to_string(i + 1) : "Bolt";
    nodes += Reference(level, "u" + level, level) + Instance(level + "a", "a", level, below) +
             Instance(level + "b", "b", level, below);
  }
  nodes += Part("Bolt", "uBolt", "Bolt", "File_1");
  const std::unique_ptr<tarnxml::ExchangeDocument> document =
      ExchangeDocumentOf(Document(nodes, FileEntry("File_1", "Bolt.MORPart")));
  ASSERT_TRUE(document);
  const std::string reason = "the part \"Bolt\" is placed more than 18446744073709551615 times in the product \"L0\"";
  std::vector<tarnxml::Message> messages;
  EXPECT_TRUE(document->BillOfMaterials(true, &messages).empty());
  EXPECT_FALSE(document->WhereUsed("Bolt", 0, &messages).ok);
  EXPECT_FALSE(tarnxml::DiffBillsOfMaterials(*document, *document, true, &messages).ok);
  ASSERT_EQ(3u, messages.size());
  for (const tarnxml::Message& message : messages) {
    EXPECT_EQ(tarnxml::Severity::Error, message.severity);
    EXPECT_EQ(document->Path(), message.file);
    EXPECT_EQ(0, message.line);
    EXPECT_THAT(message.text, StartsWith(reason));
  }
}

}  // namespace
