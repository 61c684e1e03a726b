#include "cli/bom.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "cli/json_output.h"
#include "cli/tree.h"

namespace {

using tarnxml::ExchangeDocument;
using tarnxml::ExchangeIndex;
using tarnxml::ExchangeNode;
using tarnxml::kExchangeNone;

// What makes two reference nodes the same thing: their global identifier,
// or the node itself when it has none. A reference placed twice is written
// twice, with the same identifier.
uint64_t KeyOf(const ExchangeDocument& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return n.uniqueId != 0 ? (uint64_t{1} << 63) | n.uniqueId : node;
}

struct Placed {
  size_t node;  // the first copy placed
  uint64_t count;
};

// What the instances of `product` place, each reference once with the number
// of instances that place it, in the order of the first of them.
std::vector<Placed> PlacedBy(const ExchangeDocument& document, const ExchangeNode& product) {
  std::vector<Placed> placed;
  std::unordered_map<uint64_t, size_t> at;
  for (ExchangeIndex i = product.firstOwned; i != kExchangeNone; i = document.nodes[i].nextOwned) {
    const ExchangeNode& child = document.nodes[i];
    if (child.kind != tarnxml::ExchangeNodeKind::kInstance) continue;
    auto found = at.emplace(KeyOf(document, child.instancingIndex), placed.size());
    if (found.second) {
      placed.push_back({child.instancingIndex, 1});
    } else {
      ++placed[found.first->second].count;
    }
  }
  return placed;
}

void Nested(const ExchangeDocument& document, size_t top, std::vector<BomRow>& rows) {
  struct Frame {
    std::vector<Placed> placed;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({PlacedBy(document, document.nodes[top]), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.placed.size()) {
      stack.pop_back();
      continue;
    }
    const Placed entry = frame.placed[frame.next++];
    rows.push_back({stack.size(), entry.node, entry.count});
    std::vector<Placed> below = PlacedBy(document, document.nodes[entry.node]);
    if (!below.empty()) stack.push_back({std::move(below), 0});  // `frame` is not used after this
  }
}

void Flat(const ExchangeDocument& document, size_t top, std::vector<BomRow>& rows) {
  std::unordered_map<uint64_t, size_t> rowOf;
  struct Visit {
    size_t node;
    uint64_t times;  // how often the node occurs in the whole product
  };
  std::vector<Visit> stack = {{top, 1}};
  // Depth first, the first placed first, so that the rows come in the order
  // in which the tree shows them.
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    std::vector<Placed> placed = PlacedBy(document, document.nodes[visit.node]);
    for (size_t i = placed.size(); i-- > 0;) stack.push_back({placed[i].node, visit.times * placed[i].count});
    if (visit.node == top) continue;
    auto found = rowOf.emplace(KeyOf(document, visit.node), rows.size());
    if (found.second) {
      rows.push_back({1, visit.node, visit.times});
    } else {
      rows[found.first->second].quantity += visit.times;
    }
  }
}

struct Columns {
  std::string level, name, id, kind, quantity, file;
};

Columns ColumnsOf(const ExchangeDocument& document, const BomRow& row) {
  const ExchangeNode& node = document.nodes[row.node];
  const tarnxml::ExchangeFile* file = document.FileOf(node);
  return {std::to_string(row.level), document.Str(node.name),      document.Str(node.idItem),
          KindWord(document, node),  std::to_string(row.quantity), file ? document.Str(file->name) : std::string()};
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

std::vector<BomRow> BillOfMaterials(const ExchangeDocument& document, bool flat) {
  std::vector<BomRow> rows;
  std::unordered_map<uint64_t, bool> shown;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind != tarnxml::ExchangeNodeKind::kProduct || document.IsPart(node) || node.instancedBy != 0) continue;
    if (!shown.emplace(KeyOf(document, i), true).second) continue;
    rows.push_back({0, i, 1});
    if (flat) {
      Flat(document, i, rows);
    } else {
      Nested(document, i, rows);
    }
  }
  return rows;
}

std::string RenderBomTable(const ExchangeDocument& document, const std::vector<BomRow>& rows) {
  std::vector<Columns> table = {{"level", "name", "ID", "kind", "quantity", "file"}};
  for (const BomRow& row : rows) {
    Columns columns = ColumnsOf(document, row);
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

std::string RenderBomCsv(const ExchangeDocument& document, const std::vector<BomRow>& rows) {
  std::string out = "level,name,ID,kind,quantity,file\r\n";
  for (const BomRow& row : rows) {
    Columns c = ColumnsOf(document, row);
    out += c.level + "," + CsvField(c.name) + "," + CsvField(c.id) + "," + c.kind + "," + c.quantity + "," +
           CsvField(c.file) + "\r\n";
  }
  return out;
}

std::string RenderBomJson(const ExchangeDocument& document, const std::vector<BomRow>& rows, const std::string& path,
                          bool flat) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["document"] = path;
  out["flat"] = flat;
  JsonValue& list = out["rows"] = JsonValue::array();
  for (const BomRow& row : rows) {
    const ExchangeNode& node = document.nodes[row.node];
    const tarnxml::ExchangeFile* file = document.FileOf(node);
    list.push_back({{"level", row.level},
                    {"name", document.Str(node.name)},
                    {"id", document.Str(node.idItem)},
                    {"kind", KindWord(document, node)},
                    {"quantity", row.quantity},
                    {"file", file ? JsonValue(document.Str(file->name)) : JsonValue(nullptr)},
                    {"uniqueId", TextOrNull(document.Text(node.uniqueId))}});
  }
  return DumpJson(out) + "\n";
}
