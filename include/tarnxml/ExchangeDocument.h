// A written exchange document ("TARNXML.xml") read back: its counts, its
// product structure as a tree, its bill of materials, and what an import of
// one document changes against another.
//
// ExchangeDocument::Read reads the file in one streaming pass and checks it:
// every tie between its nodes ("Owned", "Instancing", "FileRef") must name a
// node or file of the right kind, and instances must not lead back to where
// they start. A document that could only be shown wrongly is refused. The
// texts of the document are handed back as they are written (UTF-8, any
// character XML can hold).
//
// Nothing throws out of these calls: a failure, running out of memory
// included, comes back as a null document or an empty result with the
// reasons appended to `messages` (when it is not null). A read document does
// not change: any number of threads may call its const members at once.
#ifndef TARNXML_EXCHANGEDOCUMENT_H
#define TARNXML_EXCHANGEDOCUMENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarnxml/DocumentCounts.h"
#include "tarnxml/Messages.h"
#include "tarnxml/export.h"

namespace tarnxml {

// One line of the product structure. The tree lists, in this order, each
// product or part that no instance places (each followed by what its
// instances place, one level deeper, in document order), then the drawings
// and processes that no instance places, then the other documents by kind.
struct TreeEntry {
  uint64_t level = 0;                   // 0 at the top
  std::optional<std::string> instance;  // the name of the instance that places it; none at the top
  std::string name;                     // the reference's "Name"
  std::string kind;                     // "product", "part", "drawing", "process", "definition document", ...
  std::string id;                       // the reference's "ID"
  std::string uniqueId;                 // its "UniqueID", empty when it has none
  std::optional<std::string> file;      // the "Name" of its document's "File"; none when it has no file
  uint32_t line = 0;                    // line of the reference's element in the file
  bool last = false;                    // no entry follows it at its level under the same parent
};

// One row of a bill of materials.
struct BomRow {
  uint64_t level = 0;  // 0 for a product at the top
  std::string name;
  std::string id;    // the reference's "ID"
  std::string kind;  // "product", "part", ...
  uint64_t quantity = 0;
  std::optional<std::string> file;  // the "Name" of its document's "File"; none when it has no file
  std::string uniqueId;             // empty when it has none
};

// A node of a diff, as the document it is taken from holds it.
struct DiffNode {
  std::string kind;  // "part", "instance", ...
  std::string name;
  std::string uniqueId;  // empty when the node has none
  std::string file;      // the location of its document's file, empty when none
  std::string parent;    // an instance's product, empty for other nodes
};

// One item whose value differs.
struct DiffValueChange {
  std::string item;  // "Description", "@VemraV5ComponentName", "file", "places", "representation Name"
  std::optional<std::string> before, after;  // none: the item is not there
};

struct DiffChanged {
  DiffNode node;  // as the newer document has it
  std::vector<DiffValueChange> items;
};

struct DiffMoved {
  DiffNode node;  // as the newer document has it
  std::string oldParent;
};

// A global update mode that differs: every value the document states for it.
struct DiffMode {
  std::string name;           // "updateChildMode", ...
  std::string before, after;  // empty: not set
};

// An instance removed under one product and added under another with the
// same name, placing the same thing: without a uuid its identity followed its
// document, so the import removes it and adds a new one.
struct DiffLooksMoved {
  std::string name;
  std::string places;  // the file of what it places, or its name when that has no file
  std::string from, to;
};

struct DocumentDiff {
  bool ok = true;    // false when the comparison could not be finished (out of memory): nothing below is known
  bool same = true;  // nothing below differs; false when not `ok`
  std::vector<DiffMode> modes;
  std::vector<DiffNode> removed;  // in the older document's order
  std::vector<DiffNode> added;    // in the newer document's order
  std::vector<DiffMoved> moved;
  std::vector<DiffChanged> changed;
  std::vector<std::string> filesAdded, filesRemoved;  // by location
  // Pairs of `removed` and `added` that look like one instance moved; they
  // stay in both lists, as the import sees them, and change nothing of `same`.
  std::vector<DiffLooksMoved> looksMoved;
};

// The product structure as a graph: each product and part once (the copies
// of a reference placed twice are one: their global identifier), and each
// drawing or process an instance places, with what its instances place.
struct StructurePlacement {
  uint64_t reference = 0;  // the reference placed: an index into ProductStructure::references
  std::string instance;    // the name of the instance that places it
};

struct StructureReference {
  std::string name;
  std::string kind;  // "product" or "part"; "drawing" or "process" when an instance places one
  std::string id;
  std::string uniqueId;                        // empty when it has none
  std::optional<std::string> file;             // the "Name" of its document's "File"; none when it has no file
  std::vector<StructurePlacement> placements;  // its instances, in document order
};

struct ProductStructure {
  bool ok = true;                              // false when memory ran out: the lists are empty
  std::vector<StructureReference> references;  // in the order of their first copy in the document
  std::vector<uint64_t> tops;                  // the references that no instance places, in document order
  // The drawings, processes and other documents that no instance places, as
  // the tree lists them after the references (level 0).
  std::vector<TreeEntry> others;
};

// Where a part or product is used: for each product that no instance places
// and that uses it, every path of instances down to a placement.
struct WhereUsedProduct {
  std::string product;   // the top product's name
  std::string uniqueId;  // its global identifier, empty when it has none
  // Placements in the whole product, counted as the flat bill of materials
  // counts them (one per path); counted in full even where `paths` stops.
  uint64_t total = 0;
  // Each path: the top product's name, then the names of the instances down
  // to the one that places the thing.
  std::vector<std::vector<std::string>> paths;
};

struct WhereUsedMatch {
  std::string name;
  std::string id;
  std::string kind;
  std::string uniqueId;
  std::optional<std::string> file;
  std::vector<WhereUsedProduct> usedIn;  // in document order; empty when no product places it
};

struct WhereUsedResult {
  bool ok = true;                       // false when memory ran out: nothing below is known
  std::vector<WhereUsedMatch> matches;  // one per thing that answers (the copies of a reference are one)
  // When nothing answers: up to three names (or file names) of the
  // document's parts and products nearest to the one asked for, nearest first.
  std::vector<std::string> nearest;
  uint64_t pathsLeftOut = 0;  // paths not listed at the limit, over all matches
};

// One row of a bill of materials that differs between two documents.
struct BomChange {
  enum class Kind { kAdded, kRemoved, kChanged };
  Kind kind = Kind::kChanged;
  // The product whose row it is, as the newer document names it (the older,
  // when only that one has it), and its global identifier (empty: none).
  std::string product;
  std::string productUniqueId;
  // The child as the newer document names it (the older, when removed), and
  // as the older one named it: they differ when it was renamed.
  std::string child;
  std::string oldChild;
  std::string childUniqueId;
  std::string childKind;  // "part", "product"
  uint64_t before = 0;    // quantity in the older document, 0 when added
  uint64_t after = 0;     // quantity in the newer document, 0 when removed
  // Names of the products that instances of the child moved here from, or
  // from here to: a move changes the quantities of both products.
  std::vector<std::string> movedFrom;
  std::vector<std::string> movedTo;
};

// The change's key, as the program's JSON output and the Python package
// spell it: "added", "removed", "changed".
inline const char* BomChangeKey(BomChange::Kind kind) {
  switch (kind) {
    case BomChange::Kind::kAdded:
      return "added";
    case BomChange::Kind::kRemoved:
      return "removed";
    case BomChange::Kind::kChanged:
      break;
  }
  return "changed";
}

struct BomDiff {
  bool ok = true;    // false when memory ran out: nothing below is known
  bool same = true;  // no change below; false when not `ok`
  bool flat = false;
  // Products in the newer document's order (those only the older one has
  // after them); each product's children in the newer document's order, then
  // those only the older one has.
  std::vector<BomChange> changes;
};

class ExchangeDocument;

// Whether the exchange document at `path` (or "TARNXML.xml" in the folder
// `path` names) holds an instance node, which a structure build writes and a
// flat one never does. The document is read only up to its first instance
// (in whole when it holds none) and nothing of it is kept, so that asking
// costs far less than reading it. None, with the reasons appended to
// `messages`, when it cannot be read (it does not exist, it is no file, its
// XML is malformed before the first instance).
TARNXML_EXPORT std::optional<bool> HoldsInstances(const std::string& path, std::vector<Message>* messages);

// The design documents of the job folder `folder` changed after its
// document `document` was written, by their modification time in whole
// seconds: what the document may no longer show as it is. Only the folder's
// own design documents, by name, without those an exclusion glob of
// `exclude` leaves out (see MORConverterTARNBuilder::SetExclusions); sorted.
// Empty, with the reasons appended to `messages`, when the folder or the
// document cannot be looked at.
TARNXML_EXPORT std::vector<std::string> DesignDocumentsChangedSince(const std::string& folder,
                                                                    const std::string& document,
                                                                    const std::vector<std::string>& exclude,
                                                                    std::vector<Message>* messages);

// What an import of `after` changes against `before`. Nodes are matched by
// their global identifier ("UniqueID"), the way the import matches them,
// never by the document-local "id"; a reference placed twice is one thing.
// Definition, classification and plain documents get new identifiers at
// every build and are matched by their file's location; a representation is
// part of its part. "TimeModified" is compared only when `compareTimes`.
// Items are compared only between documents read with their items (the
// default of Read). Out of memory, the result is empty, neither `ok` nor
// `same`, with the reason appended to `messages` (when it is not null).
TARNXML_EXPORT DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes,
                                 std::vector<Message>* messages);
