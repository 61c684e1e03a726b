#include "views/bom.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "views/tree.h"

namespace tarnxml {

namespace {

// A row as the walks find it: the reference node (the first copy of it).
struct Row {
  size_t level = 0;
  size_t node = 0;
  uint64_t quantity = 0;
};

// What makes two reference nodes the same thing: their global identifier,
// or the node itself when it has none. A reference placed twice is written
// twice, with the same identifier.
uint64_t KeyOf(const ExchangeData& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return n.uniqueId != 0 ? (uint64_t{1} << 63) | n.uniqueId : node;
}

struct Placed {
  size_t node;  // the first copy placed
  uint64_t count;
};

// What the instances of `product` place, each reference once with the number
// of instances that place it, in the order of the first of them.
std::vector<Placed> PlacedBy(const ExchangeData& document, const ExchangeNode& product) {
  std::vector<Placed> placed;
  std::unordered_map<uint64_t, size_t> at;
  for (ExchangeIndex i = product.firstOwned; i != kExchangeNone; i = document.nodes[i].nextOwned) {
    const ExchangeNode& child = document.nodes[i];
    if (child.kind != ExchangeNodeKind::kInstance) continue;
    auto found = at.emplace(KeyOf(document, child.instancingIndex), placed.size());
    if (found.second) {
      placed.push_back({child.instancingIndex, 1});
    } else {
      ++placed[found.first->second].count;
    }
  }
  return placed;
}

void Nested(const ExchangeData& document, size_t top, std::vector<Row>& rows) {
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

void Flat(const ExchangeData& document, size_t top, std::vector<Row>& rows) {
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

}  // namespace

std::vector<BomRow> BillOfMaterials(const ExchangeData& document, bool flat) {
  std::vector<Row> rows;
  std::unordered_map<uint64_t, bool> shown;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind != ExchangeNodeKind::kProduct || document.IsPart(node) || node.instancedBy != 0) continue;
    if (!shown.emplace(KeyOf(document, i), true).second) continue;
    rows.push_back({0, i, 1});
    if (flat) {
      Flat(document, i, rows);
    } else {
      Nested(document, i, rows);
    }
  }
  std::vector<BomRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) {
    const ExchangeNode& node = document.nodes[row.node];
    const ExchangeFile* file = document.FileOf(node);
    BomRow bom;
    bom.level = row.level;
    bom.name = document.Str(node.name);
    bom.id = document.Str(node.idItem);
    bom.kind = KindWord(document, node);
    bom.quantity = row.quantity;
    if (file) bom.file = document.Str(file->name);
    bom.uniqueId = document.Str(node.uniqueId);
    out.push_back(std::move(bom));
  }
  return out;
}

}  // namespace tarnxml
