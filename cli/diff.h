// The `diff` view: the difference the library finds between two written
// exchange documents, as lines or as JSON.
#ifndef TARNXML_CLI_DIFF_H
#define TARNXML_CLI_DIFF_H

#include <string>

#include "tarnxml/ExchangeDocument.h"

// One line per difference and a closing count line; nothing when they are the same.
std::string RenderDiff(const tarnxml::DocumentDiff& result);
std::string RenderDiffJson(const tarnxml::DocumentDiff& result, const std::string& oldPath, const std::string& newPath);

#endif
