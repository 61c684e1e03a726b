// Reader of written exchange documents ("TARNXML.xml"): the nodes and "File"
// entries of a document, as plain values, with the ties between them
// ("Owned", "Instancing", "FileRef") resolved and checked.
//
// It is the way back from the file to the structure, for the program's
// `tree` view and its build summary. It reads every document the builder
// writes and refuses, with a message naming the element, its "id" and its
// line, anything it could only draw wrongly: malformed XML, another root
// element, an element it does not know, a node without "id", an "id" given
// twice, an identifier that names nothing or names the wrong kind of node, and
// instances that lead back to where they started.
#ifndef TARNXML_PLATFORM_MOREXCHANGEDOCUMENT_H
#define TARNXML_PLATFORM_MOREXCHANGEDOCUMENT_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "tarnxml/MORTypes.h"

namespace tarnxml {

// What a node element stands for, by its element name.
enum class ExchangeNodeKind {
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
enum class ExchangeContainer { kProductStructure, kMultiStructure };

// Index of a node or a file in the document's lists; kNone for no tie.
constexpr size_t kExchangeNone = static_cast<size_t>(-1);

struct ExchangeNode {
  ExchangeNodeKind kind = ExchangeNodeKind::kProduct;
  ExchangeContainer container = ExchangeContainer::kProductStructure;
  std::string id;          // attribute "id"
  std::string name;        // text of the "Name" child (empty when absent)
  std::string owned;       // text of "Owned", empty when absent
  std::string instancing;  // text of "Instancing", empty when absent
  std::string fileRef;     // text of "FileRef", empty when absent
  int line = 0;            // line of the element in the file, 0 when unknown

  // The ties, resolved: indexes into ExchangeDocument::nodes / files.
  size_t ownedIndex = kExchangeNone;
  size_t instancingIndex = kExchangeNone;
  size_t fileIndex = kExchangeNone;
  // Nodes whose "Owned" names this node, in document order: a product's
  // instances and a part's representation.
  std::vector<size_t> ownedNodes;
  // Number of instances whose "Instancing" names this node.
  size_t instancedBy = 0;
};

struct ExchangeFile {
  std::string id;        // attribute "id"
  std::string name;      // "Name"
  std::string location;  // "Location"
  std::string format;    // "Format"
  int line = 0;
};

struct ExchangeDocument {
  // Node elements of "ProductStructure", then those of "MultiStructure", each
  // container in document order.
  std::vector<ExchangeNode> nodes;
  // "File" elements in document order.
  std::vector<ExchangeFile> files;

  // A "Product" node is a part when it owns a representation.
  bool IsPart(const ExchangeNode& node) const;
  // The representation a part owns, or kExchangeNone.
  size_t RepresentationOf(const ExchangeNode& node) const;
  // The file that describes a node's document: its own "FileRef", or for a
  // part the "FileRef" of its representation. Null when there is none.
  const ExchangeFile* FileOf(const ExchangeNode& node) const;
};

// Parses the text of an exchange document. `source` names it in messages
// (usually its path). On failure the message names `source`, the line, and
// the element or identifier at fault, and `document` is left empty.
Status ParseExchangeDocument(const std::string& text, const std::string& source, ExchangeDocument& document);

// Reads the exchange document at `path` (through the current Env) and
// parses it as above. A path that names a folder reads "TARNXML.xml" in it.
Status ReadExchangeDocument(const MORUnicodeString& path, ExchangeDocument& document, std::string* readPath = nullptr);

}  // namespace tarnxml

#endif
