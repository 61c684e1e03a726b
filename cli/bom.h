// The `bom` view: the library's bill of materials of a written exchange
// document as a table, as comma-separated values or as JSON, written as the
// rows come so that a bill of any size is never held as text.
#ifndef TARNXML_CLI_BOM_H
#define TARNXML_CLI_BOM_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"

// The rows of a bill of materials, handed to the given function one by one;
// false when they could not all be given (the reasons are the source's).
// The table asks for them twice: once for the widths of its columns.
using BomRowVisitor = std::function<bool(const tarnxml::BomRow&)>;
using BomRowSource = std::function<bool(const BomRowVisitor&)>;

// The rows of `document`'s bill of materials, with the reasons of a failure
// appended to `messages`.
BomRowSource BomRowsOf(const tarnxml::ExchangeDocument& document, bool flat, std::vector<tarnxml::Message>* messages);
// The rows of a list.
BomRowSource BomRowsOf(const std::vector<tarnxml::BomRow>& rows);

// An aligned table with a header line; the columns line up by display width
// (a wide character takes two columns). Comma-separated values (RFC 4180:
// header line, CRLF line ends, quoted where needed). One JSON document,
// {"version", "document", "flat", "instances", "rows": [...]}, `instances`
// the document's number of instance nodes. Each returns false, having
// written what it had, when the rows could not all be had.
bool WriteBomTable(const BomRowSource& rows, std::ostream& stream);
bool WriteBomCsv(const BomRowSource& rows, std::ostream& stream);
bool WriteBomJson(const BomRowSource& rows, const std::string& path, bool flat, int64_t instances,
                  std::ostream& stream);

// The same as text, for a list of rows.
std::string RenderBomTable(const std::vector<tarnxml::BomRow>& rows);
std::string RenderBomCsv(const std::vector<tarnxml::BomRow>& rows);

#endif