// The same without the reasons: kept for programs built against the
// releases before the one above.
TARNXML_EXPORT DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes);

// What `after` changes in the bill of materials of `before`. Not `flat`:
// every product's own rows, what its instances place, with how many. `flat`:
// the totals of each product that no instance places, multiplied down the
// levels. References are matched by their global identifier (by name when
// they have none), as the import matches them: a renamed part is a change,
// and an instance that moved to another product changes the quantities of
// both, never a removal and an addition. Out of memory, or when a `flat`
// total passes 2^64 - 1 (as in BillOfMaterials), the result is empty, neither
// `ok` nor `same`, with a message.
TARNXML_EXPORT BomDiff DiffBillsOfMaterials(const ExchangeDocument& before, const ExchangeDocument& after, bool flat,
                                            std::vector<Message>* messages);

class TARNXML_EXPORT ExchangeDocument {
 public:
  // What Read keeps of the document.
  enum class Contents {
    kAll,        // everything, the items that Diff compares included
    kStructure,  // the nodes and files without their items: less memory, for
                 // the counts, the tree and the bill of materials
  };

  // Reads the document at `path`, or "TARNXML.xml" in the folder `path`
  // names. On success returns the document; on failure returns null and
  // appends the reasons to `messages`, each naming the file, the line and the
  // element or identifier at fault where there is one.
  static std::unique_ptr<ExchangeDocument> Read(const std::string& path, std::vector<Message>* messages);
  static std::unique_ptr<ExchangeDocument> Read(const std::string& path, Contents contents,
                                                std::vector<Message>* messages);

