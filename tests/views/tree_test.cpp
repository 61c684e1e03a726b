// Reading written exchange documents back and drawing them as a tree.
#include "cli/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"
#include "views/tree.h"

namespace {

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TARNXML xsi:schemaLocation=\"http://tarnxml.example/xsd/TARNXML TARNXML.xsd\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" schemaVersion=\"2\" "
    "xmlns=\"http://tarnxml.example/xsd/TARNXML\">\n";

// Product P with the part instances A.1 and B.1, built in structure mode, and
// a spreadsheet beside them: every node with all the children the builder
// gives it, in its order.
const char kProductWithTwoParts[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<TARNXML xsi:schemaLocation="http://tarnxml.example/xsd/TARNXML TARNXML.xsd" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" schemaVersion="2" xmlns="http://tarnxml.example/xsd/TARNXML">
  <ProductStructure>
    <Product id="ID_1" VemraV5ComponentName="P" ReconciliationMode="tarnMaster">
      <UniqueID External="6a1f_BRV_KSQ_UUID" />
      <ID>P</ID>
      <Name>P</Name>
      <Description>Top product</Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_6a1f_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <FileRef>File_1</FileRef>
    </Product>
    <ProductInst id="ID_2" VemraV5ComponentName="A.1">
      <UniqueID External="90c2_BRV_KSQ_UUID" />
      <ID>A.1</ID>
      <Name>A.1</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle></Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_90c2_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_1</Owned>
      <Instancing>ID_3</Instancing>
    </ProductInst>
    <Product id="ID_3" VemraV5ComponentName="A">
      <UniqueID External="11aa_BRV_KSQ_UUID" />
      <ID>A</ID>
      <Name>A</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_11aa_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
    </Product>
    <Rep3DAggr id="ID_4">
      <UniqueID External="22bb_BRV_KSQ_UUID" />
      <ID>A</ID>
      <Name>A</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_22bb_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_3</Owned>
      <FileRef>File_2</FileRef>
    </Rep3DAggr>
    <ProductInst id="ID_5" VemraV5ComponentName="B.1">
      <UniqueID External="33cc_BRV_KSQ_UUID" />
      <ID>B.1</ID>
      <Name>B.1</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle></Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_33cc_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_1</Owned>
      <Instancing>ID_6</Instancing>
    </ProductInst>
    <Product id="ID_6" VemraV5ComponentName="B">
      <UniqueID External="44dd_BRV_KSQ_UUID" />
      <ID>B</ID>
      <Name>B</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_44dd_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
    </Product>
    <Rep3DAggr id="ID_7">
      <UniqueID External="55ee_BRV_KSQ_UUID" />
      <ID>B</ID>
      <Name>B</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_55ee_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_6</Owned>
      <FileRef>File_3</FileRef>
    </Rep3DAggr>
    <DefinitionForCADDoc id="ID_8" VemraV5ComponentName="sheet">
      <UniqueID External="66ff_BRV_KSQ_UUID" />
      <ID>sheet</ID>
      <Name>sheet</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_66ff_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName></RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <FileRef>File_4</FileRef>
    </DefinitionForCADDoc>
  </ProductStructure>
  <MultiStructure />
  <File id="File_2">
    <Name>A.MORPart</Name>
    <Location>A.MORPart</Location>
    <Format>MORPart</Format>
  </File>
  <File id="File_3">
    <Name>B.MORPart</Name>
    <Location>B.MORPart</Location>
    <Format>MORPart</Format>
  </File>
  <File id="File_1">
    <Name>P.MORProduct</Name>
    <Location>P.MORProduct</Location>
    <Format>MORProduct</Format>
  </File>
  <File id="File_4">
    <Name>sheet.xlsx</Name>
    <Location>sheet.xlsx</Location>
    <Format>xlsx</Format>
  </File>
</TARNXML>
)";

// A node element with only the children that the reader looks at; the other
// children the builder writes do not change what is drawn.
std::string Node(const std::string& tag, const std::string& id, const std::string& name, const std::string& owned = "",
                 const std::string& instancing = "", const std::string& fileRef = "") {
  // Copies of one thing share their global identifier: the name stands for it.
  std::string xml = "    <" + tag + " id=\"" + id + "\">\n      <UniqueID External=\"" + name + "_BRV_KSQ_UUID\" />\n";
  xml += "      <ID>" + name + "</ID>\n      <Name>" + name + "</Name>\n      <SecurityLevel>0</SecurityLevel>\n";
  if (!owned.empty()) xml += "      <Owned>" + owned + "</Owned>\n";
  if (!instancing.empty()) xml += "      <Instancing>" + instancing + "</Instancing>\n";
  if (!fileRef.empty()) xml += "      <FileRef>" + fileRef + "</FileRef>\n";
  return xml + "    </" + tag + ">\n";
}

std::string File(const std::string& id, const std::string& name, const std::string& format) {
  return "  <File id=\"" + id + "\">\n    <Name>" + name + "</Name>\n    <Location>" + name +
         "</Location>\n    <Format>" + format + "</Format>\n  </File>\n";
}

std::string Document(const std::string& productStructure, const std::string& multiStructure, const std::string& files) {
  return std::string(kHead) + "  <ProductStructure>\n" + productStructure + "  </ProductStructure>\n" +
         "  <MultiStructure>\n" + multiStructure + "  </MultiStructure>\n" + files + "</TARNXML>\n";
}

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
  std::string files = File("File_3", "Rim.MORPart", "MORPart") + File("File_2", "Wheel.MORProduct", "MORProduct") +
                      File("File_4", "Frame.MORPart", "MORPart") + File("File_5", "Post.MORPart", "MORPart") +
                      File("File_6", "Post.MORPart", "MORPart") + File("File_1", "Bike.MORProduct", "MORProduct") +
                      File("File_7", "Bike.MORDrawing", "MORDrawing") +
                      File("File_8", "Assembly.MORProcess", "MORProcess") + File("File_9", "notes.pdf", "pdf") +
                      File("File_10", "report.xlsx", "xlsx") + File("File_11", "parts.catalog", "catalog");
  return Document(ps, ms, files);
}

