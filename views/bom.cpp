#include "views/bom.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "views/tree.h"

namespace tarnxml {

namespace {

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
    auto found = at.emplace(document.ReferenceKey(child.instancingIndex), placed.size());
    if (found.second) {
      placed.push_back({child.instancingIndex, 1});
    } else {
      ++placed[found.first->second].count;
    }
  }
  return placed;
}

// What the products on the walk's path place, all in one list, so that a
// deep structure costs a few bytes a level: each level is a stretch of it.
struct PlacedStack {
  struct Level {
    size_t begin, next;
  };
  std::vector<Placed> placed;
  std::vector<Level> levels;

  void Push(const ExchangeData& document, size_t node) {
    const size_t begin = placed.size();
    const std::vector<Placed> more = PlacedBy(document, document.nodes[node]);
    placed.insert(placed.end(), more.begin(), more.end());
    levels.push_back({begin, begin});
  }
  void Pop() {
    placed.resize(levels.back().begin);
    levels.pop_back();
  }
  // The next of the top level's placed, or null when it has none left: the
  // top level's stretch runs to the end of the list.
  const Placed* Next() {
    Level& level = levels.back();
    return level.next < placed.size() ? &placed[level.next++] : nullptr;
  }
};

void Nested(const ExchangeData& document, size_t top, std::vector<BomLine>& rows) {
  PlacedStack stack;
  stack.Push(document, top);
  while (!stack.levels.empty()) {
    const Placed* entry = stack.Next();
    if (!entry) {
      stack.Pop();
      continue;
    }
    const Placed placed = *entry;
    rows.push_back({stack.levels.size(), placed.node, placed.count});
    stack.Push(document, placed.node);
  }
}

// The totals of one top product, worked out over the structure rather than
// its paths: a product placed on many paths is visited once. Its scratch is
// as large as the document and kept across the top products; only what a
// product touched is reset.
class FlatTotals {
 public:
  explicit FlatTotals(const ExchangeData& document)
      : _document(document), _total(document.nodes.size(), 0), _state(document.nodes.size(), kUnseen) {}

  // Appends the rows below `top`: each reference once (by its key), in the
  // order in which the tree first shows it, with its total count. Fails,
  // naming the product and the reference, when a total passes 2^64 - 1.
  ViewStatus Rows(size_t top, std::vector<BomLine>& rows) {
    // Depth first, the first placed first: the preorder gives the rows'
    // order, the postorder read backwards an order in which every product
    // comes before what it places.
    _preorder.clear();
    _postorder.clear();
    std::vector<size_t> path;  // the products of the walk's path, with their placed in `stack`
    PlacedStack stack;
    _state[top] = kOnPath;
    _preorder.push_back(top);
    path.push_back(top);
    stack.Push(_document, top);
    while (!path.empty()) {
      const Placed* next = stack.Next();
      if (!next) {
        _state[path.back()] = kDone;
        _postorder.push_back(path.back());
        path.pop_back();
        stack.Pop();
        continue;
      }
      const size_t child = next->node;
      if (_state[child] != kUnseen) continue;  // the reader refused cycles: kOnPath is not met
      _state[child] = kOnPath;
      _preorder.push_back(child);
      path.push_back(child);
      stack.Push(_document, child);
    }

    ViewStatus status = ViewStatus::OK();
    _total[top] = 1;
    for (size_t i = _postorder.size(); i-- > 0 && status.ok();) {
      const size_t node = _postorder[i];
      for (const Placed& placed : PlacedBy(_document, _document.nodes[node])) {
        uint64_t more = 0;
        if (__builtin_mul_overflow(_total[node], placed.count, &more) ||
            __builtin_add_overflow(_total[placed.node], more, &_total[placed.node])) {
          status = TooMany(top, placed.node);
          break;
        }
      }
    }
    if (status.ok()) {
      std::unordered_map<uint64_t, size_t> rowOf;
      for (size_t node : _preorder) {
        if (node == top) continue;
        auto found = rowOf.emplace(_document.ReferenceKey(node), rows.size());
        if (found.second) {
          rows.push_back({1, node, _total[node]});
        } else if (__builtin_add_overflow(rows[found.first->second].quantity, _total[node],
                                          &rows[found.first->second].quantity)) {
          status = TooMany(top, node);
          break;
        }
      }
    }
    for (size_t node : _preorder) {
      _total[node] = 0;
      _state[node] = kUnseen;
    }
    return status;
  }

 private:
  enum : unsigned char { kUnseen, kOnPath, kDone };

  ViewStatus TooMany(size_t top, size_t node) const {
    const ExchangeNode& placed = _document.nodes[node];
    return ViewStatus::Error(E_FAIL, "the " + std::string(KindWord(_document, placed)) + " \"" +
                                         _document.Str(placed.name) + "\" is placed more than " +
                                         std::to_string(std::numeric_limits<uint64_t>::max()) +
                                         " times in the product \"" + _document.Str(_document.nodes[top].name) +
                                         "\"; a total that large cannot be counted");
  }

  const ExchangeData& _document;
  std::vector<uint64_t> _total;       // by node: how often it occurs below the top product
  std::vector<unsigned char> _state;  // by node
  std::vector<size_t> _preorder, _postorder;
};

}  // namespace

ViewStatus BillOfMaterialsLines(const ExchangeData& document, bool flat, std::vector<BomLine>& rows) {
  rows.clear();
  std::unordered_map<uint64_t, bool> shown;
  std::unique_ptr<FlatTotals> totals;
  if (flat) totals.reset(new FlatTotals(document));
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind != ExchangeNodeKind::kProduct || document.IsPart(node) || node.instancedBy != 0) continue;
    if (!shown.emplace(document.ReferenceKey(i), true).second) continue;
    rows.push_back({0, i, 1});
    if (flat) {
      ViewStatus status = totals->Rows(i, rows);
      if (!status.ok()) {
        rows.clear();
        return status;
      }
    } else {
      Nested(document, i, rows);
    }
  }
  return ViewStatus::OK();
}

BomRow RowOf(const ExchangeData& document, const BomLine& line) {
  const ExchangeNode& node = document.nodes[line.node];
  const ExchangeFile* file = document.FileOf(node);
  BomRow bom;
  bom.level = line.level;
  bom.name = document.Str(node.name);
  bom.id = document.Str(node.idItem);
  bom.kind = KindWord(document, node);
  bom.quantity = line.quantity;
  if (file) bom.file = document.Str(file->name);
  bom.uniqueId = document.Str(node.uniqueId);
  return bom;
}

}  // namespace tarnxml
