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

// What a node element stands for, by its element name.
enum class MORExchangeNodeKind {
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
const char* MORExchangeNodeTag(MORExchangeNodeKind kind);

// Where a node element stands.
enum class MORExchangeContainer { kProductStructure, kMultiStructure };

// Index of a node or a file in the document's lists; kNone for no tie.
constexpr size_t kMORExchangeNone = static_cast<size_t>(-1);

struct MORExchangeNode {
  MORExchangeNodeKind kind = MORExchangeNodeKind::kProduct;
  MORExchangeContainer container = MORExchangeContainer::kProductStructure;
  std::string id;          // attribute "id"
  std::string name;        // text of the "Name" child (empty when absent)
  std::string owned;       // text of "Owned", empty when absent
  std::string instancing;  // text of "Instancing", empty when absent
  std::string fileRef;     // text of "FileRef", empty when absent
  int line = 0;            // line of the element in the file, 0 when unknown

  // The ties, resolved: indexes into MORExchangeDocument::nodes / files.
  size_t ownedIndex = kMORExchangeNone;
  size_t instancingIndex = kMORExchangeNone;
  size_t fileIndex = kMORExchangeNone;
  // Nodes whose "Owned" names this node, in document order: a product's
  // instances and a part's representation.
  std::vector<size_t> ownedNodes;
  // Number of instances whose "Instancing" names this node.
  size_t instancedBy = 0;
};

struct MORExchangeFile {
  std::string id;        // attribute "id"
  std::string name;      // "Name"
  std::string location;  // "Location"
  std::string format;    // "Format"
  int line = 0;
};

struct MORExchangeDocument {
  // Node elements of "ProductStructure", then those of "MultiStructure", each
  // container in document order.
  std::vector<MORExchangeNode> nodes;
  // "File" elements in document order.
  std::vector<MORExchangeFile> files;

  // A "Product" node is a part when it owns a representation.
  bool IsPart(const MORExchangeNode& node) const;
  // The representation a part owns, or kMORExchangeNone.
  size_t RepresentationOf(const MORExchangeNode& node) const;
  // The file that describes a node's document: its own "FileRef", or for a
  // part the "FileRef" of its representation. Null when there is none.
  const MORExchangeFile* FileOf(const MORExchangeNode& node) const;
};

// Parses the text of an exchange document. `source` names it in messages
// (usually its path). On failure the message names `source`, the line, and
// the element or identifier at fault, and `document` is left empty.
MORStatus MORParseExchangeDocument(const std::string& text, const std::string& source, MORExchangeDocument& document);

// Reads the exchange document at `path` (through the current MOREnv) and
// parses it as above. A path that names a folder reads "TARNXML.xml" in it.
MORStatus MORReadExchangeDocument(const MORUnicodeString& path, MORExchangeDocument& document,
                                  std::string* readPath = nullptr);

#endif
