// The document service against pugixml: the same random trees, built through
// the service and with pugixml directly (laid out the way the document writer
// always laid out pugixml's trees), must give the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/xml/MORXMLDOM.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Every kind of character the service accepts in a value: markup, both
// quotes, the end of a character-data section, the three white-space
// controls and their pair, DEL, and non-ASCII of every sequence length.
const std::vector<std::string> kPieces = {
    "a",
    "Z",
    "7",
    " ",
    "  ",
    "&",
    "<",
    ">",
    "\"",
    "'",
    "]]>",
    "&amp;",
    "\r",
    "\n",
    "\t",
    "\r\n",
    "\x7F",
    "\xC3\xA9",
    "\xC2\x85",
    "\xE2\x80\xA8",
    "\xE6\x97\xA5",
    "\xEF\xBF\xBD",
    "\xEE\x80\x80",
    "\xF0\x9F\x9A\xB2",
    "\xF4\x8F\xBF\xBD",
    "<!-- -->",
    "<?pi?>",
    "x=\"1\"",
};
const std::vector<std::string> kNames = {"TARNXML",
                                         "Product",
                                         "Name",
                                         "a.b-c_d",
                                         "xsi:type",
                                         "caf\xC3\xA9",
                                         "_",
                                         "N\xC2\xB7"
                                         "1",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "UniqueID"};

// One random tree, built by both sides in step.
class TwinBuilder {
 public:
  TwinBuilder(unsigned seed, MORIDOMDocument* document) : _random(seed), _document(document) {}

  std::string Value() {
    std::string value;
    int pieces = Pick(4) == 0 ? 0 : 1 + Pick(12);
    for (int i = 0; i < pieces; ++i) value += kPieces[Pick(static_cast<int>(kPieces.size()))];
    return value;
  }
  const std::string& Name() { return kNames[Pick(static_cast<int>(kNames.size()))]; }

  // An element with its attributes and content, `depth` levels at most.
  // The service's element is filled while it is detached or after it was
  // appended, at random, as the builder does both.
  void Element(MORIDOMElement* parent, pugi::xml_node twinParent, int depth, MORIDOMElement_var& made) {
    MORIDOMElement_var element;
    const std::string name = Name();
    ASSERT_EQ(S_OK, _document->createElement(name, element));
    pugi::xml_node twin = twinParent.append_child(name.c_str());
    const bool appendFirst = parent && Pick(2) == 0;
    if (appendFirst) {
      ASSERT_EQ(S_OK, parent->appendChild(element));
    }
    int attributes = Pick(4);
    for (int i = 0; i < attributes; ++i) {
      const std::string attribute = Name();
      const std::string value = Value();
      ASSERT_EQ(S_OK, element->setAttribute(attribute, value));
      pugi::xml_attribute twinAttribute = twin.attribute(attribute.c_str());
      if (!twinAttribute) twinAttribute = twin.append_attribute(attribute.c_str());
      twinAttribute.set_value(value.c_str());
    }
    int children = depth > 0 ? Pick(5) : 0;
    for (int i = 0; i < children; ++i) {
      if (Pick(2) == 0) {
        MORIDOMText_var text;
        const std::string value = Value();
        // As the builder makes it (empty, then set) or given at once.
        if (Pick(2) == 0) {
          ASSERT_EQ(S_OK, _document->createTextNode("", text));
          ASSERT_EQ(S_OK, text->setNodeValue(value));
        } else {
          ASSERT_EQ(S_OK, _document->createTextNode(value, text));
        }
        ASSERT_EQ(S_OK, element->appendChild(text));
        twin.append_child(pugi::node_pcdata).set_value(value.c_str());
      } else {
        MORIDOMElement_var child;
        Element(element, twin, depth - 1, child);
      }
    }
    if (parent && !appendFirst) {
      ASSERT_EQ(S_OK, parent->appendChild(element));
    }
    made = element;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
  std::mt19937 _random;
  MORIDOMDocument* _document;
};

// The document writer's former layout of a pugixml tree: declaration, the
// element indented, UTF-8, and a raw carriage return of text as a reference.
std::string PugixmlBytes(const pugi::xml_node& root, const std::string& indent) {
  struct Collect : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } collect;
  root.print(collect, indent.c_str(), pugi::format_indent, pugi::encoding_utf8);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (char c : collect.text) {
    if (c == '\r') {
      out += "&#13;";
    } else {
      out += c;
    }
  }
  return out;
}

TEST(XmlDifferentialTest, RandomTreesAreWrittenByteForByteAsPugixmlLaysThemOut) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path folder = scratch.path();
  const fs::path target = folder / "TARNXML.xml";
  MORIXMLDOMDocumentBuilder_var builder;
  ASSERT_EQ(S_OK, CreateMORIXMLDOMDocumentBuilder(builder, CLSID_XML4C5_DOM));
  size_t compared = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    MORIDOMDocument_var document;
    ASSERT_EQ(S_OK, builder->createDocument(document));
    pugi::xml_document twin;
    TwinBuilder twins(seed, document);
    MORIDOMElement_var root;
    twins.Element(nullptr, twin, 1 + static_cast<int>(seed % 6), root);
    ASSERT_TRUE(root);
    for (const char* indent : {"2", "0", "4"}) {
      MORListValMORUnicodeString names, values;
      names.Append("MORIndentation");
      values.Append(indent);
      ASSERT_EQ(S_OK, builder->write(root, target.string(), names, values));
      const std::string written = ReadWholeFile(target);
      const std::string expected = PugixmlBytes(twin.document_element(), std::string(std::stoul(indent), ' '));
      ASSERT_EQ(expected, written) << "indentation " << indent;
      compared += written.size();
    }
  }
  EXPECT_GT(compared, 300u * 3 * 100) << "the trees are too small to show much";
  EXPECT_TRUE(tarnxml::TakeMessages().empty());
}

}  // namespace
