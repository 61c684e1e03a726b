// The `tree` view of a written exchange document, drawn from the entries the
// library hands back, and the counts that both `tree` and the build summary
// print.
#ifndef TARNXML_CLI_TREE_H
#define TARNXML_CLI_TREE_H

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_output.h"
#include "tarnxml/DocumentCounts.h"
#include "tarnxml/ExchangeDocument.h"

// Names come from the document and may hold anything XML can: control
// characters (C1 ones too) and bytes of no character are written as escapes
// ("\n", "\x01", "\u0085", "\xff"; tarnxml::Escaped) so that they cannot
// break a line or command a terminal; the empty text is written "".
std::string Printable(std::string_view text);

// "1 product, 2 parts, 3 instances, 0 drawings, 0 processes, 1 document, 4 files";
// where copies of one thing are counted apart, the placements and the
// things: "17 part placements of 11 parts".
std::string FormatCounts(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct);

// The counts as JSON, by the library's keys, with the distinct ones under
// "distinct"; every count null when `known` is false.
JsonValue CountsJson(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct, bool known);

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
// WriteTree writes the same to a stream as it goes; it returns false when
// the library could not hand over the whole tree (the reason in `messages`),
// where RenderTree gives the empty text.
std::string RenderTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs glyphs);
bool WriteTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs glyphs,
               std::ostream& stream, std::vector<tarnxml::Message>* messages);

// The same structure as one JSON document (see the README for its shape):
// the counts, and one entry per line of the tree, in its order, with its level.
bool WriteTreeJson(const tarnxml::ExchangeDocument& document, const std::string& path, std::ostream& stream,
                   std::vector<tarnxml::Message>* messages);

#endif
