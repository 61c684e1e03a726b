// The product structure of a written exchange document as a Graphviz graph.
#ifndef TARNXML_CLI_GRAPH_H
#define TARNXML_CLI_GRAPH_H

#include <ostream>
#include <string>

#include "tarnxml/ExchangeDocument.h"

// A directed graph in DOT text: each product or part reference of the
// structure once, one edge from a product to each reference its instances
// place, labelled with how many instances place it; products drawn rounded.
// Drawings, processes and plain documents are left out. `title` labels the
// graph.
void WriteTreeDot(const tarnxml::ProductStructure& structure, const std::string& title, std::ostream& stream);

// `text` as a DOT label string, quotes included, that Graphviz draws as
// `text` stands: quotes and backslashes escaped, `&` written as an entity,
// control characters written as tree writes them.
std::string DotQuoted(const std::string& text);

#endif
