// The XML document service: building a tree, checking names and values, and
// writing it to a file safely.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/text/utf8.h"
#include "platform/xml/MORXMLDOM.h"
#include "support/ScratchFolder.h"
#include "testing/fault_env.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().generic_string());
  return names;
}

std::string AllMessages() {
  std::string all;
  for (const tarnxml::Message& message : tarnxml::TakeMessages()) all += tarnxml::MessageLine(message) + "\n";
  return all;
}

class XmlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_scratch.ok());
    _folder = _scratch.path();
    tarnxml::TakeMessages();
    ASSERT_EQ(S_OK, CreateMORIXMLDOMDocumentBuilder(_builder, CLSID_XML4C5_DOM));
    ASSERT_TRUE(_builder);
    ASSERT_EQ(S_OK, _builder->createDocument(_document));
    ASSERT_TRUE(_document);
    _names.Append("MOREncoding");
    _values.Append("UTF-8");
    _names.Append("MORIndentation");
    _values.Append("2");
  }

  MORIDOMElement_var Element(const char* name) {
    MORIDOMElement_var element;
    EXPECT_EQ(S_OK, _document->createElement(name, element));
    EXPECT_TRUE(element);
    return element;
  }
  // <name>text</name> appended to `parent`, the way the builder writes a text item.
  void TextItem(MORIDOMElement* parent, const char* name, const MORUnicodeString& text) {
    MORIDOMElement_var item = Element(name);
    MORIDOMText_var node;
    ASSERT_EQ(S_OK, _document->createTextNode("", node));
    ASSERT_TRUE(node);
    ASSERT_EQ(S_OK, node->setNodeValue(text));
    ASSERT_EQ(S_OK, item->appendChild(node));
    ASSERT_EQ(S_OK, parent->appendChild(item));
  }
  HRESULT Write(MORIDOMElement* root, const std::string& path) {
    return _builder->write(root, MORUnicodeString(path), _names, _values);
  }
  fs::path Target() const { return _folder / "TARNXML.xml"; }
  // Serialises `root` into a scratch file and gives back its bytes.
  std::string Serialise(MORIDOMElement* root) {
    fs::path scratch = _folder / "scratch.xml";
    EXPECT_EQ(S_OK, Write(root, scratch.generic_string()));
    std::string text = ReadWholeFile(scratch);
    fs::remove(scratch);
    return text;
  }

  ScratchFolder _scratch;
  fs::path _folder;
  MORIXMLDOMDocumentBuilder_var _builder;
  MORIDOMDocument_var _document;
  MORListValMORUnicodeString _names;
  MORListValMORUnicodeString _values;
};

// The layout is fixed here so that the document does not change with the
// pugixml release: declaration, two-space indentation, attributes in the
// order first set, a text-only element on one line, an element holding an
// empty text as a start and an end tag, an element without content as an
// empty-element tag.
TEST_F(XmlServiceTest, WritesTheFixedLayout) {
  MORIDOMElement_var root = Element("TARNXML");
  ASSERT_EQ(S_OK, root->setAttribute("schemaVersion", "2"));
  ASSERT_EQ(S_OK, root->setAttribute("xmlns", "http://example.org/xsd/TARNXML"));
  MORIDOMElement_var structure = Element("ProductStructure");
  ASSERT_EQ(S_OK, root->appendChild(structure));
  MORIDOMElement_var product = Element("Product");
  ASSERT_EQ(S_OK, product->setAttribute("id", "ID_1"));
  MORIDOMElement_var unique = Element("UniqueID");
  ASSERT_EQ(S_OK, unique->setAttribute("External", "u_BRV_KSQ_UUID"));
  ASSERT_EQ(S_OK, product->appendChild(unique));
  TextItem(product, "Name", "Bike");
  TextItem(product, "Maturity", "");
  ASSERT_EQ(S_OK, structure->appendChild(product));
  ASSERT_EQ(S_OK, root->appendChild(Element("MultiStructure")));

  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<TARNXML schemaVersion=\"2\" xmlns=\"http://example.org/xsd/TARNXML\">\n"
      "  <ProductStructure>\n"
      "    <Product id=\"ID_1\">\n"
      "      <UniqueID External=\"u_BRV_KSQ_UUID\" />\n"
      "      <Name>Bike</Name>\n"
      "      <Maturity></Maturity>\n"
      "    </Product>\n"
      "  </ProductStructure>\n"
      "  <MultiStructure />\n"
      "</TARNXML>\n";
  EXPECT_EQ(expected, Serialise(root));

  // Other indentation widths change only the indentation.
  struct {
    const char* value;
    const char* productLine;
  } widths[] = {{"4", "        <Product id=\"ID_1\">\n"}, {"0", "\n<Product id=\"ID_1\">\n"}};
  for (const auto& width : widths) {
    _values[2] = width.value;
    std::string text = Serialise(root);
    EXPECT_NE(std::string::npos, text.find(width.productLine)) << width.value << "\n" << text;
  }
}

