#include "views/exchange_cycles.h"

#include <vector>

#include "views/exchange_messages.h"

namespace tarnxml {

namespace {

struct Frame {
  ExchangeIndex node;  // a reference node
  ExchangeIndex next;  // the next of its owned nodes to visit
  ExchangeIndex via;   // the instance that led here (kExchangeNone at the top)
};

ViewStatus CycleError(const std::string& source, const ExchangeData& doc, const std::vector<Frame>& path,
                      size_t closing, size_t target) {
  const std::vector<ExchangeNode>& nodes = doc.nodes;
  auto quoted = [&doc, &nodes](size_t i) { return ExchangeQuoted(doc.Text(nodes[i].id)); };
  size_t from = 0;
  while (path[from].node != target) ++from;
  std::string chain = quoted(target);
  for (size_t i = from + 1; i < path.size(); ++i) chain += " -> " + quoted(path[i].via) + " -> " + quoted(path[i].node);
  chain += " -> " + quoted(closing) + " -> " + quoted(target);
  return ExchangeFailure(source, nodes[closing], "the instances lead back to where they start: " + chain);
}

}  // namespace

// Depth-first walk with an explicit stack, so that a deep structure cannot
// exhaust the call stack.
ViewStatus CheckExchangeCycles(const std::string& source, const ExchangeData& doc) {
  const std::vector<ExchangeNode>& nodes = doc.nodes;
  enum : unsigned char { kUnseen, kOnPath, kDone };
  std::vector<unsigned char> state(nodes.size(), kUnseen);
  std::vector<Frame> path;
  for (size_t start = 0; start < nodes.size(); ++start) {
    if (state[start] != kUnseen || !IsExchangeReference(nodes[start].kind)) continue;
    path.push_back({static_cast<ExchangeIndex>(start), nodes[start].firstOwned, kExchangeNone});
    state[start] = kOnPath;
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == kExchangeNone) {
        state[top.node] = kDone;
        path.pop_back();
        continue;
      }
      const ExchangeIndex child = top.next;
      top.next = nodes[child].nextOwned;
      if (nodes[child].kind != ExchangeNodeKind::kInstance) continue;
      const ExchangeIndex target = nodes[child].instancingIndex;
      if (state[target] == kDone) continue;
      if (state[target] == kOnPath) return CycleError(source, doc, path, child, target);
      state[target] = kOnPath;
      path.push_back({target, nodes[target].firstOwned, child});
    }
  }
  return ViewStatus::OK();
}

}  // namespace tarnxml