// The document `text` as the library reads it back from a file.
std::unique_ptr<tarnxml::ExchangeDocument> Read(const std::string& text) {
  ScratchFolder folder;
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document =
      tarnxml::ExchangeDocument::Read(folder.Write("TARNXML.xml", text), &messages);
  EXPECT_TRUE(document) << (messages.empty() ? std::string("no message") : messages[0].text);
  return document;
}

// The reader's own values of `text`, for what only they show.
tarnxml::ExchangeData Parse(const std::string& text) {
  tarnxml::ExchangeData document;
  const tarnxml::ViewStatus status = tarnxml::ParseExchangeDocument(text, "TARNXML.xml", document);
  EXPECT_TRUE(status.ok()) << status.AsLine();
  return document;
}

TEST(ExchangeTreeTest, ProductWithTwoPartInstances) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = Read(kProductWithTwoParts);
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
  std::unique_ptr<tarnxml::ExchangeDocument> document = Read(Bike());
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
  std::string files = File("File_1", "P.MORProduct", "MORProduct") + File("File_2", "A.MORPart", "MORPart") +
                      File("File_3", "B.MORPart", "MORPart");
  std::unique_ptr<tarnxml::ExchangeDocument> document = Read(Document(ps, "", files));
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
  std::unique_ptr<tarnxml::ExchangeDocument> document = Read(Document("", "", ""));
  ASSERT_TRUE(document);
  EXPECT_EQ(
      "TARNXML.xml\n\n"
      "0 products, 0 parts, 0 instances, 0 drawings, 0 processes, 0 documents, 0 files\n",
      RenderTree(*document, "TARNXML.xml", TreeGlyphs::kAscii));
}

// A file may be named with white space only; the document holds that name
// as its text and the reader must not take it for indentation.
TEST(ExchangeDocumentTest, NamesOfOnlyWhiteSpaceAreReadAsWritten) {
  tarnxml::ExchangeData document =
      Parse(Document(Node("Document", "ID_1", "   ", "", "", "File_1"), "", File("File_1", "\t \t", "")));
  ASSERT_EQ(1u, document.nodes.size());
  ASSERT_EQ(1u, document.files.size());
  EXPECT_EQ("   ", document.Str(document.nodes[0].name));
  EXPECT_EQ("\t \t", document.Str(document.files[0].name));
  EXPECT_EQ("\t \t", document.Str(document.files[0].location));
}

