// What a revision changes in the bill of materials of a read exchange
// document (see tarnxml::DiffBillsOfMaterials).
#ifndef TARNXML_VIEWS_BOM_DIFF_H
#define TARNXML_VIEWS_BOM_DIFF_H

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

BomDiff DiffBills(const ExchangeData& before, const ExchangeData& after, bool flat);

}  // namespace tarnxml

#endif
