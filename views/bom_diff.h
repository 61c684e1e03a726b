// What a revision changes in the bill of materials of a read exchange
// document (see tarnxml::DiffBillsOfMaterials).
#ifndef TARNXML_VIEWS_BOM_DIFF_H
#define TARNXML_VIEWS_BOM_DIFF_H

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// Fills `result` (see DiffBillsOfMaterials). Fails when a flat total of one of
// the documents passes 2^64 - 1, with that document in `refused`.
ViewStatus DiffBills(const ExchangeData& before, const ExchangeData& after, bool flat, BomDiff& result,
                     const ExchangeData** refused);

}  // namespace tarnxml

#endif
