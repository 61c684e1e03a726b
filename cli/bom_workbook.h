// The bill of materials as a spreadsheet workbook (.xlsx).
#ifndef TARNXML_CLI_BOM_WORKBOOK_H
#define TARNXML_CLI_BOM_WORKBOOK_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnxml/ExchangeDocument.h"

// The names of a workbook's sheets, each one the spreadsheet program accepts
// and none the same as another.
class SheetNames {
 public:
  // "History", which the spreadsheet program keeps for itself, is taken.
  SheetNames();

  // A sheet name for `name`: its characters []:*?/\ and control characters
  // replaced with '_', no apostrophe at either end, "product" when nothing
  // is left, at most 31 UTF-16 code units (as the spreadsheet program counts
  // them) cut between whole characters, and different from every name given
  // before regardless of letter case (ASCII and the common letters with
  // case of Latin, Greek, Cyrillic and Armenian script); a repeated name
  // gets " (2)", " (3)", ... The result is taken from then on.
  std::string Add(const std::string& name);

 private:
  std::unordered_set<std::string> _taken;  // each taken name, case folded
  // The number to try next for a repeated name, by its folded form.
  std::unordered_map<std::string, size_t> _next;
};

// The text of a cell that shows `text` as it stands: invalid UTF-8 replaced
// with U+FFFD, a literal "_xHHHH_" (which the spreadsheet program reads as
// the character HHHH) escaped, and cut between whole characters to what a
// cell holds (32,767 UTF-16 code units); `cut` tells whether it was.
std::string CellText(const std::string& text, bool& cut);

// Writes the workbook to `path` (as it stands: the caller puts it in place):
// one sheet per product that no instance places, with its rows as `bom`
// lists them, then a sheet "flat" with the rows of `bom --flat`. The columns
// are those of `bom --csv`; level and quantity are numbers, except those of
// more than 15 digits, which a number cell does not keep exactly and which
// are written as text; the header row is frozen and filtered; each column is
// as wide as its longest text. Every name and argument is checked before the
// workbook library is called, so that it has nothing to refuse. `warnings`
// receives one line each for the numbers written as text and the texts cut
// to fit a cell. False, with `error` set to one line, when the workbook
// cannot be written or a sheet would hold more rows than a sheet can.
bool WriteBomWorkbook(const tarnxml::ExchangeDocument& document, const std::string& path,
                      std::vector<std::string>& warnings, std::string& error);

#endif
