// Reader of written exchange documents ("TARNXML.xml"): the nodes and "File"
// entries of a document, as compact values, with the ties between them
// ("Owned", "Instancing", "FileRef") resolved and checked.
//
// It is the way back from the file to the structure, under the library's
// public views (tarnxml/ExchangeDocument.h): the tree, the counts, the bill
// of materials and the diff. The file is read in
// one streaming pass (expat), never held whole: a document of a million nodes
// fits in a fraction of its own size. Every text of the document is kept
// once, however often it occurs (ids, names, identifiers, item values), and
// nodes and files refer to their texts by number.
//
// It reads every document the builder writes and refuses, with a message
// naming the element, its "id" and its line, anything it could only show
// wrongly: malformed XML, another root element, no "ProductStructure", an
// element it does not know, a node without "id", an "id" given twice, an
// identifier that names nothing or names the wrong kind of node, and
// instances that lead back to where they started.
#ifndef TARNXML_VIEWS_EXCHANGE_READER_H
#define TARNXML_VIEWS_EXCHANGE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_index.h"
#include "tarnxml/MORTypes.h"
#include "views/view_status.h"

namespace tarnxml {

// What a node element stands for, by its element name.
enum class ExchangeNodeKind : unsigned char {
  kProduct,                 // "Product": a product or a part reference
  kDrawing,                 // "Drawing"
  kProcess,                 // "ManufacturingContext"
  kRepresentation,          // "Rep3DAggr": the shape of a part
  kInstance,                // "ProductInst"
  kDefinitionDocument,      // "DefinitionForCADDoc"
  kClassificationDocument,  // "ClassificationForCADDoc"
  kDocument,                // "Document"
};

// Element name of a kind ("Product", "ProductInst", ...).
const char* ExchangeNodeTag(ExchangeNodeKind kind);

// Where a node element stands.
enum class ExchangeContainer : unsigned char { kProductStructure, kMultiStructure };

// Index of a node or a file in the document's lists; kExchangeNone for no tie.
using ExchangeIndex = uint32_t;
constexpr ExchangeIndex kExchangeNone = static_cast<ExchangeIndex>(-1);

// Number of a text of the document (see ExchangeData::Text); 0 is the
// empty text.
using ExchangeText = uint32_t;

// One item of a node, kept only when the reader is asked for items (diff):
// a child element with its text ("Description"), or an attribute with its
// value, named with a leading "@" ("@VemraV5ComponentName").
struct ExchangeItem {
  ExchangeText name = 0;
  ExchangeText value = 0;
};

struct ExchangeNode {
  ExchangeNodeKind kind = ExchangeNodeKind::kProduct;
  ExchangeContainer container = ExchangeContainer::kProductStructure;
  uint32_t line = 0;          // line of the element in the file, 0 when unknown
  ExchangeText id = 0;        // attribute "id"
  ExchangeText name = 0;      // text of the "Name" child
  ExchangeText idItem = 0;    // text of the "ID" child
  ExchangeText uniqueId = 0;  // "External" of the "UniqueID" child

