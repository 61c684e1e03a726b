#include "cli/tree.h"

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/json_output.h"

namespace {

// Output is handed to the stream in pieces of about this size.
constexpr size_t kFlushSize = 1 << 16;

struct Glyphs {
  const char* branch;  // an entry with more entries after it
  const char* last;    // the last entry of its level
  const char* down;    // the prefix below an entry that has more after it
  const char* blank;   // the prefix below the last entry
  const char* places;  // between an instance's name and what it places
};

const Glyphs kAsciiGlyphs = {"|-- ", "`-- ", "|   ", "    ", " -> "};
const Glyphs kUnicodeGlyphs = {"\u251c\u2500\u2500 ", "\u2514\u2500\u2500 ", "\u2502   ", "    ", " \u2192 "};

}  // namespace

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

namespace {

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
  std::ostringstream out;
  WriteTree(document, title, style, out);
  return out.str();
}

void WriteTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs style,
               std::ostream& stream) {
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
    if (out.size() >= kFlushSize) {
      stream << out;
      out.clear();
    }

    std::vector<Entry> children = InstancesOf(document, node);
    if (!children.empty()) {
      std::string prefix = level.prefix + (last ? glyphs.blank : glyphs.down);
      stack.push_back({std::move(children), 0, std::move(prefix)});  // `level` is not used after this
    }
  }

  out += "\n" + FormatCounts(CountNodes(document)) + "\n";
  stream << out;
}

void WriteTreeJson(const tarnxml::ExchangeDocument& document, const std::string& path, std::ostream& stream) {
  const TreeCounts counts = CountNodes(document);
  JsonValue head;
  head["version"] = kJsonVersion;
  head["document"] = path;
  head["counts"] = {{"products", counts.products}, {"parts", counts.parts},         {"instances", counts.instances},
                    {"drawings", counts.drawings}, {"processes", counts.processes}, {"documents", counts.documents},
                    {"files", counts.files}};
  head["entries"] = JsonValue::array();
  // The entries are written one by one, so that a big structure is never
  // held as one JSON value.
  std::string out = DumpJson(head);
  out.resize(out.size() - 2);  // "]}"
  bool first = true;

  struct Level {
    std::vector<Entry> entries;
    size_t next;
  };
  std::vector<Level> stack;
  stack.push_back({TopLevel(document), 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Entry entry = level.entries[level.next++];
    const size_t depth = stack.size() - 1;
    const tarnxml::ExchangeNode& node = document.nodes[entry.node];
    const tarnxml::ExchangeFile* file = document.FileOf(node);
    JsonValue item;
    item["level"] = depth;
    item["instance"] = entry.instance == tarnxml::kExchangeNone
                           ? JsonValue(nullptr)
                           : JsonValue(document.Str(document.nodes[entry.instance].name));
    item["name"] = document.Str(node.name);
    item["kind"] = KindWord(document, node);
    item["id"] = document.Str(node.idItem);
    item["uniqueId"] = TextOrNull(document.Text(node.uniqueId));
    item["file"] = file ? JsonValue(document.Str(file->name)) : JsonValue(nullptr);
    item["line"] = node.line;
    out += first ? "" : ",";
    out += DumpJson(item);
    first = false;
    if (out.size() >= kFlushSize) {
      stream << out;
      out.clear();
    }
    std::vector<Entry> children = InstancesOf(document, node);
    if (!children.empty()) stack.push_back({std::move(children), 0});  // `level` is not used after this
  }
  out += "]}\n";
  stream << out;
}
