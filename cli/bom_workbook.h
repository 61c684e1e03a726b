// The bill of materials as a spreadsheet workbook (.xlsx).
#ifndef TARNXML_CLI_BOM_WORKBOOK_H
#define TARNXML_CLI_BOM_WORKBOOK_H

#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"

// A sheet name Excel accepts for `name`: at most 31 characters, none of
// []:*?/\, not empty, not framed by apostrophes, and not one of `taken`
// (compared without regard to ASCII letter case); a repeated name gets " (2)",
// " (3)", ... Adds the result to `taken`.
std::string SheetName(const std::string& name, std::vector<std::string>& taken);

// Writes the workbook to `path` (as it stands: the caller puts it in place):
// one sheet per product that no instance places, with its rows as `bom`
// lists them, then a sheet "flat" with the rows of `bom --flat`. The columns
// are those of `bom --csv`; level and quantity are numbers; the header row
// is frozen and filtered; each column is as wide as its longest text. False,
// with `error` set to one line, when the workbook cannot be written or a
// sheet would hold more rows than a sheet can.
bool WriteBomWorkbook(const tarnxml::ExchangeDocument& document, const std::string& path, std::string& error);

#endif
