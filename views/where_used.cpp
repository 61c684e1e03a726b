#include "views/where_used.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "views/tree.h"

namespace tarnxml {
namespace {

// The answer as node indexes, before it is turned into texts.
struct Top {
  size_t product = 0;
  uint64_t total = 0;
  std::vector<std::vector<size_t>> paths;  // instance nodes, top first
};

// Copies of one reference share their global identifier; a node without one
// is its own.
uint64_t KeyOf(const ExchangeData& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return n.uniqueId != 0 ? (uint64_t{1} << 63) | n.uniqueId : node;
}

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

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The names and file names of the references nearest to `what`, ignoring
// letter case: those it begins or that begin it, and those a few edits away.
std::vector<std::string> Nearest(const ExchangeData& document, std::string_view what) {
  const std::string given = Lower(what);
  std::map<std::string, size_t> scored;  // name -> distance
  auto consider = [&](std::string_view name) {
    if (name.empty() || scored.count(std::string(name))) return;
    const std::string lower = Lower(name);
    size_t distance = Distance(given, lower);
    const bool prefix =
        given.size() >= 3 && (lower.compare(0, given.size(), given) == 0 || given.compare(0, lower.size(), lower) == 0);
    if (prefix) distance = std::min<size_t>(distance, 1);
    if (distance <= std::max<size_t>(2, given.size() / 3)) scored.emplace(std::string(name), distance);
  };
  for (const ExchangeNode& node : document.nodes) {
    if (!IsReference(node)) continue;
    consider(document.Text(node.name));
    if (const ExchangeFile* file = document.FileOf(node)) consider(document.Text(file->name));
  }
  std::vector<std::pair<size_t, std::string>> ranked;
  for (const auto& entry : scored) ranked.emplace_back(entry.second, entry.first);
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) out.push_back(ranked[i].second);
  return out;
}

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
      const uint64_t own = KeyOf(document, child) == target ? 1 : 0;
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
    if (KeyOf(document, child) == target) {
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

WhereUsedResult FindWhereUsed(const ExchangeData& document, std::string_view what, uint64_t pathLimit,
                              std::string* refusal) {
  WhereUsedResult result;
  std::vector<size_t> matches;
  std::unordered_map<uint64_t, bool> matched;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (!IsReference(node) || !Answers(document, node, what)) continue;
    if (matched.emplace(KeyOf(document, i), true).second) matches.push_back(i);
  }
  if (matches.empty()) {
    result.nearest = Nearest(document, what);
    return result;
  }

  // The top products, each once, as the bill of materials has them.
  std::vector<size_t> tops;
  std::unordered_map<uint64_t, bool> shown;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (!IsReference(node) || document.IsPart(node) || node.instancedBy != 0) continue;
    if (shown.emplace(KeyOf(document, i), true).second) tops.push_back(i);
  }
  for (size_t match : matches) {
    const ExchangeNode& node = document.nodes[match];
    WhereUsedMatch out;
    out.name = document.Str(node.name);
    out.id = document.Str(node.idItem);
    out.kind = KindWord(document, node);
    out.uniqueId = document.Str(node.uniqueId);
    if (const ExchangeFile* file = document.FileOf(node)) out.file = document.Str(file->name);
    const uint64_t target = KeyOf(document, match);
    std::vector<uint64_t> counts(document.nodes.size(), 0);
    std::vector<bool> known(document.nodes.size(), false);
    for (size_t top : tops) {
      if (!CountPlacements(document, top, target, counts, known)) {
        if (refusal)
          *refusal = "the " + std::string(KindWord(document, node)) + " \"" + out.name + "\" is placed more than " +
                     std::to_string(kMost) + " times in the product \"" + document.Str(document.nodes[top].name) +
                     "\"; a total that large cannot be counted";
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