TEST(ExchangeDocumentTest, ResolvesTiesByIdentifier) {
  tarnxml::ExchangeData document = Parse(kProductWithTwoParts);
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

// The text with every line feed replaced by `end`.
std::string WithLineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

// Every way a document can be unfit to draw, with what the message must say.
TEST(ExchangeDocumentTest, RefusesDocumentsItCannotDrawRightly) {
  const std::string part = Node("Product", "ID_1", "A") + Node("Rep3DAggr", "ID_2", "A", "ID_1", "", "File_1");
  const std::string partFile = File("File_1", "A.MORPart", "MORPart");
  const std::string product = Node("Product", "ID_3", "P", "", "", "File_2");
  const std::string productFile = File("File_2", "P.MORProduct", "MORProduct");
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // expected in the message
  };
  const std::vector<Case> cases = {
      {"malformed", std::string(kHead) + "  <ProductStructure>\n    <Product id=\"ID_1\">\n</TARNXML>\n",
       "TARNXML.xml:5: malformed XML: mismatched tag"},
      {"empty file", "", "TARNXML.xml:1: malformed XML"},
      {"no product structure", "<?xml version=\"1.0\"?>\n<TARNXML/>\n",
       "TARNXML.xml:2: the document has no product structure (no \"ProductStructure\" element)"},
      {"only a multi structure", std::string(kHead) + "  <MultiStructure/>\n</TARNXML>\n",
       "TARNXML.xml:2: the document has no product structure"},
      {"another root", "<?xml version=\"1.0\"?>\n<DesignDocument name=\"x\"/>\n",
       "TARNXML.xml:2: the root element is \"DesignDocument\", not \"TARNXML\""},
      {"unknown node element", Document(part + "    <Widget id=\"ID_9\"/>\n", "", partFile),
       "unknown element \"Widget\" under \"ProductStructure\""},
      {"unknown root child", Document("", "", partFile + "  <Extra/>\n"),
       "unknown element \"Extra\" under \"TARNXML\""},
      {"two containers", std::string(kHead) + "<ProductStructure/>\n<ProductStructure/>\n</TARNXML>\n",
       "TARNXML.xml:4: a second \"ProductStructure\" element"},
      {"node without id", Document("    <Product>\n      <Name>A</Name>\n    </Product>\n", "", ""),
       "TARNXML.xml:4: \"Product\" element without \"id\""},
      {"lines ended by lone carriage returns",
       WithLineEnds(Document("    <Product>\n      <Name>A</Name>\n    </Product>\n", "", ""), "\r"),
       "TARNXML.xml:4: \"Product\" element without \"id\""},
      {"lines ended by CR LF",
       WithLineEnds(Document("    <Product>\n      <Name>A</Name>\n    </Product>\n", "", ""), "\r\n"),
       "TARNXML.xml:4: \"Product\" element without \"id\""},
      {"file without id", Document("", "", "  <File>\n    <Name>a.txt</Name>\n  </File>\n"),
       "TARNXML.xml:7: \"File\" element without \"id\""},
      {"duplicate node id", Document(part + Node("Drawing", "ID_2", "D"), "", partFile),
       "the id \"ID_2\" is given twice (first on line"},
      {"duplicate file id", Document(part, "", partFile + partFile), "the \"File\" id \"File_1\" is given twice"},
      {"dangling Instancing",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3", "ID_99") + part, "", partFile + productFile),
       "ProductInst \"ID_4\": \"Instancing\" names \"ID_99\", which is no node of the document"},
      {"dangling Owned",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_98", "ID_1") + part, "", partFile + productFile),
       "ProductInst \"ID_4\": \"Owned\" names \"ID_98\", which is no node of the document"},
      {"dangling FileRef",
       Document(Node("Product", "ID_1", "A") + Node("Rep3DAggr", "ID_2", "A", "ID_1", "", "File_7"), "", partFile),
       "Rep3DAggr \"ID_2\": \"FileRef\" names \"File_7\", which is no \"File\" of the document"},
      {"instance without Instancing", Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3"), "", productFile),
       "ProductInst \"ID_4\" has no \"Instancing\""},
      {"representation without owner", Document(Node("Rep3DAggr", "ID_2", "A", "", "", "File_1"), "", partFile),
       "Rep3DAggr \"ID_2\" has no \"Owned\""},
      {"Instancing names an instance",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3", "ID_4"), "", productFile),
       "\"Instancing\" names ProductInst \"ID_4\", which is not a reference"},
      {"owned by an instance",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3", "ID_1") + part +
                    Node("ProductInst", "ID_5", "X.1", "ID_4", "ID_1"),
                "", partFile + productFile),
       "ProductInst \"ID_5\": \"Owned\" names ProductInst \"ID_4\", which is not a \"Product\""},
      {"Owned on a reference", Document(product + Node("Product", "ID_5", "Q", "ID_3"), "", productFile),
       "Product \"ID_5\" has an \"Owned\" child"},
      {"two representations", Document(part + Node("Rep3DAggr", "ID_5", "A", "ID_1", "", "File_1"), "", partFile),
       "Product \"ID_1\" already has the representation \"ID_2\""},
      {"instances in a circle",
       Document(product + Node("ProductInst", "ID_4", "Q.1", "ID_3", "ID_5") + Node("Product", "ID_5", "Q") +
                    Node("ProductInst", "ID_6", "P.1", "ID_5", "ID_3"),
                "", productFile),
       "the instances lead back to where they start: \"ID_3\" -> \"ID_4\" -> \"ID_5\" -> \"ID_6\" -> \"ID_3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarnxml::ExchangeData document;
    document.nodes.resize(1);  // a failed read must not leave anything behind
    const tarnxml::ViewStatus status = tarnxml::ParseExchangeDocument(c.text, "TARNXML.xml", document);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(std::string::npos, status.AsLine().find(c.message)) << status.AsLine();
    // The source and the line of the element at fault come as fields, the
    // words without them.
    EXPECT_EQ("TARNXML.xml", status.file.value_or("(none)"));
    EXPECT_TRUE(status.line.has_value()) << status.AsLine();
    EXPECT_EQ(std::string::npos, status.text.find("TARNXML.xml")) << status.text;
    EXPECT_TRUE(document.nodes.empty());
    EXPECT_TRUE(document.files.empty());
  }
}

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
  tarnxml::ExchangeData document = Parse(Document(ps, "", ""));
  tarnxml::DocumentCounts counts = tarnxml::CountNodes(document);
  EXPECT_EQ(depth, counts.products);
  EXPECT_EQ(depth - 1, counts.instances);
  EXPECT_EQ(0u, document.nodes[0].instancedBy);
  EXPECT_EQ(1u, document.nodes.back().instancedBy);
}

