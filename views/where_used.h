// Where a part or product of a read exchange document is used.
#ifndef TARNXML_VIEWS_WHERE_USED_H
#define TARNXML_VIEWS_WHERE_USED_H

#include <cstdint>
#include <string_view>

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// As ExchangeDocument::WhereUsed describes it.
// A total of placements past 2^64 - 1 fails the search
// (not ok) with the reason, naming the thing and the product, in `refusal`.
WhereUsedResult FindWhereUsed(const ExchangeData& document, std::string_view what, uint64_t pathLimit,
                              std::string* refusal);

}  // namespace tarnxml

#endif
