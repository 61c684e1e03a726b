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

// A suggestion is at most this many edits away however long the names are:
// the work of one comparison grows with the edits allowed, and a name more
// edits away than this is no longer near.
constexpr size_t kMostEdits = 64;

// The edit distance of `a` and `b` when it is at most `most`, and most + 1
// otherwise. Only the cells within `most` of the diagonal can hold a
// distance that small, so no other cell is worked out, and the work ends as
// soon as every cell of a row is past `most`: at most (2 * most + 1) cells a
// row. `cells` counts the cells worked out.
size_t DistanceUpTo(const std::string& a, const std::string& b, size_t most, uint64_t& cells) {
  const size_t past = most + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most) return past;
  // row[j] is the distance of a's first i bytes to b's first j, capped at
  // `past`; cells outside the band stay `past`.
  std::vector<size_t> row(b.size() + 1, past);
  for (size_t j = 0; j <= std::min(b.size(), most); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    const size_t first = i > most ? i - most : 1;
    const size_t last = std::min(b.size(), i + most);
    size_t diagonal = row[first - 1];  // the cell above and to the left
    row[first - 1] = first == 1 && i <= most ? i : past;
    size_t smallest = row[first - 1];
    for (size_t j = first; j <= last; ++j) {
      const size_t above = row[j];
      const size_t cost = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, cost, past});
      smallest = std::min(smallest, row[j]);
      diagonal = above;
    }
    cells += last >= first ? last - first + 1 : 0;
    if (smallest >= past) return past;
  }
  return row[b.size()];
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
  const std::string given = Lower(what);
  const size_t most = std::min(std::max<size_t>(2, given.size() / 3), kMostEdits);
  uint64_t worked = 0;
  std::map<std::string, size_t> scored;  // name -> distance
  auto consider = [&](std::string_view name) {
    if (name.empty() || scored.count(std::string(name))) return;
    const std::string lower = Lower(name);
    // A name that `what` begins, or that begins it, is one edit away (none
    // when they differ only in letter case), however long the rest.
    const size_t common = std::min(given.size(), lower.size());
    size_t distance = 0;
    if (given.size() >= 3 && given.compare(0, common, lower, 0, common) == 0) {
      distance = given.size() == lower.size() ? 0 : 1;
    } else {
      distance = DistanceUpTo(given, lower, most, worked);
    }
    if (distance <= most) scored.emplace(std::string(name), distance);
  };
  for (const ExchangeNode& node : document.nodes) {
    if (!IsReference(node)) continue;
    consider(document.Text(node.name));
    if (const ExchangeFile* file = document.FileOf(node)) consider(document.Text(file->name));
  }
  if (cells) *cells = worked;
  std::vector<std::pair<size_t, std::string>> ranked;
  for (const auto& entry : scored) ranked.emplace_back(entry.second, entry.first);
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) out.push_back(ranked[i].second);
  return out;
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
