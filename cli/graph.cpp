#include "cli/graph.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cli/tree.h"

namespace {

using tarnxml::ExchangeDocument;
using tarnxml::ExchangeIndex;
using tarnxml::ExchangeNode;
using tarnxml::kExchangeNone;

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushSize = 1 << 16;

// Copies of one reference share their global identifier; a node without one
// is its own.
uint64_t KeyOf(const ExchangeDocument& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return n.uniqueId != 0 ? (uint64_t{1} << 63) | n.uniqueId : node;
}

}  // namespace

std::string DotQuoted(const std::string& text) {
  std::string out = "\"";
  // Printable keeps the bytes that may stand in a line and escapes the
  // others with a backslash, which DOT must read as a backslash.
  const std::string printable = text.empty() ? std::string() : Printable(text);
  for (char c : printable) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void WriteTreeDot(const ExchangeDocument& document, const std::string& title, std::ostream& stream) {
  std::string out = "digraph structure {\n  label=" + DotQuoted(title) +
                    ";\n  labelloc=t;\n  rankdir=LR;\n  node [shape=box, fontname=\"sans-serif\"];\n"
                    "  edge [fontname=\"sans-serif\"];\n";
  std::unordered_map<uint64_t, size_t> numberOf;  // reference key -> node number in the graph
  std::vector<size_t> pending;                    // references whose placements are still to be written

  // The graph's number of a reference, writing its node the first time.
  auto numberFor = [&](size_t node) {
    auto found = numberOf.emplace(KeyOf(document, node), numberOf.size());
    if (found.second) {
      const ExchangeNode& n = document.nodes[node];
      // A line break of the label is DOT's "\n", not an escaped newline.
      std::string quoted = DotQuoted(document.Str(n.name));
      std::string second = KindWord(document, n);
      if (const tarnxml::ExchangeFile* file = document.FileOf(n)) second += ", " + document.Str(file->name);
      quoted.pop_back();
      quoted += "\\n" + DotQuoted(second).substr(1);
      out += "  n" + std::to_string(found.first->second) + " [label=" + quoted +
             (document.IsPart(n) ? "" : ", style=rounded") + "];\n";
      pending.push_back(node);
    }
    return found.first->second;
  };

  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind == tarnxml::ExchangeNodeKind::kProduct && node.instancedBy == 0) numberFor(i);
  }
  // Breadth first over the references: each one's placements once.
  for (size_t at = 0; at < pending.size(); ++at) {
    const size_t parent = pending[at];
    const size_t from = numberOf[KeyOf(document, parent)];
    std::vector<std::pair<size_t, uint64_t>> edges;  // graph number, count, in the order of the first instance
    std::unordered_map<size_t, size_t> edgeOf;
    for (ExchangeIndex i = document.nodes[parent].firstOwned; i != kExchangeNone; i = document.nodes[i].nextOwned) {
      const ExchangeNode& child = document.nodes[i];
      if (child.kind != tarnxml::ExchangeNodeKind::kInstance) continue;
      const size_t to = numberFor(child.instancingIndex);
      auto found = edgeOf.emplace(to, edges.size());
      if (found.second) {
        edges.push_back({to, 1});
      } else {
        ++edges[found.first->second].second;
      }
    }
    for (const auto& edge : edges)
      out += "  n" + std::to_string(from) + " -> n" + std::to_string(edge.first) + " [label=\"" +
             std::to_string(edge.second) + "\"];\n";
    if (out.size() >= kFlushSize) {
      stream << out;
      out.clear();
    }
  }
  out += "}\n";
  stream << out;
}
