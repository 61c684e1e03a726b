// The `bom` view: the library's bill of materials of a written exchange
// document as a table, as comma-separated values or as JSON.
#ifndef TARNXML_CLI_BOM_H
#define TARNXML_CLI_BOM_H

#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"

// The rows as an aligned table with a header line, as comma-separated values
// (RFC 4180: header line, CRLF line ends, quoted where needed) or as JSON.
std::string RenderBomTable(const std::vector<tarnxml::BomRow>& rows);
std::string RenderBomCsv(const std::vector<tarnxml::BomRow>& rows);
std::string RenderBomJson(const std::vector<tarnxml::BomRow>& rows, const std::string& path, bool flat);

#endif