// Whatever the builder stores comes back from a real parser exactly as it
// was set: markup characters, both quotes, non-ASCII text, and the line
// breaks and tabs that a parser would otherwise normalise.
TEST_F(XmlServiceTest, ValuesSurviveARoundTripThroughAParser) {
  const std::vector<std::string> values = {
      "a & b < c > d",
      "double \" and single ' quotes",
      "&amp; stays as written",
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9A\xB2",
      "line\nbreak\r\nand\rreturn\tand tab",
      "  leading and trailing spaces  ",
      "]]> <!-- --> <?pi?>",
      "",
  };
  MORIDOMElement_var root = Element("TARNXML");
  for (size_t i = 0; i < values.size(); ++i) {
    MORIDOMElement_var item = Element("Item");
    ASSERT_EQ(S_OK, item->setAttribute("value", values[i]));
    ASSERT_EQ(S_OK, root->appendChild(item));
    TextItem(item, "Text", values[i]);
  }
  // Attributes keep the order in which they were first set; setting one again
  // changes its value, not its place.
  ASSERT_EQ(S_OK, root->setAttribute("zeta", "1"));
  ASSERT_EQ(S_OK, root->setAttribute("alpha", "2"));
  ASSERT_EQ(S_OK, root->setAttribute("mid", "3"));
  ASSERT_EQ(S_OK, root->setAttribute("zeta", "4"));

  // A path with backslash separators is written where the separators point.
  ASSERT_EQ(S_OK, Write(root, _folder.generic_string() + "\\TARNXML.xml"));
  pugi::xml_document parsed;
  pugi::xml_parse_result result = parsed.load_file(Target().c_str(), pugi::parse_default | pugi::parse_declaration);
  ASSERT_TRUE(result) << result.description();
  EXPECT_STREQ("UTF-8", parsed.first_child().attribute("encoding").value());

  pugi::xml_node parsedRoot = parsed.child("TARNXML");
  std::vector<std::string> order;
  for (pugi::xml_attribute attribute : parsedRoot.attributes()) order.push_back(attribute.name());
  EXPECT_EQ((std::vector<std::string>{"zeta", "alpha", "mid"}), order);
  EXPECT_STREQ("4", parsedRoot.attribute("zeta").value());

  size_t i = 0;
  for (pugi::xml_node item : parsedRoot.children("Item")) {
    ASSERT_LT(i, values.size());
    EXPECT_EQ(values[i], item.attribute("value").value()) << "attribute " << i;
    pugi::xml_node text = item.child("Text");
    ASSERT_TRUE(text) << i;
    EXPECT_EQ(values[i], text.child_value()) << "text " << i;
    ++i;
  }
  EXPECT_EQ(values.size(), i);
}

