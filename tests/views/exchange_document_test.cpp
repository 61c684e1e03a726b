// What a host sees of a written document through the library's face:
// refusals with their reason, file and line; a folder read through its
// document; the counts, the tree and the walk that stops when asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using tarnxml_test::BomLines;
using tarnxml_test::BomOf;
using tarnxml_test::SharedStructure;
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
  const std::vector<Refusal> refusals = {
      {folder / "missing.xml", folder / "missing.xml", 0, "no such file or folder"},
      {folder.Write("bare.xml", "<TARNXML/>\n"), folder / "bare.xml", 1, "the document has no product structure"},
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
}

}  // namespace
