// The program's revision views: where a part is used, what a revision
// changes in the bill of materials, the report page, the workbook and the
// graph, rendered as lines, JSON or files from what the library returns.
#ifndef TARNXML_CLI_REVISION_VIEWS_H
#define TARNXML_CLI_REVISION_VIEWS_H

#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "tarnxml/ExchangeDocument.h"

// The change without its sign: "Housing: Bolt 4 -> 6", "Housing: Washer 2",
// "CityBike: Frame 1 -> AlloyFrame 1 (renamed)", "B: X 0 -> 1 (moved from A)".
std::string BomChangeText(const tarnxml::BomChange& change);
// One line per change ("+ " added, "- " removed, changed as it is), then a
// count line; nothing when the bills are the same.
std::string RenderBomDiff(const tarnxml::BomDiff& result);
std::string RenderBomDiffJson(const tarnxml::BomDiff& result, const std::string& oldPath, const std::string& newPath);

// A heading per match (with its UniqueID when there are several), its paths
// ("CityBike > FrontWheel > Rim.1"), then the total per top product ("2 in
// CityBike"); a blank line between matches.
std::string RenderWhereUsed(const tarnxml::WhereUsedResult& result);
// The JSON of where-used; "ok" is false when nothing answers, and
// "messages" lists the run's messages (that one among them).
std::string RenderWhereUsedJson(const tarnxml::WhereUsedResult& result, const std::string& path,
                                const std::string& what, const std::vector<tarnxml::Message>& messages);

// The commands: tree --dot, bom --xlsx, diff --bom, where-used, report.
// Each returns the exit status and prints its errors on `err`.
int RunTreeDot(const TarnxmlCommand& command, std::ostream& out, std::ostream& err);
int RunBomWorkbook(const TarnxmlCommand& command, std::ostream& out, std::ostream& err);
int RunBomDiff(const TarnxmlCommand& command, std::ostream& out, std::ostream& err);
int RunWhereUsed(const TarnxmlCommand& command, std::ostream& out, std::ostream& err);
int RunReport(const TarnxmlCommand& command, std::ostream& out, std::ostream& err);

#endif
