// The product structure of a read exchange document as a graph: each
// reference once, with what its instances place.
#ifndef TARNXML_VIEWS_STRUCTURE_H
#define TARNXML_VIEWS_STRUCTURE_H

#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml {

// As ExchangeDocument::Structure describes it.
ProductStructure StructureOf(const ExchangeData& document);

}  // namespace tarnxml

#endif
