#include "views/bom_diff.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "views/bom.h"
#include "views/tree.h"

namespace tarnxml {
namespace {

// A reference's identity across documents: its global identifier, or its
// name when it has none.
std::string KeyOf(const std::string& uniqueId, const std::string& name) {
  return uniqueId.empty() ? "n" + name : "u" + uniqueId;
}

std::string KeyOf(const ExchangeData& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return KeyOf(document.Str(n.uniqueId), document.Str(n.name));
}

struct Thing {
  std::string name;
  std::string uniqueId;
  std::string kind;
};

Thing ThingOf(const ExchangeData& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return {document.Str(n.name), document.Str(n.uniqueId), KindWord(document, n)};
}

struct Row {
  Thing child;  // as its first placement names it
  uint64_t quantity;
};

// A product's rows: its children by key, in the order of their first
// placement.
struct Rows {
  Thing product;
  std::vector<std::string> order;
  std::unordered_map<std::string, Row> byKey;
};

struct Bill {
  std::vector<std::string> order;  // product keys in document order
  std::unordered_map<std::string, Rows> byKey;
};

void Add(Rows& rows, const std::string& key, Thing child, uint64_t quantity) {
  auto found = rows.byKey.find(key);
  if (found == rows.byKey.end()) {
    rows.order.push_back(key);
    rows.byKey.emplace(key, Row{std::move(child), quantity});
  } else {
    found->second.quantity += quantity;
  }
}

// Every product's own rows: what its instances place.
Bill NestedBill(const ExchangeData& document) {
  Bill bill;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind != ExchangeNodeKind::kProduct || document.IsPart(node)) continue;
    const std::string key = KeyOf(document, i);
    if (bill.byKey.count(key)) continue;  // another copy of a reference placed twice
    Rows rows;
    rows.product = ThingOf(document, i);
    for (ExchangeIndex o = node.firstOwned; o != kExchangeNone; o = document.nodes[o].nextOwned) {
      const ExchangeNode& owned = document.nodes[o];
      if (owned.kind == ExchangeNodeKind::kInstance)
        Add(rows, KeyOf(document, owned.instancingIndex), ThingOf(document, owned.instancingIndex), 1);
    }
    bill.order.push_back(key);
    bill.byKey.emplace(key, std::move(rows));
  }
  return bill;
}

// Each top product's totals, as the flat bill of materials counts them (over
// the structure, each product once); fails as that bill fails, on a total
// past 2^64 - 1.
ViewStatus FlatBill(const ExchangeData& document, Bill& bill) {
  std::vector<BomLine> lines;
  ViewStatus status = BillOfMaterialsLines(document, true, lines);
  if (!status.ok()) return status;
  Rows* current = nullptr;
  for (const BomLine& line : lines) {
    const BomRow row = RowOf(document, line);
    const std::string key = KeyOf(row.uniqueId, row.name);
    if (row.level == 0) {
      bill.order.push_back(key);
      current = &bill.byKey[key];
      current->product = {row.name, row.uniqueId, row.kind};
      continue;
    }
    if (current) Add(*current, key, {row.name, row.uniqueId, row.kind}, row.quantity);
  }
  return ViewStatus::OK();
}

// For each instance of the document (by global identifier), the key of the
// product that holds it.
std::unordered_map<std::string_view, std::string> Owners(const ExchangeData& document) {
  std::unordered_map<std::string_view, std::string> owners;
  for (const ExchangeNode& node : document.nodes) {
    if (node.kind != ExchangeNodeKind::kInstance || node.uniqueId == 0 || node.ownedIndex == kExchangeNone) continue;
    owners.emplace(document.Text(node.uniqueId), KeyOf(document, node.ownedIndex));
  }
  return owners;
}

std::string ProductName(const Bill& bill, const std::string& key) {
  auto found = bill.byKey.find(key);
  return found == bill.byKey.end() ? std::string() : found->second.product.name;
}

const Row* RowOf(const Rows* rows, const std::string& key) {
  if (!rows) return nullptr;
  auto found = rows->byKey.find(key);
  return found == rows->byKey.end() ? nullptr : &found->second;
}

}  // namespace

ViewStatus DiffBills(const ExchangeData& before, const ExchangeData& after, bool flat, BomDiff& result,
                     const ExchangeData** refused) {
  result = BomDiff();
  result.flat = flat;
  Bill oldBill, newBill;
  if (flat) {
    for (const auto& each : {std::make_pair(&before, &oldBill), std::make_pair(&after, &newBill)}) {
      ViewStatus status = FlatBill(*each.first, *each.second);
      if (!status.ok()) {
        if (refused) *refused = each.first;
        result.ok = false;
        result.same = false;
        return status;
      }
    }
  } else {
    oldBill = NestedBill(before);
    newBill = NestedBill(after);
  }

  // Moved instances, per (product key, child key): where they came from or
  // went to. Only a product's own rows move; a total moves with them.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> cameFrom, wentTo;
  if (!flat) {
    const auto oldOwners = Owners(before);
    for (const ExchangeNode& node : after.nodes) {
      if (node.kind != ExchangeNodeKind::kInstance || node.uniqueId == 0 || node.ownedIndex == kExchangeNone) continue;
      auto was = oldOwners.find(after.Text(node.uniqueId));
      const std::string owner = KeyOf(after, node.ownedIndex);
      if (was == oldOwners.end() || was->second == owner) continue;
      const std::string child = KeyOf(after, node.instancingIndex);
      cameFrom[{owner, child}].insert(ProductName(oldBill, was->second));
      wentTo[{was->second, child}].insert(ProductName(newBill, owner));
    }
  }

  auto change = [&](BomChange::Kind kind, const std::string& productKey, const std::string& childKey,
                    const Rows* oldRows, const Rows* newRows) {
    BomChange out;
    out.kind = kind;
    const Thing& product = newRows ? newRows->product : oldRows->product;
    out.product = product.name;
    out.productUniqueId = product.uniqueId;
    const Row* oldRow = RowOf(oldRows, childKey);
    const Row* newRow = RowOf(newRows, childKey);
    const Thing& child = newRow ? newRow->child : oldRow->child;
    out.child = child.name;
    out.oldChild = oldRow ? oldRow->child.name : child.name;
    out.childUniqueId = child.uniqueId;
    out.childKind = child.kind;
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
        const Row* was = RowOf(oldRows, childKey);
        if (!was) {
          change(BomChange::Kind::kAdded, productKey, childKey, oldRows, newRows);
        } else if (was->quantity != now.quantity || was->child.name != now.child.name) {
          change(BomChange::Kind::kChanged, productKey, childKey, oldRows, newRows);
        }
      }
    }
    if (oldRows) {
      for (const std::string& childKey : oldRows->order) {
        if (!RowOf(newRows, childKey)) change(BomChange::Kind::kRemoved, productKey, childKey, oldRows, newRows);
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
  result.same = result.changes.empty();
  return ViewStatus::OK();
}

}  // namespace tarnxml
