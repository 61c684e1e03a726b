// What a new revision changes in the bill of materials: per product, each
// child whose quantity changed, that was added or removed; or, flat, the
// totals per top product. References are matched across the two documents
// by their global identifier, as the import matches them, so a renamed part
// is the same part and an instance that moved is one change.
#ifndef TARNXML_VIEWS_BOM_DIFF_H
#define TARNXML_VIEWS_BOM_DIFF_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/exchange_document.h"

namespace tarnxml {

struct BomChange {
  enum class Kind { kAdded, kRemoved, kChanged };
  Kind kind = Kind::kChanged;
  // The product whose row it is (as NEW names it; as OLD does when it is
  // gone), and its global identifier (empty when it has none).
  std::string product;
  std::string productUniqueId;
  // The child as NEW names it (OLD, when removed) and as OLD named it.
  std::string child;
  std::string oldChild;
  std::string childUniqueId;
  std::string childKind;  // "part", "product"
  uint64_t before = 0;    // quantity in OLD, 0 when added
  uint64_t after = 0;     // quantity in NEW, 0 when removed
  // Instances of the child that moved to this product from another one
  // (movedFrom) or from this product to another (movedTo): product names.
  std::vector<std::string> movedFrom;
  std::vector<std::string> movedTo;

  bool Renamed() const { return kind == Kind::kChanged && child != oldChild; }
};

struct BomDiffResult {
  bool flat = false;
  // Products in NEW's order (those only OLD has after them), each product's
  // children in NEW's order, then those only OLD has.
  std::vector<BomChange> changes;

  bool Same() const { return changes.empty(); }
};

// Not `flat`: every product's own rows (what its instances place, with how
// many). `flat`: each top product's totals, quantities multiplied down.
BomDiffResult DiffBillsOfMaterials(const ExchangeDocument& before, const ExchangeDocument& after, bool flat);

}  // namespace tarnxml

#endif