  // The ties, resolved: indexes into ExchangeData::nodes / files.
  ExchangeIndex ownedIndex = kExchangeNone;
  ExchangeIndex instancingIndex = kExchangeNone;
  ExchangeIndex fileIndex = kExchangeNone;
  // The representation a part owns.
  ExchangeIndex representationIndex = kExchangeNone;
  // Nodes whose "Owned" names this node, in document order, as a list:
  // firstOwned here, then nextOwned of each of them. A product's instances
  // and a part's representation.
  ExchangeIndex firstOwned = kExchangeNone;
  ExchangeIndex nextOwned = kExchangeNone;
  // Number of instances whose "Instancing" names this node.
  uint32_t instancedBy = 0;
  // The node's items: ExchangeData::items[firstItem, firstItem + itemCount).
  uint32_t firstItem = 0;
  uint32_t itemCount = 0;
};

struct ExchangeFile {
  ExchangeText id = 0;        // attribute "id"
  ExchangeText name = 0;      // "Name"
  ExchangeText location = 0;  // "Location"
  ExchangeText format = 0;    // "Format"
  uint32_t line = 0;
};

// The texts of a document, each kept once.
class ExchangeTexts {
 public:
  ExchangeTexts();
  // The number of `text`, adding it when it is new. Returns false when the
  // texts would outgrow the 32-bit numbering.
  bool Intern(std::string_view text, ExchangeText& number);
  std::string_view Get(ExchangeText number) const {
    return std::string_view(_bytes.data() + _starts[number], _starts[number + 1] - _starts[number]);
  }
  size_t Count() const { return _starts.size() - 1; }
  // Room, in address space, for `count` texts of `bytes` bytes in all, so
  // that the texts never grow by copying; may throw std::bad_alloc.
  void Reserve(size_t count, size_t bytes) {
    _bytes.reserve(bytes);
    _starts.reserve(count + 2);
  }
  // Drops the look-up table once no text is added any more.
  void Seal();

 private:
  std::string _bytes;
  std::vector<uint32_t> _starts;  // text n is _bytes[_starts[n], _starts[n + 1])
  TextIndex _index;               // the texts' numbers by their text
};

struct ExchangeData {
  // Node elements of "ProductStructure" and "MultiStructure", in document order.
  std::vector<ExchangeNode> nodes;
  // "File" elements in document order.
  std::vector<ExchangeFile> files;
  // The items of the nodes (empty unless asked for).
  std::vector<ExchangeItem> items;
  // The attributes of "ProductStructure" and of "MultiStructure" (the
  // document's global update modes), each named with a leading "@".
  std::vector<ExchangeItem> productStructureAttributes;
  std::vector<ExchangeItem> multiStructureAttributes;
  ExchangeTexts texts;

  std::string_view Text(ExchangeText number) const { return texts.Get(number); }
  std::string Str(ExchangeText number) const { return std::string(texts.Get(number)); }

  // A "Product" node is a part when it owns a representation.
  bool IsPart(const ExchangeNode& node) const {
    return node.kind == ExchangeNodeKind::kProduct && node.representationIndex != kExchangeNone;
  }
  // The representation a part owns, or kExchangeNone.
  size_t RepresentationOf(const ExchangeNode& node) const {
    return node.representationIndex == kExchangeNone ? kExchangeNone : node.representationIndex;
  }
  // What makes two reference nodes the same thing: their global identifier,
  // or the node itself when it has none. A reference placed twice is written
  // twice, with the same identifier.
  uint64_t ReferenceKey(size_t node) const {
    const ExchangeNode& n = nodes[node];
    return n.uniqueId != 0 ? (uint64_t{1} << 63) | n.uniqueId : node;
  }
  // The nodes `node` owns, in document order.
  std::vector<size_t> OwnedNodes(const ExchangeNode& node) const;
  // The file that describes a node's document: its own "FileRef", or for a
  // part the "FileRef" of its representation. Null when there is none.
  const ExchangeFile* FileOf(const ExchangeNode& node) const;
};

struct ExchangeReadOptions {
  // Keep every item of every node (what `diff` compares).
  bool items = false;
};

// Parses the text of an exchange document. `source` names it in messages
// (usually its path). On failure the status is about `source`, at the line
// where the fault was found, and names the element or identifier at fault;
// `document` is left empty.
ViewStatus ParseExchangeDocument(const std::string& text, const std::string& source, ExchangeData& document,
                                 const ExchangeReadOptions& options = ExchangeReadOptions());

// Reads the exchange document at `path` in one streaming pass and checks it
// as above. A path that names a folder reads "TARNXML.xml" in it. A
// failure is about the file it found at fault.
ViewStatus ReadExchangeDocument(const MORUnicodeString& path, ExchangeData& document, std::string* readPath = nullptr,
                                const ExchangeReadOptions& options = ExchangeReadOptions());

}  // namespace tarnxml

#endif