  ~ExchangeDocument();
  ExchangeDocument(const ExchangeDocument&) = delete;
  ExchangeDocument& operator=(const ExchangeDocument&) = delete;

  // The path of the file that was read ("\\" written "/"; for a folder, the
  // document in it).
  const std::string& Path() const;

  // How many nodes of each kind it holds: a "Product" node that owns a
  // representation is a part, any other a product.
  const DocumentCounts& Counts() const;
  // The products, parts, drawings and processes once each: the copies of a
  // reference placed along several paths are one (see DistinctCounts).
  const DistinctCounts& Distinct() const;

  // Hands each entry of the tree to `visit` in order, without holding the
  // whole tree; stops early, returning false, when `visit` returns false.
  // Returns false with a message when memory runs out on the way.
  bool VisitTree(const std::function<bool(const TreeEntry&)>& visit, std::vector<Message>* messages) const;
  // The whole tree at once; empty with a message when memory runs out.
  std::vector<TreeEntry> Tree(std::vector<Message>* messages) const;

  // The rows of the bill of materials. Each product that no instance places
  // comes with level 0 and quantity 1, followed by its rows. Not `flat`: what
  // each product's instances place, one level deeper each time, the quantity
  // counting the instances of that product that place it (references are the
  // same when their global identifier is); sub-products are followed by their
  // own rows. `flat`: every part and sub-product below the product once, at
  // level 1, with its total count in the whole product, summed over the
  // structure (each product once, however many paths lead to it). A total
  // is exact up to 2^64 - 1; a larger one fails the whole with a message
  // naming the product and what it places. Empty with a message when it
  // fails or memory runs out.
  std::vector<BomRow> BillOfMaterials(bool flat, std::vector<Message>* messages) const;
  // The same rows handed to `visit` one at a time, in order, without holding
  // them all as public rows; stops early, returning false, when `visit`
  // returns false. Returns false with a message when it fails as above.
  bool VisitBillOfMaterials(bool flat, const std::function<bool(const BomRow&)>& visit,
                            std::vector<Message>* messages) const;

  // The product structure as a graph (see ProductStructure): what a drawing
  // of the structure or a page that opens it step by step needs, each
  // reference once however often it is placed. Not ok, with a message, when
  // memory runs out.
  ProductStructure Structure(std::vector<Message>* messages) const;

  // Every part and product whose name, ID, global identifier or file name is
  // `what`, and where each is used (see WhereUsedResult). At most
  // `pathLimit` paths are listed per top product (0: no limit); the totals
  // count them all. The walk only enters what leads to the thing, so its
  // work follows the size of the answer. Not ok, with a message, when memory
  // runs out.
  WhereUsedResult WhereUsed(const std::string& what, uint64_t pathLimit, std::vector<Message>* messages) const;

 private:
  class Impl;
  ExchangeDocument() = default;
  // GCC takes no import attribute on a friend declaration and warns that the
  // one of the declaration above is ignored; the calls link all the same.
#if defined(_WIN32) && defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif
  friend DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes,
                           std::vector<Message>* messages);
  friend BomDiff DiffBillsOfMaterials(const ExchangeDocument& before, const ExchangeDocument& after, bool flat,
                                      std::vector<Message>* messages);
#if defined(_WIN32) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

  std::unique_ptr<Impl> _impl;
};

}  // namespace tarnxml

#endif
