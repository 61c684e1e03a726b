#include "views/where_used.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "tarnxml/Names.h"
#include "views/tree.h"

namespace tarnxml {
namespace {

// The answer as node indexes, before it is turned into texts.
struct Top {
  size_t product = 0;
  uint64_t total = 0;
  std::vector<std::vector<size_t>> paths;  // instance nodes, top first
};

bool IsReference(const ExchangeNode& node) { return node.kind == ExchangeNodeKind::kProduct; }

bool Answers(const ExchangeData& document, const ExchangeNode& node, std::string_view what) {
  if (document.Text(node.name) == what || document.Text(node.idItem) == what ||
      (node.uniqueId != 0 && document.Text(node.uniqueId) == what))
    return true;
  const ExchangeFile* file = document.FileOf(node);
  return file && document.Text(file->name) == what;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// A suggestion is at most this many edits away however long the names are:
// the work of one comparison grows with the edits allowed, and a name more
// edits away than this is no longer near.
constexpr size_t kMostEdits = 64;

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

// How many placements of the thing (the nodes of key `target`) lie below
// each node reachable from `top`: along every path, a placement below
// another placement of the thing counting too, exactly as the flat bill of
// materials counts its rows. By node, not by reference: two references that
// share one identifier but not their contents are each counted as written.
// Post-order with an explicit stack; `known` tells the nodes whose count
// in `counts` is worked out.
// Returns false when a count does not fit in 64 bits: it is refused, never wrapped or
// capped, as the flat bill of materials refuses it.
bool CountPlacements(const ExchangeData& document, size_t top, uint64_t target, std::vector<uint64_t>& counts,
                     std::vector<bool>& known) {
  struct Frame {
    size_t node;
    ExchangeIndex next;  // the next owned node to look at
    uint64_t sum;
  };
  if (known[top]) return true;
  std::vector<Frame> stack = {{top, document.nodes[top].firstOwned, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    bool descended = false;
    while (frame.next != kExchangeNone) {
      const ExchangeIndex at = frame.next;
      const ExchangeNode& owned = document.nodes[at];
      if (owned.kind != ExchangeNodeKind::kInstance) {
        frame.next = owned.nextOwned;
        continue;
      }
      const size_t child = owned.instancingIndex;
      if (!known[child]) {
        // Come back to this instance once the child is counted.
        stack.push_back({child, document.nodes[child].firstOwned, 0});
        descended = true;
        break;
      }
      const uint64_t own = document.ReferenceKey(child) == target ? 1 : 0;
      if (counts[child] > kMost - frame.sum || own > kMost - frame.sum - counts[child]) return false;
      frame.sum += counts[child] + own;
      frame.next = owned.nextOwned;
    }
    if (descended) continue;
    counts[frame.node] = frame.sum;
    known[frame.node] = true;
    stack.pop_back();
  }
  return true;
}

// Every path from `top` to a placement of the thing, through the nodes
// that hold one.
void CollectPaths(const ExchangeData& document, size_t top, uint64_t target, const std::vector<uint64_t>& counts,
                  const std::vector<bool>& known, size_t limit, Top& out) {
  struct Frame {
    size_t node;
    ExchangeIndex next;
  };
  std::vector<Frame> stack = {{top, document.nodes[top].firstOwned}};
  std::vector<size_t> path;  // the instances taken to reach stack.back()
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == kExchangeNone) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const size_t instance = frame.next;
    const ExchangeNode& owned = document.nodes[instance];
    frame.next = owned.nextOwned;
    if (owned.kind != ExchangeNodeKind::kInstance) continue;
    const size_t child = owned.instancingIndex;
    if (document.ReferenceKey(child) == target) {
      if (limit != 0 && out.paths.size() >= limit) return;
      path.push_back(instance);
      out.paths.push_back(path);
      path.pop_back();
    }
    if (!known[child] || counts[child] == 0) continue;
    path.push_back(instance);
    stack.push_back({child, document.nodes[child].firstOwned});  // `frame` is not used after this
  }
}

}  // namespace

std::vector<std::string> NearestNames(const ExchangeData& document, std::string_view what, uint64_t* cells) {
  // Each name once, in the order of names, which orders the suggestions
  // that are as near as each other.
  std::set<std::string_view> names;
  for (const ExchangeNode& node : document.nodes) {
    if (!IsReference(node)) continue;
    names.insert(document.Text(node.name));
    if (const ExchangeFile* file = document.FileOf(node)) names.insert(document.Text(file->name));
  }
  names.erase(std::string_view());
  NearRule rule;
  rule.ignoreCase = true;
  rule.prefix = NearRule::Prefix::kOneEdit;
  rule.mostEdits = kMostEdits;
  rule.most = 3;
  return tarnxml::NearestNames(what, std::vector<std::string_view>(names.begin(), names.end()), rule, cells);
}

WhereUsedResult FindWhereUsed(const ExchangeData& document, std::string_view what, uint64_t pathLimit,
                              ViewStatus* refusal) {
  WhereUsedResult result;
  std::vector<size_t> matches;
  std::unordered_map<uint64_t, bool> matched;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (!IsReference(node) || !Answers(document, node, what)) continue;
    if (matched.emplace(document.ReferenceKey(i), true).second) matches.push_back(i);
  }
  if (matches.empty()) {
    result.nearest = NearestNames(document, what, nullptr);
    return result;
  }

