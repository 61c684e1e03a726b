// The `diff --bom` view: what a revision changes in the bill of materials,
// drawn from the library's list of changes.
#ifndef TARNXML_CLI_BOM_DIFF_H
#define TARNXML_CLI_BOM_DIFF_H

#include <string>

#include "tarnxml/ExchangeDocument.h"

// The change without its sign: "Housing: Bolt 4 -> 6", "Housing: Washer 2",
// "CityBike: Frame 1 -> AlloyFrame 1 (renamed)", "B: X 0 -> 1 (moved from A)".
std::string BomChangeText(const tarnxml::BomChange& change);
// One line per change ("+ " added, "- " removed, changed as it is), then a
// count line; nothing when the bills are the same.
std::string RenderBomDiff(const tarnxml::BomDiff& result);
std::string RenderBomDiffJson(const tarnxml::BomDiff& result, const std::string& oldPath, const std::string& newPath);

#endif
