// The reader of written documents: read through the env alone (from memory,
// in small reads), a read that fails at any point leaving nothing, every way
// a document can be unfit to draw refused with the line at fault, and the
// table that keeps each text once.
#include "views/exchange_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

// A document is read through the env alone: served from memory (in reads
// as small as a pipe's, too), it gives what the file on disk gives, and
// what stands in a folder's place is judged by what the env tells of it.
TEST(ExchangeDocumentApiTest, ReadsThroughTheEnvFromMemory) {
  tarnxml::MemoryEnv memory;
  memory.Seal();
  memory.AddFile("/mem/job/TARNXML.xml", SharedStructure("Bolt, \"M6\"", "", "P.MORPart", "T.MORProduct"));
  memory.AddFolder("/mem/odd/TARNXML.xml");
  tarnxml::ScopedEnv scope(&memory);
  for (size_t readSize : {size_t(0), size_t(3)}) {
    SCOPED_TRACE("reads of at most " + std::to_string(readSize));
    memory.streamReadSize = readSize;
    std::vector<tarnxml::Message> messages;
    std::unique_ptr<tarnxml::ExchangeDocument> document = tarnxml::ExchangeDocument::Read("/mem/job", &messages);
    ASSERT_TRUE(document) << (messages.empty() ? std::string("no message") : messages[0].text);
    EXPECT_EQ("/mem/job/TARNXML.xml", document->Path());
    EXPECT_EQ(18, document->Counts().instances);
    EXPECT_EQ((std::vector<std::string>{"0 T 1", "1 A 3", "1 Bolt, \"M6\" 11", "1 Q 3", "1 B 1"}),
              BomLines(BomOf(*document, true)));
  }
  const std::pair<std::string, std::string> refusals[] = {
      {"/mem/odd", "/mem/odd/TARNXML.xml: is not a regular file (a folder)"},
      {"/mem/absent", "/mem/absent: no such file or folder"},
      {"/mem/job/TARNXML.xml/below", "/mem/job/TARNXML.xml/below: no such file or folder"},
  };
  for (const auto& refusal : refusals) {
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read(refusal.first, &messages)) << refusal.first;
    ASSERT_EQ(1u, messages.size()) << refusal.first;
    EXPECT_EQ(refusal.second, messages[0].file + ": " + messages[0].text);
  }
}

