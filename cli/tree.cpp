#include "cli/tree.h"

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/json_output.h"
#include "cli/terminal.h"
#include "tarnxml/Names.h"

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

// The first four pieces of each set are four columns wide, which keeps the levels aligned
// whichever of them an ancestor leaves in the prefix.
const Glyphs kAsciiGlyphs = {"|-- ", "`-- ", "|   ", "    ", " -> "};
const Glyphs kUnicodeGlyphs = {"\u251c\u2500\u2500 ", "\u2514\u2500\u2500 ", "\u2502   ", "    ", " \u2192 "};

}  // namespace

std::string Printable(std::string_view text) {
  if (text.empty()) return "\"\"";
  return tarnxml::Escaped(text);
}

JsonValue CountsJson(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct, bool known) {
  JsonValue json = JsonValue::object();
  for (const tarnxml::KeyedCount& count : tarnxml::CountsByKey(counts))
    json[count.key] = known ? JsonValue(count.value) : JsonValue(nullptr);
  JsonValue& distinctJson = json["distinct"] = known ? JsonValue::object() : JsonValue(nullptr);
  if (known)
    for (const tarnxml::KeyedCount& count : tarnxml::CountsByKey(distinct)) distinctJson[count.key] = count.value;
  return json;
}

std::string CountOf(size_t count, const char* singular, const char* plural) {
  // Zero takes the plural: "0 warnings".
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

namespace {

// "11 parts", or "17 part placements of 11 parts" where the nodes count
// copies of one thing.
std::string Placed(int64_t count, int64_t distinct, const std::string& singular, const std::string& plural) {
  const size_t placed = static_cast<size_t>(count);
  if (distinct == count) return CountOf(placed, singular.c_str(), plural.c_str());
  return CountOf(placed, (singular + " placement").c_str(), (singular + " placements").c_str()) + " of " +
         CountOf(static_cast<size_t>(distinct), singular.c_str(), plural.c_str());
}

}  // namespace

std::string FormatCounts(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct) {
  return Placed(counts.products, distinct.products, "product", "products") + ", " +
         Placed(counts.parts, distinct.parts, "part", "parts") + ", " +
         CountOf(static_cast<size_t>(counts.instances), "instance", "instances") + ", " +
         Placed(counts.drawings, distinct.drawings, "drawing", "drawings") + ", " +
         Placed(counts.processes, distinct.processes, "process", "processes") + ", " +
         CountOf(static_cast<size_t>(counts.documents), "document", "documents") + ", " +
         CountOf(static_cast<size_t>(counts.files), "file", "files");
}

std::string RenderTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs style) {
  std::ostringstream out;
  // Drops whatever was drawn before a failure, so the caller gets the whole tree or nothing.
  if (!WriteTree(document, title, style, out, nullptr)) return std::string();
  return out.str();
}

namespace {

// "Frame (part, Frame.MORPart)"
std::string Describe(const tarnxml::TreeEntry& entry) {
  std::string text = Printable(entry.name) + " (" + entry.kind;
  if (entry.file) text += ", " + Printable(*entry.file);
  return text + ")";
}

}  // namespace

bool WriteTree(const tarnxml::ExchangeDocument& document, const std::string& title, TreeGlyphs style,
               std::ostream& stream, std::vector<tarnxml::Message>* messages) {
  const Glyphs& glyphs = style == TreeGlyphs::kUnicode ? kUnicodeGlyphs : kAsciiGlyphs;
  std::string out = Printable(title) + "\n";

  // The prefix of the entries at each level: what stands below each of
  // their ancestors, a line down or blank when the ancestor was the last.
  std::string prefix;
  std::vector<size_t> prefixEnd = {0};
  const bool whole = document.VisitTree(
      [&](const tarnxml::TreeEntry& entry) {
        const size_t level = static_cast<size_t>(entry.level);
        prefix.resize(prefixEnd[level]);
        prefixEnd.resize(level + 1);
        out += prefix;
        out += entry.last ? glyphs.last : glyphs.branch;
        if (entry.instance) {
          out += Printable(*entry.instance);
          out += glyphs.places;
        }
        out += Describe(entry);
        out += "\n";
        if (out.size() >= kFlushSize) {
          stream << out;
          out.clear();
        }
        prefix += entry.last ? glyphs.blank : glyphs.down;
        prefixEnd.push_back(prefix.size());
        return true;
      },
      messages);
  if (!whole) {
    stream << out;
    return false;
  }

  out += "\n" + FormatCounts(document.Counts(), document.Distinct()) + "\n";
  stream << out;
  return true;
}

bool WriteTreeJson(const tarnxml::ExchangeDocument& document, const std::string& path, std::ostream& stream,
                   std::vector<tarnxml::Message>* messages) {
  JsonValue head;
  head["version"] = kJsonVersion;
  head["document"] = path;
  head["counts"] = CountsJson(document.Counts(), document.Distinct(), true);
  head["entries"] = JsonValue::array();
  // The entries are written one by one, so that a big structure is never
  // held as one JSON value.
  std::string out = DumpJson(head);
  out.resize(out.size() - 2);  // "]}"
  bool first = true;
  const bool whole = document.VisitTree(
      [&](const tarnxml::TreeEntry& entry) {
        JsonValue item;
        item["level"] = entry.level;
        item["instance"] = entry.instance ? JsonValue(*entry.instance) : JsonValue(nullptr);
        item["name"] = entry.name;
        item["kind"] = entry.kind;
        item["id"] = entry.id;
        item["uniqueId"] = TextOrNull(entry.uniqueId);
        item["file"] = entry.file ? JsonValue(*entry.file) : JsonValue(nullptr);
        item["line"] = entry.line;
        out += first ? "" : ",";
        out += DumpJson(item);
        first = false;
        if (out.size() >= kFlushSize) {
          stream << out;
          out.clear();
        }
        return true;
      },
      messages);
  if (!whole) return false;
  out += "]}\n";
  stream << out;
  return true;
}