// The table that keeps each text of a document once: through several
// growths, texts of one length that differ in a byte, a text that is the
// start of another, and the empty text, every text keeps one number and
// reads back as given.
TEST(ExchangeDocumentTest, EveryTextIsKeptOnceThroughTheTablesGrowth) {
  tarnxml::ExchangeTexts texts;
  std::vector<std::string> given;
  for (int i = 0; i < 20000; ++i) given.push_back("ID_" + std::to_string(100000 + i));  // all of one length
  for (int i = 0; i < 300; ++i) given.push_back(std::string(static_cast<size_t>(i + 1), 'x'));
  given.push_back("ID_1000001");  // begins with "ID_100000"
  std::vector<tarnxml::ExchangeText> numbers;
  for (const std::string& text : given) {
    tarnxml::ExchangeText number = 0;
    ASSERT_TRUE(texts.Intern(text, number));
    numbers.push_back(number);
  }
  tarnxml::ExchangeText empty = 7;
  ASSERT_TRUE(texts.Intern("", empty));
  EXPECT_EQ(0u, empty);
  EXPECT_EQ(given.size(), texts.Count() - 1);  // number 0 is the empty text
  // Asked again, in the other order: the same numbers, nothing added.
  for (size_t i = given.size(); i-- > 0;) {
    tarnxml::ExchangeText again = 0;
    ASSERT_TRUE(texts.Intern(given[i], again));
    EXPECT_EQ(numbers[i], again) << given[i];
    EXPECT_EQ(given[i], texts.Get(numbers[i]));
  }
  EXPECT_EQ(given.size(), texts.Count() - 1);
}
// --- through the program --------------------------------------------------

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
    ProgramRun run = RunProgram(TARNXML_PROGRAM, args, options);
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
    ProgramRun run = RunProgram(TARNXML_PROGRAM, {"tree", path});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    const std::string expected = "tarnxml: error: " + path + c.message;
    EXPECT_EQ(expected, run.ErrLines()[0].substr(0, expected.size()));
  }
}

}  // namespace
