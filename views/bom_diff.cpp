#include "views/bom_diff.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "cli/bom.h"
#include "cli/tree.h"

namespace tarnxml {
namespace {

// A reference's identity across documents: its global identifier, or its
// name when it has none.
std::string KeyOf(const ExchangeDocument& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return n.uniqueId != 0 ? "u" + document.Str(n.uniqueId) : "n" + document.Str(n.name);
}

struct Row {
  size_t node;  // the first copy of the child
  uint64_t quantity;
};

// A product's rows: its children by key, in the order of their first
// placement.
struct Rows {
  size_t product = 0;
  std::vector<std::string> order;
  std::unordered_map<std::string, Row> byKey;
};

struct Bill {
  std::vector<std::string> order;  // product keys in document order
  std::unordered_map<std::string, Rows> byKey;
};

void Add(Rows& rows, const std::string& key, size_t node, uint64_t quantity) {
  auto found = rows.byKey.find(key);
  if (found == rows.byKey.end()) {
    rows.order.push_back(key);
    rows.byKey.emplace(key, Row{node, quantity});
  } else {
    found->second.quantity += quantity;
  }
}

// Every product's own rows: what its instances place.
Bill NestedBill(const ExchangeDocument& document) {
  Bill bill;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind != ExchangeNodeKind::kProduct || document.IsPart(node)) continue;
    const std::string key = KeyOf(document, i);
    if (bill.byKey.count(key)) continue;  // another copy of a reference placed twice
    Rows rows;
    rows.product = i;
    for (ExchangeIndex o = node.firstOwned; o != kExchangeNone; o = document.nodes[o].nextOwned) {
      const ExchangeNode& owned = document.nodes[o];
      if (owned.kind == ExchangeNodeKind::kInstance)
        Add(rows, KeyOf(document, owned.instancingIndex), owned.instancingIndex, 1);
    }
    bill.order.push_back(key);
    bill.byKey.emplace(key, std::move(rows));
  }
  return bill;
}

// Each top product's totals, as `bom --flat` counts them.
Bill FlatBill(const ExchangeDocument& document) {
  Bill bill;
  Rows* current = nullptr;
  for (const BomRow& row : BillOfMaterials(document, true)) {
    const std::string key = KeyOf(document, row.node);
    if (row.level == 0) {
      bill.order.push_back(key);
      current = &bill.byKey[key];
      current->product = row.node;
      continue;
    }
    if (current) Add(*current, key, row.node, row.quantity);
  }
  return bill;
}

// For each instance of the document (by global identifier), the key of the
// product that holds it.
std::unordered_map<std::string_view, std::string> Owners(const ExchangeDocument& document) {
  std::unordered_map<std::string_view, std::string> owners;
  for (const ExchangeNode& node : document.nodes) {
    if (node.kind != ExchangeNodeKind::kInstance || node.uniqueId == 0 || node.ownedIndex == kExchangeNone) continue;
    owners.emplace(document.Text(node.uniqueId), KeyOf(document, node.ownedIndex));
  }
  return owners;
}

struct Side {
  const ExchangeDocument& document;
  const Bill& bill;
};

std::string ProductName(const Side& side, const std::string& key) {
  auto found = side.bill.byKey.find(key);
  return found == side.bill.byKey.end() ? std::string()
                                        : side.document.Str(side.document.nodes[found->second.product].name);
}

}  // namespace

