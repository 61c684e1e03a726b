#include "cli/bom.h"

#include <algorithm>
#include <utility>

#include "cli/json_output.h"
#include "cli/tree.h"

namespace {

using tarnxml::BomRow;

struct Columns {
  std::string level, name, id, kind, quantity, file;
};

Columns ColumnsOf(const BomRow& row) {
  return {std::to_string(row.level),           row.name, row.id, row.kind, std::to_string(row.quantity),
          row.file ? *row.file : std::string()};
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

}  // namespace

std::string RenderBomTable(const std::vector<BomRow>& rows) {
  std::vector<Columns> table = {{"level", "name", "ID", "kind", "quantity", "file"}};
  for (const BomRow& row : rows) {
    Columns columns = ColumnsOf(row);
    columns.name = std::string(2 * row.level, ' ') + Printable(columns.name);
    columns.id = Printable(columns.id);
    if (!columns.file.empty()) columns.file = Printable(columns.file);
    table.push_back(std::move(columns));
  }
  size_t widths[5] = {0, 0, 0, 0, 0};
  for (const Columns& c : table) {
    const std::string* cells[5] = {&c.level, &c.name, &c.id, &c.kind, &c.quantity};
    for (size_t i = 0; i < 5; ++i) widths[i] = std::max(widths[i], cells[i]->size());
  }
  std::string out;
  for (const Columns& c : table) {
    const std::string* cells[5] = {&c.level, &c.name, &c.id, &c.kind, &c.quantity};
    std::string line;
    for (size_t i = 0; i < 5; ++i) line += *cells[i] + std::string(widths[i] - cells[i]->size() + 2, ' ');
    line += c.file;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string RenderBomCsv(const std::vector<BomRow>& rows) {
  std::string out = "level,name,ID,kind,quantity,file\r\n";
  for (const BomRow& row : rows) {
    Columns c = ColumnsOf(row);
    out += c.level + "," + CsvField(c.name) + "," + CsvField(c.id) + "," + c.kind + "," + c.quantity + "," +
           CsvField(c.file) + "\r\n";
  }
  return out;
}

std::string RenderBomJson(const std::vector<BomRow>& rows, const std::string& path, bool flat) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["document"] = path;
  out["flat"] = flat;
  JsonValue& list = out["rows"] = JsonValue::array();
  for (const BomRow& row : rows) {
    list.push_back({{"level", row.level},
                    {"name", row.name},
                    {"id", row.id},
                    {"kind", row.kind},
                    {"quantity", row.quantity},
                    {"file", row.file ? JsonValue(*row.file) : JsonValue(nullptr)},
                    {"uniqueId", TextOrNull(row.uniqueId)}});
  }
  return DumpJson(out) + "\n";
}
