// What an import of one read exchange document changes against another (see
// tarnxml::Diff).
#ifndef TARNXML_VIEWS_DIFF_H
#define TARNXML_VIEWS_DIFF_H

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// Both documents read with their items. `times`: compare "TimeModified" too.
DocumentDiff DiffDocuments(const ExchangeData& before, const ExchangeData& after, bool times);

}  // namespace tarnxml

#endif