// A read that fails at its opening, half-way through the document or at its
// very end gives no document and one message naming the file and the
// reason; the planned fault was reached each time.
TEST(ExchangeDocumentApiTest, AReadThatFailsHalfWayGivesNoDocument) {
  const std::string path = "/mem/job/TARNXML.xml";
  const std::string text = SharedStructure("Bolt, \"M6\"", "", "P.MORPart", "T.MORProduct");
  tarnxml::MemoryEnv memory;
  memory.Seal();
  memory.AddFile(path, text);
  memory.streamReadSize = 64;                        // the parse is well under way before the fault
  const size_t reads = (text.size() + 63) / 64 + 1;  // the last one finds the end
  tarnxml::FaultEnv faults(&memory);
  tarnxml::ScopedEnv scope(&faults);

  struct Plan {
    const char* name;
    std::function<void()> plan;
    HRESULT code;
    std::string reason;
  };
  const Plan plans[] = {
      {"the open", [&] { faults.FailReadOf(path); }, E_FAIL, "cannot read file \"" + path + "\": injected fault"},
      {"half the bytes", [&] { faults.FailStreamAfter(path, text.size() / 2); }, E_FAIL,
       "cannot read file \"" + path + "\": injected fault"},
      {"the fifth read", [&] { faults.FailStreamAt(path, 5, E_MOR_ACCESSDENIED); }, E_MOR_ACCESSDENIED,
       "cannot read file \"" + path + "\": injected fault"},
      {"the read that finds the end", [&] { faults.FailStreamAt(path, static_cast<long>(reads)); }, E_FAIL,
       "cannot read file \"" + path + "\": injected fault"},
      {"out of memory half-way", [&] { faults.FailStreamAfter(path, text.size() / 2, E_OUTOFMEMORY); }, E_OUTOFMEMORY,
       path + ": out of memory while reading the document"},
  };
  for (const Plan& p : plans) {
    SCOPED_TRACE(p.name);
    faults.Reset();
    p.plan();
    // The reader itself, for its code, and the public call, for its messages.
    tarnxml::ExchangeData data;
    data.nodes.resize(3);
    const tarnxml::ViewStatus status = tarnxml::ReadExchangeDocument(MORUnicodeString(path), data);
    EXPECT_EQ(p.code, status.code) << status.AsLine();
    EXPECT_TRUE(data.nodes.empty() && data.files.empty()) << "no part of the document is left";
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read("/mem/job", &messages));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(tarnxml::Severity::Error, messages[0].severity);
    EXPECT_EQ(p.reason, (messages[0].file.empty() ? "" : messages[0].file + ": ") + messages[0].text);
    EXPECT_TRUE(faults.streamFailed() || faults.readFailed()) << "the fault was reached";
  }
  // The count of reads above is the true one: one read fewer is no fault.
  faults.Reset();
  faults.FailStreamAt(path, static_cast<long>(reads) + 1);
  EXPECT_TRUE(tarnxml::ExchangeDocument::Read("/mem/job", nullptr));
  EXPECT_FALSE(faults.streamFailed());
  EXPECT_EQ(static_cast<long>(reads), faults.streamReads());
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
  const std::string partFile = FileEntry("File_1", "A.MORPart", "MORPart");
  const std::string product = Node("Product", "ID_3", "P", "", "", "File_2");
  const std::string productFile = FileEntry("File_2", "P.MORProduct", "MORProduct");
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // expected in the message
  };
  const std::vector<Case> cases = {
      {"malformed", std::string(kExchangeHead) + "  <ProductStructure>\n    <Product id=\"ID_1\">\n</TARNXML>\n",
       "TARNXML.xml:5: malformed XML: mismatched tag"},
      {"empty file", "", "TARNXML.xml:1: malformed XML"},
      {"no product structure", "<?xml version=\"1.0\"?>\n<TARNXML/>\n",
       "TARNXML.xml:2: the document has no product structure (no \"ProductStructure\" element)"},
      {"only a multi structure", std::string(kExchangeHead) + "  <MultiStructure/>\n</TARNXML>\n",
       "TARNXML.xml:2: the document has no product structure"},
      {"another root", "<?xml version=\"1.0\"?>\n<DesignDocument name=\"x\"/>\n",
       "TARNXML.xml:2: the root element is \"DesignDocument\", not \"TARNXML\""},
      {"unknown node element", Document(part + "    <Widget id=\"ID_9\"/>\n", partFile),
       "unknown element \"Widget\" under \"ProductStructure\""},
      {"unknown root child", Document("", partFile + "  <Extra/>\n"), "unknown element \"Extra\" under \"TARNXML\""},
      {"two containers", std::string(kExchangeHead) + "<ProductStructure/>\n<ProductStructure/>\n</TARNXML>\n",
       "TARNXML.xml:4: a second \"ProductStructure\" element"},
      {"node without id", Document("    <Product>\n      <Name>A</Name>\n    </Product>\n"),
       "TARNXML.xml:4: \"Product\" element without \"id\""},
      {"lines ended by lone carriage returns",
       WithLineEnds(Document("    <Product>\n      <Name>A</Name>\n    </Product>\n"), "\r"),
       "TARNXML.xml:4: \"Product\" element without \"id\""},
      {"lines ended by CR LF", WithLineEnds(Document("    <Product>\n      <Name>A</Name>\n    </Product>\n"), "\r\n"),
       "TARNXML.xml:4: \"Product\" element without \"id\""},
      {"file without id", Document("", "  <File>\n    <Name>a.txt</Name>\n  </File>\n"),
       "TARNXML.xml:6: \"File\" element without \"id\""},
      {"duplicate node id", Document(part + Node("Drawing", "ID_2", "D"), partFile),
       "the id \"ID_2\" is given twice (first on line"},
      {"duplicate file id", Document(part, partFile + partFile), "the \"File\" id \"File_1\" is given twice"},
      {"dangling Instancing",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3", "ID_99") + part, partFile + productFile),
       "ProductInst \"ID_4\": \"Instancing\" names \"ID_99\", which is no node of the document"},
      {"dangling Owned",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_98", "ID_1") + part, partFile + productFile),
       "ProductInst \"ID_4\": \"Owned\" names \"ID_98\", which is no node of the document"},
      {"dangling FileRef",
       Document(Node("Product", "ID_1", "A") + Node("Rep3DAggr", "ID_2", "A", "ID_1", "", "File_7"), partFile),
       "Rep3DAggr \"ID_2\": \"FileRef\" names \"File_7\", which is no \"File\" of the document"},
      {"instance without Instancing", Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3"), productFile),
       "ProductInst \"ID_4\" has no \"Instancing\""},
      {"representation without owner", Document(Node("Rep3DAggr", "ID_2", "A", "", "", "File_1"), partFile),
       "Rep3DAggr \"ID_2\" has no \"Owned\""},
      {"Instancing names an instance",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3", "ID_4"), productFile),
       "\"Instancing\" names ProductInst \"ID_4\", which is not a reference"},
      {"owned by an instance",
       Document(product + Node("ProductInst", "ID_4", "A.1", "ID_3", "ID_1") + part +
                    Node("ProductInst", "ID_5", "X.1", "ID_4", "ID_1"),
                partFile + productFile),
       "ProductInst \"ID_5\": \"Owned\" names ProductInst \"ID_4\", which is not a \"Product\""},
      {"Owned on a reference", Document(product + Node("Product", "ID_5", "Q", "ID_3"), productFile),
       "Product \"ID_5\" has an \"Owned\" child"},
      {"two representations", Document(part + Node("Rep3DAggr", "ID_5", "A", "ID_1", "", "File_1"), partFile),
       "Product \"ID_1\" already has the representation \"ID_2\""},
      {"instances in a circle",
       Document(product + Node("ProductInst", "ID_4", "Q.1", "ID_3", "ID_5") + Node("Product", "ID_5", "Q") +
                    Node("ProductInst", "ID_6", "P.1", "ID_5", "ID_3"),
                productFile),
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

}  // namespace
