// The tree and the counts of a read exchange document.
#ifndef TARNXML_VIEWS_TREE_H
#define TARNXML_VIEWS_TREE_H

#include <functional>

#include "tarnxml/DocumentCounts.h"
#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// "product", "part", "drawing", "process", "definition document", ...
const char* KindWord(const ExchangeData& document, const ExchangeNode& node);

DocumentCounts CountNodes(const ExchangeData& document);
// The products, parts, drawings and processes once per global identifier
// (a node without one counts by itself).
DistinctCounts CountDistinct(const ExchangeData& document);

// Hands each entry of the tree to `visit` in order (see ExchangeDocument::VisitTree);
// false when `visit` stopped it.
bool VisitTreeEntries(const ExchangeData& document, const std::function<bool(const TreeEntry&)>& visit);

}  // namespace tarnxml

#endif