BomDiffResult DiffBillsOfMaterials(const ExchangeDocument& before, const ExchangeDocument& after, bool flat) {
  BomDiffResult result;
  result.flat = flat;
  const Bill oldBill = flat ? FlatBill(before) : NestedBill(before);
  const Bill newBill = flat ? FlatBill(after) : NestedBill(after);
  const Side oldSide{before, oldBill};
  const Side newSide{after, newBill};

  // Moved instances, per (product key, child key): where they came from or
  // went to. Only the product's own rows move; a total moves with them.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> cameFrom, wentTo;
  if (!flat) {
    const auto oldOwners = Owners(before);
    for (const ExchangeNode& node : after.nodes) {
      if (node.kind != ExchangeNodeKind::kInstance || node.uniqueId == 0 || node.ownedIndex == kExchangeNone) continue;
      auto was = oldOwners.find(after.Text(node.uniqueId));
      const std::string owner = KeyOf(after, node.ownedIndex);
      if (was == oldOwners.end() || was->second == owner) continue;
      const std::string child = KeyOf(after, node.instancingIndex);
      cameFrom[{owner, child}].insert(ProductName(oldSide, was->second));
      wentTo[{was->second, child}].insert(ProductName(newSide, owner));
    }
  }

  auto change = [&](BomChange::Kind kind, const std::string& productKey, const std::string& childKey,
                    const Rows* oldRows, const Rows* newRows) {
    BomChange out;
    out.kind = kind;
    const Rows& named = newRows ? *newRows : *oldRows;
    const ExchangeDocument& productDocument = newRows ? after : before;
    const ExchangeNode& product = productDocument.nodes[named.product];
    out.product = productDocument.Str(product.name);
    out.productUniqueId = productDocument.Str(product.uniqueId);
    const Row* oldRow = nullptr;
    const Row* newRow = nullptr;
    if (oldRows) {
      auto found = oldRows->byKey.find(childKey);
      if (found != oldRows->byKey.end()) oldRow = &found->second;
    }
    if (newRows) {
      auto found = newRows->byKey.find(childKey);
      if (found != newRows->byKey.end()) newRow = &found->second;
    }
    const ExchangeDocument& childDocument = newRow ? after : before;
    const ExchangeNode& child = childDocument.nodes[newRow ? newRow->node : oldRow->node];
    out.child = childDocument.Str(child.name);
    out.oldChild = oldRow ? before.Str(before.nodes[oldRow->node].name) : out.child;
    out.childUniqueId = childDocument.Str(child.uniqueId);
    out.childKind = KindWord(childDocument, child);
    out.before = oldRow ? oldRow->quantity : 0;
    out.after = newRow ? newRow->quantity : 0;
    auto from = cameFrom.find({productKey, childKey});
    if (from != cameFrom.end()) out.movedFrom.assign(from->second.begin(), from->second.end());
    auto to = wentTo.find({productKey, childKey});
    if (to != wentTo.end()) out.movedTo.assign(to->second.begin(), to->second.end());
    // A row that only moved instances made or emptied is a change of this
    // product's quantity, not a new or a lost part.
    if (!out.movedFrom.empty() || !out.movedTo.empty()) out.kind = BomChange::Kind::kChanged;
    result.changes.push_back(std::move(out));
  };

  auto compare = [&](const std::string& productKey, const Rows* oldRows, const Rows* newRows) {
    if (newRows) {
      for (const std::string& childKey : newRows->order) {
        const Row& now = newRows->byKey.at(childKey);
        const Row* was = nullptr;
        if (oldRows) {
          auto found = oldRows->byKey.find(childKey);
          if (found != oldRows->byKey.end()) was = &found->second;
        }
        if (!was) {
          change(BomChange::Kind::kAdded, productKey, childKey, oldRows, newRows);
        } else if (was->quantity != now.quantity ||
                   before.Text(before.nodes[was->node].name) != after.Text(after.nodes[now.node].name)) {
          change(BomChange::Kind::kChanged, productKey, childKey, oldRows, newRows);
        }
      }
    }
    if (oldRows) {
      for (const std::string& childKey : oldRows->order) {
        if (newRows && newRows->byKey.count(childKey)) continue;
        change(BomChange::Kind::kRemoved, productKey, childKey, oldRows, newRows);
      }
    }
  };

  for (const std::string& key : newBill.order) {
    auto old = oldBill.byKey.find(key);
    compare(key, old == oldBill.byKey.end() ? nullptr : &old->second, &newBill.byKey.at(key));
  }
  for (const std::string& key : oldBill.order) {
    if (newBill.byKey.count(key) == 0) compare(key, &oldBill.byKey.at(key), nullptr);
  }
  return result;
}

}  // namespace tarnxml
