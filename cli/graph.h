// The product structure of a written exchange document as a Graphviz graph.
#ifndef TARNXML_CLI_GRAPH_H
#define TARNXML_CLI_GRAPH_H

#include <ostream>
#include <string>

#include "cli/exchange_document.h"

// A directed graph in DOT text: each product or part reference once (the
// copies of a reference placed twice share their global identifier), one
// edge from a product to each reference its instances place, labelled with
// how many instances place it. Products and parts that no instance places
// stand at the top; drawings, processes and plain documents are left out.
// `title` labels the graph.
void WriteTreeDot(const tarnxml::ExchangeDocument& document, const std::string& title, std::ostream& stream);

// `text` as the inside of a DOT string: quotes and backslashes escaped,
// control characters written as tree writes them.
std::string DotQuoted(const std::string& text);

#endif
