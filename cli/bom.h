// The `bom` view of a written exchange document: per product, what its
// instances place and how often.
#ifndef TARNXML_CLI_BOM_H
#define TARNXML_CLI_BOM_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/exchange_document.h"

struct BomRow {
  size_t level = 0;  // 0 for a product at the top
  size_t node = 0;   // the reference node (the first copy of it)
  uint64_t quantity = 0;
};

// The rows of the bill of materials. Each product that no instance places
// comes with level 0 and quantity 1, followed by its rows. Not `flat`: what
// each product's instances place, one level deeper each time, the quantity
// counting the instances of that product that place it (references are the
// same when their global identifier is); sub-products are followed by their
// own rows. `flat`: every part and sub-product below the product once, at
// level 1, with its total count in the whole product.
std::vector<BomRow> BillOfMaterials(const tarnxml::ExchangeDocument& document, bool flat);

// The rows as an aligned table with a header line, as comma-separated values
// (RFC 4180: header line, CRLF line ends, quoted where needed) or as JSON.
std::string RenderBomTable(const tarnxml::ExchangeDocument& document, const std::vector<BomRow>& rows);
std::string RenderBomCsv(const tarnxml::ExchangeDocument& document, const std::vector<BomRow>& rows);
std::string RenderBomJson(const tarnxml::ExchangeDocument& document, const std::vector<BomRow>& rows,
                          const std::string& path, bool flat);

#endif
