// The bill of materials of a read exchange document: per product, what its
// instances place and how often.
#ifndef TARNXML_VIEWS_BOM_H
#define TARNXML_VIEWS_BOM_H

#include <vector>

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// The rows, as ExchangeDocument::BillOfMaterials describes them.
std::vector<BomRow> BillOfMaterials(const ExchangeData& document, bool flat);

}  // namespace tarnxml

#endif