// Names that are not XML names and values that are not UTF-8 text XML can
// hold are refused with a message that shows the offending text, and the
// tree is left as it was.
TEST_F(XmlServiceTest, RefusesBadNamesAndValuesAndChangesNothing) {
  MORIDOMElement_var root = Element("TARNXML");
  ASSERT_EQ(S_OK, root->setAttribute("kept", "old"));
  MORIDOMText_var text;
  ASSERT_EQ(S_OK, _document->createTextNode("before", text));
  MORIDOMElement_var item = Element("Item");
  ASSERT_EQ(S_OK, item->appendChild(text));
  ASSERT_EQ(S_OK, root->appendChild(item));
  const std::string before = Serialise(root);
  tarnxml::TakeMessages();

  const std::string longBad = std::string(200, 'x') + "\x01";
  struct Case {
    const char* what;
    std::string name;
    std::string value;
    const char* shown;  // what the message must show
  } cases[] = {
      {"element name", "1digit", "", "\"1digit\""},
      {"element name", "has space", "", "\"has space\""},
      {"element name", "", "", "\"\""},
      {"element name", "caf\xC3", "", "caf\\xC3"},
      {"attribute name", "bad<name", "v", "\"bad<name\""},
      {"attribute value", "kept", "truncated \xC3(", "\\xC3("},
      {"attribute value", "kept", "control \x01", "control \\x01"},
      {"attribute value", "kept", "nonchar \xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},
      {"attribute value", "kept", "surrogate \xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"attribute value", "kept", "overlong \xC0\xAF", "\\xC0\\xAF"},
      {"attribute value", "kept", std::string("nul \0 inside", 12), "nul \\x00"},
      {"attribute value", "kept", longBad, "xxxxxxxxxx..."},
      {"text value", "", "escape \x1B", "escape \\x1B"},
      {"text value", "", "\xFF", "\\xFF"},
      {"new text", "", "bell \x07", "bell \\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.shown);
    std::string what = c.what;
    HRESULT hr = S_OK;
    if (what == "element name") {
      MORIDOMElement_var element;
      hr = _document->createElement(c.name, element);
      EXPECT_FALSE(element);
    } else if (what == "attribute name" || what == "attribute value") {
      hr = root->setAttribute(c.name, c.value);
    } else if (what == "text value") {
      hr = text->setNodeValue(c.value);
    } else {
      MORIDOMText_var created;
      hr = _document->createTextNode(c.value, created);
      EXPECT_FALSE(created);
    }
    EXPECT_TRUE(FAILED(hr));
    std::string messages = AllMessages();
    EXPECT_NE(std::string::npos, messages.find(c.shown)) << messages;
    EXPECT_LT(messages.size(), 200u) << "a long value is cut short in the message";

    // The one-call items refuse the same names and values the same way.
    if (what == "element name") {
      hr = root->appendTextElement(c.name, "v");
      EXPECT_TRUE(FAILED(hr));
      hr = root->appendAttributeElement(c.name, "a", "v");
    } else if (what == "attribute name" || what == "attribute value") {
      hr = root->appendAttributeElement("Item", c.name, c.value);
    } else {
      hr = root->appendTextElement("Item", c.value);
    }
    EXPECT_TRUE(FAILED(hr));
    messages = AllMessages();
    EXPECT_NE(std::string::npos, messages.find(c.shown)) << messages;
  }
  EXPECT_EQ(before, Serialise(root));
}

// An item made in one call is the item made by createElement, createTextNode,
// setNodeValue and the appends (or createElement, setAttribute and the
// append), below a detached element or one already in the tree.
TEST_F(XmlServiceTest, OneCallItemsAreTheItemsOfTheSeparateCalls) {
  const char* values[] = {"", "plain", "a & b < c > d", "line\r\nfeed", "caf\xC3\xA9 \"q\""};
  std::string written[2];
  for (int oneCall = 0; oneCall < 2; ++oneCall) {
    MORIDOMElement_var root = Element("TARNXML");
    MORIDOMElement_var attached = Element("Attached");
    ASSERT_EQ(S_OK, root->appendChild(attached));
    MORIDOMElement_var detached = Element("Detached");
    for (const char* value : values) {
      for (MORIDOMElement* parent : {attached.get(), detached.get()}) {
        if (oneCall) {
          ASSERT_EQ(S_OK, parent->appendTextElement("Text", value));
          ASSERT_EQ(S_OK, parent->appendAttributeElement("Attr", "External", value));
        } else {
          TextItem(parent, "Text", value);
          MORIDOMElement_var item = Element("Attr");
          ASSERT_EQ(S_OK, item->setAttribute("External", value));
          ASSERT_EQ(S_OK, parent->appendChild(item));
        }
      }
    }
    ASSERT_EQ(S_OK, root->appendChild(detached));
    written[oneCall] = Serialise(root);
  }
  EXPECT_EQ(written[0], written[1]);
  EXPECT_NE(std::string::npos, written[1].find("<Text>a &amp; b &lt; c &gt; d</Text>")) << written[1];
  EXPECT_EQ("", AllMessages());
}

// Element and attribute names are judged by the one XML name rule, whatever
// shortcut the service takes for plain ASCII names.
TEST_F(XmlServiceTest, NameChecksFollowTheXmlNameRule) {
  MORIDOMElement_var element = Element("E");
  std::vector<std::string> names = {"caf\xC3\xA9",
                                    "\xC3\xA9"
                                    "t\xC3\xA9",
                                    "a\xC2\xB7",
                                    "\xC2\xB7"
                                    "a",
                                    "x\xCC\x80",
                                    "\xCC\x80x",
                                    "xsi:schemaLocation",
                                    "a.b-c_d"};
  for (int c = 1; c < 128; ++c) {
    names.push_back(std::string(1, static_cast<char>(c)));
    names.push_back("a" + std::string(1, static_cast<char>(c)));
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    MORIDOMElement_var created;
    EXPECT_EQ(tarnxml::IsXmlName(name), SUCCEEDED(_document->createElement(name, created)));
    EXPECT_EQ(tarnxml::IsXmlName(name), SUCCEEDED(element->setAttribute(name, "v")));
  }
  tarnxml::TakeMessages();
}

// A node is attached once, within its own document, never below itself.
TEST_F(XmlServiceTest, RefusesAppendsThatWouldBreakTheTree) {
  MORIDOMElement_var root = Element("TARNXML");
  MORIDOMElement_var first = Element("First");
  MORIDOMElement_var second = Element("Second");
  MORIDOMElement_var inner = Element("Inner");
  ASSERT_EQ(S_OK, root->appendChild(first));
  ASSERT_EQ(S_OK, first->appendChild(inner));
  ASSERT_EQ(S_OK, root->appendChild(second));
  MORIDOMText_var text;
  ASSERT_EQ(S_OK, _document->createTextNode("t", text));
  ASSERT_EQ(S_OK, inner->appendChild(text));
  const std::string before = Serialise(root);

  MORIDOMDocument_var other;
  ASSERT_EQ(S_OK, _builder->createDocument(other));
  MORIDOMElement_var stranger;
  ASSERT_EQ(S_OK, other->createElement("Stranger", stranger));
  MORIDOMText_var loose;
  ASSERT_EQ(S_OK, _document->createTextNode("loose", loose));
  MORIDOMElement_var detached = Element("Detached");
  MORIDOMElement_var below = Element("Below");
  ASSERT_EQ(S_OK, detached->appendChild(below));
  tarnxml::TakeMessages();

  struct {
    const char* what;
    MORIDOMNode* parent;
    MORIDOMNode* child;
    const char* message;
  } cases[] = {
      {"again under the same parent", first, inner, "already attached"},
      {"under a second parent", second, inner, "already attached"},
      {"a text node already attached", second, text, "already attached"},
      {"from another document", root, stranger, "another document"},
      {"below a text node", text, loose, "text node"},
      {"below itself", root, root, "itself"},
      {"a detached tree below its own child", below, detached, "itself"},
      {"no node", root, nullptr, "no node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(FAILED(c.parent->appendChild(c.child)));
    EXPECT_NE(std::string::npos, AllMessages().find(c.message));
  }
  EXPECT_EQ(before, Serialise(root));

  // The refused nodes are still free to go where they belong.
  ASSERT_EQ(S_OK, second->appendChild(loose));
  ASSERT_EQ(S_OK, other->appendChild(stranger));
}

// The builder never appends its root element to the document; attaching it
// as the document element must not change what is written either. A
// document takes one element, and no text.
TEST_F(XmlServiceTest, WritesTheRootWhetherOrNotItIsTheDocumentElement) {
  MORIDOMElement_var root = Element("TARNXML");
  TextItem(root, "Name", "n");
  const std::string detached = Serialise(root);
  EXPECT_NE(std::string::npos, detached.find("<TARNXML>\n  <Name>n</Name>\n</TARNXML>\n")) << detached;

  ASSERT_EQ(S_OK, _document->appendChild(root));
  EXPECT_EQ(detached, Serialise(root));
  EXPECT_TRUE(FAILED(_document->appendChild(Element("Second"))));
  MORIDOMText_var text;
  ASSERT_EQ(S_OK, _document->createTextNode("t", text));
  EXPECT_TRUE(FAILED(_document->appendChild(text)));
}

}  // namespace

// The program's memory, counted, to see that dropped nodes give theirs back:
// every block of the test program carries its size in front.
namespace {
std::atomic<long long> g_liveBytes{0};
constexpr size_t kCountHeader = alignof(std::max_align_t);
void* CountingAllocate(size_t size, const std::nothrow_t&) noexcept {
  auto* block = static_cast<char*>(std::malloc(size + kCountHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  g_liveBytes += static_cast<long long>(size);
  return block + kCountHeader;
}
void* CountingAllocate(size_t size) {
  void* block = CountingAllocate(size, std::nothrow);
  if (!block) throw std::bad_alloc();
  return block;
}
void CountingFree(void* pointer) noexcept {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - kCountHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  g_liveBytes -= static_cast<long long>(size);
  std::free(block);
}
}  // namespace

void* operator new(size_t size) { return CountingAllocate(size); }
void* operator new[](size_t size) { return CountingAllocate(size); }
void operator delete(void* pointer) noexcept { CountingFree(pointer); }
void operator delete[](void* pointer) noexcept { CountingFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { CountingFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { CountingFree(pointer); }
// The forms that give null instead of throwing (a standard library's
// temporary buffers use them) count alike: a sanitizer's own would hand
// blocks without the size in front to the counting delete.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountingAllocate(size, std::nothrow); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountingAllocate(size, std::nothrow); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { CountingFree(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { CountingFree(pointer); }

namespace {

// Nodes that are created and released without ever being attached give their
// memory back while the document lives on, also when a handle to a node
// below them outlives the handle to the top of their tree.
TEST(XmlServiceMemoryTest, ReleasedDetachedNodesGiveBackTheirMemory) {
  {
    // Whatever the platform sets up once, before the count starts.
    MORIXMLDOMDocumentBuilder_var builder;
    ASSERT_EQ(S_OK, CreateMORIXMLDOMDocumentBuilder(builder, CLSID_XML4C5_DOM));
    MORIDOMDocument_var document;
    ASSERT_EQ(S_OK, builder->createDocument(document));
  }
  const std::string big(2000, 'v');
  const long long start = g_liveBytes;
  MORIXMLDOMDocumentBuilder_var builder;
  ASSERT_EQ(S_OK, CreateMORIXMLDOMDocumentBuilder(builder, CLSID_XML4C5_DOM));
  MORIDOMDocument_var document;
  ASSERT_EQ(S_OK, builder->createDocument(document));
  MORIDOMElement_var root;
  ASSERT_EQ(S_OK, document->createElement("TARNXML", root));
  const long long baseline = g_liveBytes;

  for (int i = 0; i < 5000; ++i) {
    MORIDOMElement_var element;
    ASSERT_EQ(S_OK, document->createElement("Dropped", element));
    ASSERT_EQ(S_OK, element->setAttribute("value", big));
    MORIDOMText_var text;
    ASSERT_EQ(S_OK, document->createTextNode("", text));
    ASSERT_EQ(S_OK, element->appendChild(text));
    // The element goes first: its tree must stay while the text is held.
    element = nullptr;
    ASSERT_EQ(S_OK, text->setNodeValue(big));
  }
  // 5000 dropped trees would hold 20 MB; a few pages of slack are normal.
  EXPECT_LT(g_liveBytes, baseline + 256 * 1024);
  // The last node goes while the document lives: its storage goes whole,
  // the records' first chunk with it.
  root = nullptr;
  EXPECT_LT(g_liveBytes, baseline - 64 * 1024);
  document = nullptr;
  builder = nullptr;
  EXPECT_EQ(start, g_liveBytes);
}

// Names that share their length and their first and last eight bytes, taking
// turns, keep apart: the name table tells them by every byte.
TEST_F(XmlServiceTest, KeepsApartNamesThatDifferOnlyInTheMiddle) {
  const char* names[] = {"Aaaaaaaa1Zzzzzzzz",
                         "Aaaaaaaa2Zzzzzzzz",
                         "Aaaaaaaa_Middle_1_Zzzzzzzz",
                         "Aaaaaaaa_Middle_2_Zzzzzzzz",
                         "Aaaaaaaa12345678",
                         "Aaaaaaaa12345679",
                         "Aaaaaaaa"};
  MORIDOMElement_var root = Element("R");
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>\n";
  for (int round = 0; round < 2; ++round) {
    for (const char* name : names) {
      MORIDOMElement_var element = Element(name);
      ASSERT_EQ(S_OK, element->setAttribute(name, "v"));
      ASSERT_EQ(S_OK, root->appendChild(element));
      expected += std::string("  <") + name + " " + name + "=\"v\" />\n";
    }
  }
  EXPECT_EQ(expected + "</R>\n", Serialise(root));
}

// A document whose every node went is used again: nodes, attributes and
// values of every size are stored afresh and written as if the document were
// new, also after a tree was dropped while another one was still held.
TEST_F(XmlServiceTest, BuildsAgainAfterEveryNodeWent) {
  const std::string big(5000, 'b');
  const auto build = [&](const char* name) {
    MORIDOMElement_var root = Element(name);
    EXPECT_EQ(S_OK, root->setAttribute("a", "1"));
    TextItem(root, "Small", "s");
    TextItem(root, "Middle", std::string(100, 'm'));
    TextItem(root, "Big", big);
    return root;
  };
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R a=\"1\">\n  <Small>s</Small>\n  <Middle>" +
      std::string(100, 'm') + "</Middle>\n  <Big>" + big + "</Big>\n</R>\n";
  for (int round = 0; round < 3; ++round) {
    MORIDOMElement_var held = round == 1 ? build("Held") : MORIDOMElement_var();
    MORIDOMElement_var root = build("R");
    EXPECT_EQ(expected, Serialise(root)) << "round " << round;
  }
}

// A very deep detached tree is dropped without exhausting the stack.
TEST(XmlServiceMemoryTest, DropsADeepDetachedTree) {
  MORIXMLDOMDocumentBuilder_var builder;
  ASSERT_EQ(S_OK, CreateMORIXMLDOMDocumentBuilder(builder, CLSID_XML4C5_DOM));
  MORIDOMDocument_var document;
  ASSERT_EQ(S_OK, builder->createDocument(document));
  MORIDOMElement_var top;
  ASSERT_EQ(S_OK, document->createElement("Level", top));
  for (int i = 0; i < 1000000; ++i) {
    MORIDOMElement_var parent;
    ASSERT_EQ(S_OK, document->createElement("Level", parent));
    ASSERT_EQ(S_OK, parent->appendChild(top));
    top = parent;
  }
  top = nullptr;  // the document is still held: the tree is freed now
  MORIDOMElement_var after;
  EXPECT_EQ(S_OK, document->createElement("After", after));
}

TEST_F(XmlServiceTest, RefusesBadWriterCalls) {
  MORIDOMElement_var root = Element("TARNXML");
  struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> options;
  } cases[] = {
      {"unknown option", {{"MOREncoding", "UTF-8"}, {"MORPretty", "1"}}},
      {"other encoding", {{"MOREncoding", "UTF-16"}}},
      {"latin-1", {{"MOREncoding", "ISO-8859-1"}}},
      {"indentation not a number", {{"MORIndentation", "two"}}},
      {"negative indentation", {{"MORIndentation", "-2"}}},
      {"empty indentation", {{"MORIndentation", ""}}},
      {"huge indentation", {{"MORIndentation", "99"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MORListValMORUnicodeString names, values;
    for (const auto& option : c.options) {
      names.Append(option.first);
      values.Append(option.second);
    }
    EXPECT_TRUE(FAILED(_builder->write(root, Target().generic_string(), names, values)));
    EXPECT_FALSE(AllMessages().empty());
  }
  MORListValMORUnicodeString names, values;
  names.Append("MOREncoding");
  EXPECT_TRUE(FAILED(_builder->write(root, Target().generic_string(), names, values))) << "a name without value";
  EXPECT_TRUE(FAILED(Write(nullptr, Target().generic_string())));
  EXPECT_NE(std::string::npos, AllMessages().find(Target().generic_string()));
  EXPECT_TRUE(FAILED(Write(root, "")));
  EXPECT_TRUE(FAILED(Write(root, _folder.generic_string() + "/")));
  EXPECT_TRUE(Entries(_folder).empty());

  // No option at all writes the defaults; a lower-case encoding name is the same encoding.
  MORListValMORUnicodeString none;
  ASSERT_EQ(S_OK, _builder->write(root, Target().generic_string(), none, none));
  const std::string defaults = ReadWholeFile(Target());
  _values[1] = "utf-8";
  ASSERT_EQ(S_OK, Write(root, Target().generic_string()));
  EXPECT_EQ(defaults, ReadWholeFile(Target()));
}

// The document appears under its name complete or not at all.
class XmlWriteFailureTest : public XmlServiceTest {
 protected:
  void SetUp() override {
    XmlServiceTest::SetUp();
    _root = Element("TARNXML");
    // Big enough to take several writes to the file.
    for (int i = 0; i < 3000; ++i) TextItem(_root, "Description", std::string(200, 'd'));
    _earlier = "<?xml version=\"1.0\"?>\n<Earlier/>\n";
    WriteFile(Target(), _earlier);
    tarnxml::TakeMessages();
  }
  // The earlier document stands as it was, and nothing else is in the folder.
  void ExpectUntouched() {
    EXPECT_EQ(_earlier, ReadWholeFile(Target()));
    EXPECT_EQ(std::set<std::string>{"TARNXML.xml"}, Entries(_folder));
  }

  MORIDOMElement_var _root;
  std::string _earlier;
};

TEST_F(XmlWriteFailureTest, EachFailingStepLeavesTheEarlierDocument) {
  struct {
    tarnxml::Call call;
    long nth;
  } steps[] = {
      {tarnxml::Call::kXmlWrite, 1},   {tarnxml::Call::kFileCreate, 1}, {tarnxml::Call::kFileWrite, 1},
      {tarnxml::Call::kFileWrite, 2},  {tarnxml::Call::kFileSync, 1},   {tarnxml::Call::kFileClose, 1},
      {tarnxml::Call::kFileRename, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(tarnxml::CallName(step.call)) + " #" + std::to_string(step.nth));
    tarnxml::FaultEnv faults(tarnxml::CurrentEnv());
    faults.FailCallAt(step.call, step.nth);
    HRESULT hr;
    {
      tarnxml::ScopedEnv scoped(&faults);
      hr = Write(_root, Target().generic_string());
    }
    EXPECT_TRUE(faults.fired());
    EXPECT_TRUE(FAILED(hr));
    std::string messages = AllMessages();
    if (step.call != tarnxml::Call::kXmlWrite) {
      EXPECT_NE(std::string::npos, messages.find(Target().generic_string())) << messages;
    }
    ExpectUntouched();
  }
  // The same tree then writes fine.
  ASSERT_EQ(S_OK, Write(_root, Target().generic_string()));
  EXPECT_NE(_earlier, ReadWholeFile(Target()));
  EXPECT_EQ(std::set<std::string>{"TARNXML.xml"}, Entries(_folder));
}

// The system itself refusing a step, the way a full disk or a read-only
// folder does (the tests may run as root, which no permission stops).
class RefusingEnv : public tarnxml::EnvWrapper {
 public:
  using tarnxml::EnvWrapper::EnvWrapper;
  enum Step { kCreate, kAppend, kSync, kClose, kRename };
  Step refuse = kRename;

  tarnxml::Status NewWritableFile(const std::string& path, std::unique_ptr<tarnxml::WritableFile>& file) override {
    if (refuse == kCreate)
      return tarnxml::Status::Error(E_MOR_ACCESSDENIED, "cannot create file \"" + path + "\": refused");
    tarnxml::Status status = tarnxml::EnvWrapper::NewWritableFile(path, file);
    if (status.ok()) file.reset(new Refusing(std::move(file), refuse));
    return status;
  }
  tarnxml::Status RenameFile(const std::string& from, const std::string& to) override {
    if (refuse == kRename) return tarnxml::Status::Error(E_MOR_ACCESSDENIED, "cannot rename \"" + from + "\": refused");
    return tarnxml::EnvWrapper::RenameFile(from, to);
  }

 private:
  class Refusing : public tarnxml::WritableFile {
   public:
    Refusing(std::unique_ptr<tarnxml::WritableFile> file, Step refuse) : _file(std::move(file)), _refuse(refuse) {}
    tarnxml::Status Append(const char* data, size_t length) override {
      // The second write fails, once part of the document is on disk.
      if (_refuse == kAppend && ++_appends == 2) return tarnxml::Status::Error(E_FAIL, "no space left on device");
      return _file->Append(data, length);
    }
    tarnxml::Status Sync() override {
      return _refuse == kSync ? tarnxml::Status::Error(E_FAIL, "input/output error") : _file->Sync();
    }
    tarnxml::Status Close() override {
      tarnxml::Status status = _file->Close();
      return _refuse == kClose ? tarnxml::Status::Error(E_FAIL, "input/output error") : status;
    }

   private:
    std::unique_ptr<tarnxml::WritableFile> _file;
    Step _refuse;
    int _appends = 0;
  };
};

TEST_F(XmlWriteFailureTest, ASystemRefusalAtEachStepLeavesTheEarlierDocument) {
  for (RefusingEnv::Step step :
       {RefusingEnv::kCreate, RefusingEnv::kAppend, RefusingEnv::kSync, RefusingEnv::kClose, RefusingEnv::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    RefusingEnv env(tarnxml::CurrentEnv());
    env.refuse = step;
    HRESULT hr;
    {
      tarnxml::ScopedEnv scoped(&env);
      hr = Write(_root, Target().generic_string());
    }
    EXPECT_TRUE(FAILED(hr));
    std::string messages = AllMessages();
    EXPECT_NE(std::string::npos, messages.find(Target().generic_string())) << messages;
    ExpectUntouched();
  }
}

TEST_F(XmlWriteFailureTest, AReadOnlyFolderLeavesTheEarlierDocument) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX only: a folder's mode bits; Windows folders have no such permission here";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop root";
#endif
  fs::permissions(_folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(FAILED(Write(_root, Target().generic_string())));
  EXPECT_NE(std::string::npos, AllMessages().find(Target().generic_string()));
  fs::permissions(_folder, fs::perms::owner_all);
  ExpectUntouched();
}

// Once the document is in place, a folder that cannot be synced is only
// worth a warning: the file is complete under its name.
TEST_F(XmlWriteFailureTest, AnUnsyncedFolderStillCountsAsWritten) {
  tarnxml::FaultEnv faults(tarnxml::CurrentEnv());
  faults.FailCallAt(tarnxml::Call::kDirSync, 1);
  HRESULT hr;
  {
    tarnxml::ScopedEnv scoped(&faults);
    hr = Write(_root, Target().generic_string());
  }
  EXPECT_TRUE(faults.fired());
  EXPECT_EQ(S_OK, hr);
  bool warned = false;
  for (const tarnxml::Message& message : tarnxml::TakeMessages())
    warned = warned || (message.severity == tarnxml::Severity::Warning &&
                        tarnxml::MessageLine(message).find("synced") != std::string::npos);
  EXPECT_TRUE(warned);
  pugi::xml_document parsed;
  EXPECT_TRUE(parsed.load_file(Target().c_str()));
  EXPECT_EQ(3000, std::distance(parsed.child("TARNXML").children().begin(), parsed.child("TARNXML").children().end()));
}

// The written document gets the mode of a new file under the umask, not the
// mode of the file it replaces.
TEST_F(XmlWriteFailureTest, TheDocumentGetsTheModeOfANewFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX only: mode bits and the umask";
#else
  fs::permissions(Target(), fs::perms::owner_read | fs::perms::owner_write);
  mode_t previous = ::umask(022);
  HRESULT hr = Write(_root, Target().generic_string());
  ::umask(previous);
  ASSERT_EQ(S_OK, hr);
  struct stat st;
  ASSERT_EQ(0, ::stat(Target().c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
#endif
}

// Every operation of the service can be made to fail, and then gives nothing.
TEST(XmlServiceFaultTest, EachOperationFailsCleanlyWhenTheSystemRefuses) {
  tarnxml::FaultEnv faults(tarnxml::CurrentEnv());
  tarnxml::ScopedEnv scoped(&faults);
  for (tarnxml::Call call :
       {tarnxml::Call::kXmlCreateBuilder, tarnxml::Call::kXmlCreateDocument, tarnxml::Call::kXmlCreateElement,
        tarnxml::Call::kXmlCreateTextNode, tarnxml::Call::kXmlSetNodeValue, tarnxml::Call::kXmlSetAttribute,
        tarnxml::Call::kXmlAppendChild}) {
    SCOPED_TRACE(tarnxml::CallName(call));
    faults.Reset();
    faults.FailCallAt(call, 1);
    MORIXMLDOMDocumentBuilder_var builder;
    HRESULT create = CreateMORIXMLDOMDocumentBuilder(builder, CLSID_XML4C5_DOM);
    if (call == tarnxml::Call::kXmlCreateBuilder) {
      EXPECT_TRUE(FAILED(create));
      EXPECT_FALSE(builder);
      EXPECT_TRUE(faults.fired());
      continue;
    }
    ASSERT_EQ(S_OK, create);
    MORIDOMDocument_var document;
    HRESULT hr = builder->createDocument(document);
    MORIDOMElement_var element;
    MORIDOMText_var text;
    if (SUCCEEDED(hr)) hr = document->createElement("E", element);
    if (SUCCEEDED(hr)) hr = document->createTextNode("", text);
    if (SUCCEEDED(hr)) hr = text->setNodeValue("v");
    if (SUCCEEDED(hr)) hr = element->setAttribute("a", "v");
    if (SUCCEEDED(hr)) hr = element->appendChild(text);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(call, faults.firedCall());
    if (call == tarnxml::Call::kXmlCreateDocument) {
      EXPECT_FALSE(document);
    }
    if (call == tarnxml::Call::kXmlCreateElement) {
      EXPECT_FALSE(element);
    }
    if (call == tarnxml::Call::kXmlCreateTextNode) {
      EXPECT_FALSE(text);
    }
  }
  tarnxml::TakeMessages();
}

TEST(XmlServiceFactoryTest, KnowsOnlyItsOwnClassId) {
  static const MORCLSID other = {"CLSID_Other_DOM"};
  MORIXMLDOMDocumentBuilder_var builder;
  EXPECT_EQ(E_INVALIDARG, CreateMORIXMLDOMDocumentBuilder(builder, other));
  EXPECT_FALSE(builder);
  EXPECT_NE(std::string::npos, AllMessages().find("CLSID_Other_DOM"));
}

}  // namespace
