#include "cli/graph.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/text.h"
#include "cli/tree.h"

namespace {

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushSize = 1 << 16;

}  // namespace

std::string DotQuoted(const std::string& text) {
  std::string out = "\"";
  // Printable keeps the bytes that may stand in a line and escapes the
  // others with a backslash, which DOT must read as a backslash. A
  // backslash also starts DOT's own escapes (\N for the node's name, \l
  // for a line break) and Graphviz reads entities (&lt;, &#65;) in labels:
  // both are written so that they are drawn as they stand.
  const std::string printable = text.empty() ? std::string() : Printable(text);
  for (char c : printable) {
    if (c == '&') {
      out += "&amp;";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void WriteTreeDot(const tarnxml::ProductStructure& structure, const std::string& title, std::ostream& stream) {
  std::string out = "digraph structure {\n  label=" + DotQuoted(title) +
                    ";\n  labelloc=t;\n  rankdir=LR;\n  node [shape=box, fontname=\"sans-serif\"];\n"
                    "  edge [fontname=\"sans-serif\"];\n";
  auto flush = [&]() {
    if (out.size() < kFlushSize) return;
    stream << out;
    out.clear();
  };
  for (size_t i = 0; i < structure.references.size(); ++i) {
    const tarnxml::StructureReference& reference = structure.references[i];
    // Two lines: the name, then the kind and the file; the line break is
    // DOT's "\n", not an escaped newline of the text.
    std::string second = reference.kind;
    if (reference.file) second += ", " + *reference.file;
    std::string label = DotQuoted(reference.name);
    label.pop_back();
    label += "\\n" + DotQuoted(second).substr(1);
    out +=
        "  n" + std::to_string(i) + " [label=" + label + (reference.kind == "part" ? "" : ", style=rounded") + "];\n";
    flush();
  }
  for (size_t i = 0; i < structure.references.size(); ++i) {
    // One edge per reference placed, with its count, in the order of its
    // first placement.
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    std::unordered_map<uint64_t, size_t> edgeOf;
    for (const tarnxml::StructurePlacement& placement : structure.references[i].placements) {
      auto found = edgeOf.emplace(placement.reference, edges.size());
      if (found.second) {
        edges.push_back({placement.reference, 1});
      } else {
        ++edges[found.first->second].second;
      }
    }
    for (const auto& edge : edges)
      out += "  n" + std::to_string(i) + " -> n" + std::to_string(edge.first) + " [label=\"" +
             std::to_string(edge.second) + "\"];\n";
    flush();
  }
  out += "}\n";
  stream << out;
}
