// The `tree` view of a written exchange document, and the counts that both
// `tree` and the build summary print.
#ifndef TARNXML_CLI_TREE_H
#define TARNXML_CLI_TREE_H

#include <cstddef>
#include <string>

#include "cli/exchange_document.h"

// How many of each kind a document holds. A "Product" node that owns a
// representation counts as a part, any other as a product.
struct TreeCounts {
  size_t products = 0;
  size_t parts = 0;
  size_t instances = 0;
  size_t drawings = 0;
  size_t processes = 0;
  size_t documents = 0;  // definition, classification and other documents
  size_t files = 0;      // "File" entries
};

TreeCounts CountNodes(const tarnxml::ExchangeDocument& document);

// "1 product, 2 parts, 3 instances, 0 drawings, 0 processes, 1 document, 4 files"
std::string FormatCounts(const TreeCounts& counts);

// "1 warning", "2 warnings"
std::string CountOf(size_t count, const char* singular, const char* plural);

enum class TreeGlyphs {
  kAscii,    // |-- `-- |
  kUnicode,  // box-drawing characters
};

// The structure as an indented tree under the line `title`: each product or
// part that no instance places, with its instances in order (each instance
// followed by what the reference it places holds), then the drawings and
// processes that no instance places, then the other documents by kind; a
// blank line and the counts close it. Every line ends with "\n".
std::string RenderTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs glyphs);

#endif
