// Where a part or product of a read exchange document is used.
#ifndef TARNXML_VIEWS_WHERE_USED_H
#define TARNXML_VIEWS_WHERE_USED_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"
#include "views/view_status.h"

namespace tarnxml {

// As ExchangeDocument::WhereUsed describes it.
// A total of placements past 2^64 - 1 fails the search
// (not ok) with the reason, naming the thing and the product, in `refusal`
// (about no file: the document does not know its path).
WhereUsedResult FindWhereUsed(const ExchangeData& document, std::string_view what, uint64_t pathLimit,
                              ViewStatus* refusal);

// The names and file names of the references nearest to `what`, ignoring
// letter case, nearest first and three at most: those it begins or that
// begin it, and those a few edits away (a third of its length, at least two
// and at most 64). Linear in the document: names whose lengths are too far
// apart are never compared, and each comparison works out only the cells
// near its diagonal. `cells`, when given, receives how many cells of edit
// distance were worked out.
std::vector<std::string> NearestNames(const ExchangeData& document, std::string_view what, uint64_t* cells);

}  // namespace tarnxml

#endif
