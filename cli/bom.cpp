#include "cli/bom.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "cli/display_width.h"
#include "cli/json_output.h"
#include "cli/text.h"
#include "cli/tree.h"

namespace {

using tarnxml::BomRow;

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushSize = 1 << 16;

constexpr size_t kColumns = 5;  // those padded; the file ends the line
const char* const kHeader[kColumns] = {"level", "name", "ID", "kind", "quantity"};

// The padded cells of a table row: a sub-row's name is indented two columns
// a level, and every text is written so that it cannot break the line.
struct Cells {
  std::string text[kColumns];
  std::string file;
};

Cells CellsOf(const BomRow& row) {
  Cells cells;
  cells.text[0] = std::to_string(row.level);
  cells.text[1] = Printable(row.name);
  cells.text[2] = Printable(row.id);
  cells.text[3] = row.kind;
  cells.text[4] = std::to_string(row.quantity);
  if (row.file) cells.file = Printable(*row.file);
  return cells;
}

// The display width of cell `column` of `row`, with its indentation.
size_t WidthOf(const Cells& cells, size_t column, uint64_t level) {
  return DisplayWidth(cells.text[column]) + (column == 1 ? static_cast<size_t>(2 * level) : 0);
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void Flush(std::string& out, std::ostream& stream, bool always = false) {
  if (always || out.size() >= kFlushSize) {
    stream << out;
    out.clear();
  }
}

}  // namespace

BomRowSource BomRowsOf(const tarnxml::ExchangeDocument& document, bool flat, std::vector<tarnxml::Message>* messages) {
  return [&document, flat, messages](const BomRowVisitor& visit) {
    return document.VisitBillOfMaterials(flat, visit, messages);
  };
}

BomRowSource BomRowsOf(const std::vector<BomRow>& rows) {
  return [&rows](const BomRowVisitor& visit) {
    for (const BomRow& row : rows)
      if (!visit(row)) return false;
    return true;
  };
}

bool WriteBomTable(const BomRowSource& rows, std::ostream& stream) {
  size_t widths[kColumns];
  for (size_t i = 0; i < kColumns; ++i) widths[i] = DisplayWidth(kHeader[i]);
  const bool measured = rows([&widths](const BomRow& row) {
    const Cells cells = CellsOf(row);
    for (size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], WidthOf(cells, i, row.level));
    return true;
  });
  if (!measured) return false;

  std::string out;
  const auto line = [&](const Cells& cells, uint64_t level) {
    std::string text;
    for (size_t i = 0; i < kColumns; ++i) {
      if (i == 1) text.append(static_cast<size_t>(2 * level), ' ');
      text += cells.text[i];
      text.append(widths[i] - WidthOf(cells, i, level) + 2, ' ');
    }
    text += cells.file;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text;
    out += '\n';
    Flush(out, stream);
    return static_cast<bool>(stream);
  };
  Cells header;
  for (size_t i = 0; i < kColumns; ++i) header.text[i] = kHeader[i];
  header.file = "file";
  line(header, 0);
  const bool whole = rows([&](const BomRow& row) { return line(CellsOf(row), row.level); });
  Flush(out, stream, true);
  return whole || !stream;
}

bool WriteBomCsv(const BomRowSource& rows, std::ostream& stream) {
  // The header goes with the first row or the end, so that a bill that
  // cannot be had writes nothing.
  std::string out;
  const char header[] = "level,name,ID,kind,quantity,file\r\n";
  const bool whole = rows([&](const BomRow& row) {
    if (out.empty()) out = header;
    out += std::to_string(row.level) + "," + CsvField(row.name) + "," + CsvField(row.id) + "," + row.kind + "," +
           std::to_string(row.quantity) + "," + CsvField(row.file ? *row.file : std::string()) + "\r\n";
    Flush(out, stream);
    return static_cast<bool>(stream);
  });
  if (whole && out.empty()) out = header;
  Flush(out, stream, true);
  return whole || !stream;
}

bool WriteBomJson(const BomRowSource& rows, const std::string& path, bool flat, int64_t instances,
                  std::ostream& stream) {
  JsonValue head;
  head["version"] = kJsonVersion;
  head["document"] = path;
  head["flat"] = flat;
  head["instances"] = instances;
  head["rows"] = JsonValue::array();
  // The rows are written one by one, so that a big bill is never held as one
  // JSON value. The head goes with the first row: a bill that cannot be had
  // (a total too large) fails before its first row and writes nothing.
  std::string start = DumpJson(head);
  start.resize(start.size() - 2);  // "]}"
  std::string out;
  bool first = true;
  const bool whole = rows([&](const BomRow& row) {
    const JsonValue item = {{"level", row.level},
                            {"name", row.name},
                            {"id", row.id},
                            {"kind", row.kind},
                            {"quantity", row.quantity},
                            {"file", row.file ? JsonValue(*row.file) : JsonValue(nullptr)},
                            {"uniqueId", TextOrNull(row.uniqueId)}};
    out += first ? start : std::string(",");
    out += DumpJson(item);
    first = false;
    Flush(out, stream);
    return static_cast<bool>(stream);
  });
  if (!whole) {
    Flush(out, stream, true);
    return !stream;
  }
  if (first) out = start;
  out += "]}\n";
  Flush(out, stream, true);
  return true;
}

std::string RenderBomTable(const std::vector<BomRow>& rows) {
  std::ostringstream out;
  WriteBomTable(BomRowsOf(rows), out);
  return out.str();
}

std::string RenderBomCsv(const std::vector<BomRow>& rows) {
  std::ostringstream out;
  WriteBomCsv(BomRowsOf(rows), out);
  return out.str();
}
