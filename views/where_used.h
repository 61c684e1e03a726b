// Where a part or product is used: for every top product that places it,
// every path of instances down to each placement, and the total count.
#ifndef TARNXML_VIEWS_WHERE_USED_H
#define TARNXML_VIEWS_WHERE_USED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exchange_document.h"

namespace tarnxml {

// One top product that places the thing, with each path to it: the
// instances from the top product down, the last one placing the thing.
struct WhereUsedTop {
  size_t product = 0;  // the product node at the top
  // Placements in the whole product, as `bom --flat` counts them (one per
  // path). Counted even where `paths` stops at the limit.
  uint64_t total = 0;
  std::vector<std::vector<size_t>> paths;  // instance nodes, top first
};

// One thing that answers to the name asked for: the copies of a reference
// placed twice are one thing (their global identifier).
struct WhereUsedMatch {
  size_t node = 0;                 // its first node in the document
  std::vector<WhereUsedTop> tops;  // in the document's order; empty when no product places it
};

struct WhereUsedResult {
  std::vector<WhereUsedMatch> matches;
  // No match: up to three names of the document nearest to the one asked
  // for, nearest first.
  std::vector<std::string> nearest;
  // Paths left out at the limit, over all matches.
  uint64_t pathsLeftOut = 0;
};

// Finds every part and product whose name, ID, global identifier or file
// name is `what` and where it is used. At most `pathLimit` paths are listed
// per top product (0: no limit); the totals always count them all. The walk
// only enters what leads to the thing, so its work follows the answer, and
// it keeps no recursion (any depth).
WhereUsedResult WhereUsed(const ExchangeDocument& document, std::string_view what, size_t pathLimit = 0);

}  // namespace tarnxml

#endif