  // The top products, each once, as the bill of materials has them.
  std::vector<size_t> tops;
  std::unordered_map<uint64_t, bool> shown;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (!IsReference(node) || document.IsPart(node) || node.instancedBy != 0) continue;
    if (shown.emplace(document.ReferenceKey(i), true).second) tops.push_back(i);
  }
  for (size_t match : matches) {
    const ExchangeNode& node = document.nodes[match];
    WhereUsedMatch out;
    out.name = document.Str(node.name);
    out.id = document.Str(node.idItem);
    out.kind = KindWord(document, node);
    out.uniqueId = document.Str(node.uniqueId);
    if (const ExchangeFile* file = document.FileOf(node)) out.file = document.Str(file->name);
    const uint64_t target = document.ReferenceKey(match);
    std::vector<uint64_t> counts(document.nodes.size(), 0);
    std::vector<bool> known(document.nodes.size(), false);
    for (size_t top : tops) {
      if (!CountPlacements(document, top, target, counts, known)) {
        if (refusal)
          *refusal = ViewStatus::Error(E_FAIL, "the " + std::string(KindWord(document, node)) + " \"" + out.name +
                                                   "\" is placed more than " + std::to_string(kMost) +
                                                   " times in the product \"" + document.Str(document.nodes[top].name) +
                                                   "\"; a total that large cannot be counted");
        WhereUsedResult failed;
        failed.ok = false;
        return failed;
      }
      const uint64_t total = counts[top];
      if (total == 0) continue;
      Top used;
      used.product = top;
      used.total = total;
      CollectPaths(document, top, target, counts, known, static_cast<size_t>(pathLimit), used);
      if (used.paths.size() < total)
        result.pathsLeftOut = SaturatingAdd(result.pathsLeftOut, total - used.paths.size());
      WhereUsedProduct product;
      product.product = document.Str(document.nodes[top].name);
      product.uniqueId = document.Str(document.nodes[top].uniqueId);
      product.total = total;
      product.paths.reserve(used.paths.size());
      for (const std::vector<size_t>& path : used.paths) {
        std::vector<std::string> names = {product.product};
        for (size_t instance : path) names.push_back(document.Str(document.nodes[instance].name));
        product.paths.push_back(std::move(names));
      }
      out.usedIn.push_back(std::move(product));
    }
    result.matches.push_back(std::move(out));
  }
  return result;
}

}  // namespace tarnxml
