#include "cli/tree.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Glyphs {
  const char* branch;  // an entry with more entries after it
  const char* last;    // the last entry of its level
  const char* down;    // the prefix below an entry that has more after it
  const char* blank;   // the prefix below the last entry
  const char* places;  // between an instance's name and what it places
};

const Glyphs kAsciiGlyphs = {"|-- ", "`-- ", "|   ", "    ", " -> "};
const Glyphs kUnicodeGlyphs = {"\u251c\u2500\u2500 ", "\u2514\u2500\u2500 ", "\u2502   ", "    ", " \u2192 "};

// Names come from the document and may hold anything XML can: keep control
// characters from breaking the drawing.
std::string Printable(std::string_view text) {
  if (text.empty()) return "\"\"";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

const char* KindWord(const tarnxml::ExchangeDocument& document, const tarnxml::ExchangeNode& node) {
  switch (node.kind) {
    case tarnxml::ExchangeNodeKind::kProduct:
      return document.IsPart(node) ? "part" : "product";
    case tarnxml::ExchangeNodeKind::kDrawing:
      return "drawing";
    case tarnxml::ExchangeNodeKind::kProcess:
      return "process";
    case tarnxml::ExchangeNodeKind::kDefinitionDocument:
      return "definition document";
    case tarnxml::ExchangeNodeKind::kClassificationDocument:
      return "classification document";
    case tarnxml::ExchangeNodeKind::kDocument:
      return "document";
    case tarnxml::ExchangeNodeKind::kRepresentation:
      return "representation";
    case tarnxml::ExchangeNodeKind::kInstance:
      return "instance";
  }
  return "";
}

// "Frame (part, Frame.MORPart)"
std::string Describe(const tarnxml::ExchangeDocument& document, const tarnxml::ExchangeNode& node) {
  std::string text = Printable(document.Text(node.name)) + " (" + KindWord(document, node);
  if (const tarnxml::ExchangeFile* file = document.FileOf(node)) text += ", " + Printable(document.Text(file->name));
  return text + ")";
}

// One entry of the tree: a reference node, reached through an instance or not.
struct Entry {
  size_t node;
  size_t instance;  // tarnxml::kExchangeNone at the top level
};

std::vector<Entry> InstancesOf(const tarnxml::ExchangeDocument& document, const tarnxml::ExchangeNode& node) {
  std::vector<Entry> entries;
  for (size_t owned = node.firstOwned; owned != tarnxml::kExchangeNone; owned = document.nodes[owned].nextOwned) {
    const tarnxml::ExchangeNode& child = document.nodes[owned];
    if (child.kind == tarnxml::ExchangeNodeKind::kInstance) entries.push_back({child.instancingIndex, owned});
  }
  return entries;
}

bool IsDocumentKind(tarnxml::ExchangeNodeKind kind) {
  return kind == tarnxml::ExchangeNodeKind::kDefinitionDocument ||
         kind == tarnxml::ExchangeNodeKind::kClassificationDocument || kind == tarnxml::ExchangeNodeKind::kDocument;
}

std::vector<Entry> TopLevel(const tarnxml::ExchangeDocument& document) {
  std::vector<Entry> entries;
  auto add = [&](tarnxml::ExchangeNodeKind kind) {
    for (size_t i = 0; i < document.nodes.size(); ++i) {
      const tarnxml::ExchangeNode& node = document.nodes[i];
      if (node.kind == kind && node.instancedBy == 0) entries.push_back({i, tarnxml::kExchangeNone});
    }
  };
  add(tarnxml::ExchangeNodeKind::kProduct);
  add(tarnxml::ExchangeNodeKind::kDrawing);
  add(tarnxml::ExchangeNodeKind::kProcess);
  add(tarnxml::ExchangeNodeKind::kDefinitionDocument);
  add(tarnxml::ExchangeNodeKind::kClassificationDocument);
  add(tarnxml::ExchangeNodeKind::kDocument);
  return entries;
}

}  // namespace

TreeCounts CountNodes(const tarnxml::ExchangeDocument& document) {
  TreeCounts counts;
  for (const tarnxml::ExchangeNode& node : document.nodes) {
    switch (node.kind) {
      case tarnxml::ExchangeNodeKind::kProduct:
        ++(document.IsPart(node) ? counts.parts : counts.products);
        break;
      case tarnxml::ExchangeNodeKind::kInstance:
        ++counts.instances;
        break;
      case tarnxml::ExchangeNodeKind::kDrawing:
        ++counts.drawings;
        break;
      case tarnxml::ExchangeNodeKind::kProcess:
        ++counts.processes;
        break;
      case tarnxml::ExchangeNodeKind::kRepresentation:
        break;
      default:
        if (IsDocumentKind(node.kind)) ++counts.documents;
    }
  }
  counts.files = document.files.size();
  return counts;
}

std::string CountOf(size_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string FormatCounts(const TreeCounts& counts) {
  return CountOf(counts.products, "product", "products") + ", " + CountOf(counts.parts, "part", "parts") + ", " +
         CountOf(counts.instances, "instance", "instances") + ", " + CountOf(counts.drawings, "drawing", "drawings") +
         ", " + CountOf(counts.processes, "process", "processes") + ", " +
         CountOf(counts.documents, "document", "documents") + ", " + CountOf(counts.files, "file", "files");
}

std::string RenderTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs style) {
  const Glyphs& glyphs = style == TreeGlyphs::kUnicode ? kUnicodeGlyphs : kAsciiGlyphs;
  std::string out = Printable(title) + "\n";

  // Depth first with an explicit stack: a structure may be deeper than the
  // call stack would like.
  struct Level {
    std::vector<Entry> entries;
    size_t next;
    std::string prefix;
  };
  std::vector<Level> stack;
  stack.push_back({TopLevel(document), 0, ""});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Entry entry = level.entries[level.next++];
    const bool last = level.next == level.entries.size();
    const tarnxml::ExchangeNode& node = document.nodes[entry.node];

    out += level.prefix;
    out += last ? glyphs.last : glyphs.branch;
    if (entry.instance != tarnxml::kExchangeNone) {
      out += Printable(document.Text(document.nodes[entry.instance].name));
      out += glyphs.places;
    }
    out += Describe(document, node);
    out += "\n";

    std::vector<Entry> children = InstancesOf(document, node);
    if (!children.empty()) {
      std::string prefix = level.prefix + (last ? glyphs.blank : glyphs.down);
      stack.push_back({std::move(children), 0, std::move(prefix)});  // `level` is not used after this
    }
  }

  out += "\n" + FormatCounts(CountNodes(document)) + "\n";
  return out;
}
