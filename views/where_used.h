// Where a part or product of a read exchange document is used.
#ifndef TARNXML_VIEWS_WHERE_USED_H
#define TARNXML_VIEWS_WHERE_USED_H

#include <cstdint>
#include <string_view>

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// As ExchangeDocument::WhereUsed describes it.
WhereUsedResult FindWhereUsed(const ExchangeData& document, std::string_view what, uint64_t pathLimit);

}  // namespace tarnxml

#endif
