// A change of the bill of materials as a list to hand on: one row per
// change, as comma-separated values or a spreadsheet workbook, so that a
// change order can be made from it in a spreadsheet.
#ifndef TARNXML_CLI_CHANGE_LIST_H
#define TARNXML_CLI_CHANGE_LIST_H

#include <string>

#include "tarnxml/ExchangeDocument.h"

// The columns of every row, in order.
extern const char* const kChangeListColumns[];
constexpr int kChangeListColumnCount = 9;

// "product,part,part kind,old quantity,new quantity,change,renamed from,moved
// from,moved to" and a row per change, CRLF line ends, fields quoted where
// they must be. A part renamed gives its old name under "renamed from"
// (empty otherwise); the products instances moved from or to are joined
// with "; ".
std::string RenderChangeListCsv(const tarnxml::BomDiff& diff);

// Writes the same rows to the workbook at `path` (as it stands: the caller
// puts it in place), one sheet "changes", quantities as numbers, the header
// frozen and filtered, and a sheet "documents" naming the two documents
// compared. False, with `error` set to one line, when it cannot be written
// or would hold more rows than a sheet can.
bool WriteChangeListWorkbook(const tarnxml::BomDiff& diff, const std::string& oldPath, const std::string& newPath,
                             const std::string& path, std::string& error);

#endif
