// The bill of materials of a read exchange document: per product, what its
// instances place and how often.
#ifndef TARNXML_VIEWS_BOM_H
#define TARNXML_VIEWS_BOM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// A row as the walks find it: the reference node (the first copy of it), in
// a few bytes, so that a bill of materials of any size is held compactly
// and turned into its public rows one at a time.
struct BomLine {
  uint64_t level = 0;
  size_t node = 0;
  uint64_t quantity = 0;
};

// The rows, as ExchangeDocument::BillOfMaterials describes them. A flat total
// is summed over the structure, each product once however many paths lead to
// it, so that the work stays linear in the document; a total past 2^64 - 1
// fails the whole, naming the product and what it places too often.
ViewStatus BillOfMaterialsLines(const ExchangeData& document, bool flat, std::vector<BomLine>& rows);

// The public row of a line.
BomRow RowOf(const ExchangeData& document, const BomLine& line);

}  // namespace tarnxml

#endif
