// The `diff` view: the difference the library finds between two written
// exchange documents, as lines or as JSON.
#ifndef TARNXML_CLI_DIFF_H
#define TARNXML_CLI_DIFF_H

#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"

// One line of the difference: its first word ("mode", "removed", "added",
// "moved", "changed", "note:") and what follows it.
struct DiffLine {
  std::string word;
  std::string rest;
};

// The lines of the difference, in the order `diff` prints them, without the
// count line; none when the documents are the same.
std::vector<DiffLine> DiffLines(const tarnxml::DocumentDiff& result);

// One line per difference and a closing count line; nothing when they are the same.
std::string RenderDiff(const tarnxml::DocumentDiff& result);
std::string RenderDiffJson(const tarnxml::DocumentDiff& result, const std::string& oldPath, const std::string& newPath);

#endif
