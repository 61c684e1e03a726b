#include "cli/diff.h"

#include <optional>
#include <string>
#include <utility>

#include "cli/json_output.h"
#include "cli/text.h"
#include "cli/tree.h"

namespace {

using tarnxml::DiffChanged;
using tarnxml::DiffMode;
using tarnxml::DiffMoved;
using tarnxml::DiffNode;
using tarnxml::DiffValueChange;

// An absent value reads (none) without quotes, which keeps it apart from a present text of the
// same letters. For an empty text the first two characters of what Printable gives are cut off, so
// Printable must return at least two there: substr throws on fewer.
std::string Quote(const std::optional<std::string>& text) {
  return text ? "\"" + Printable(*text).substr(text->empty() ? 2 : 0) + "\"" : std::string("(none)");
}

// A node as its line names it after the line's first word.
std::string Line(const DiffNode& node) {
  std::string line = node.kind + " " + Printable(node.name);
  if (!node.file.empty()) line += " (" + Printable(node.file) + ")";
  if (!node.parent.empty()) line += " under " + Printable(node.parent);
  return line;
}

JsonValue NodeJson(const DiffNode& node) {
  return {{"kind", node.kind},
          {"name", node.name},
          {"uniqueId", TextOrNull(node.uniqueId)},
          {"file", TextOrNull(node.file)},
          {"parent", TextOrNull(node.parent)}};
}

// Null means that side had no value; an empty text stays an empty string, so a script can tell the
// two apart.
JsonValue OptionalJson(const std::optional<std::string>& text) { return text ? JsonValue(*text) : JsonValue(nullptr); }

}  // namespace

std::vector<DiffLine> DiffLines(const tarnxml::DocumentDiff& result) {
  std::vector<DiffLine> lines;
  if (result.same) return lines;
  for (const DiffMode& mode : result.modes) {
    lines.push_back({"mode", mode.name + ": " + (mode.before.empty() ? "(none)" : mode.before) + " -> " +
                                 (mode.after.empty() ? "(none)" : mode.after)});
  }
  for (const DiffNode& node : result.removed) lines.push_back({"removed", Line(node)});
  for (const DiffNode& node : result.added) lines.push_back({"added", Line(node)});
  for (const DiffMoved& moved : result.moved) {
    lines.push_back({"moved", moved.node.kind + " " + Printable(moved.node.name) + ": from " +
                                  Printable(moved.oldParent) + " to " + Printable(moved.node.parent)});
  }
  for (const DiffChanged& changed : result.changed) {
    DiffNode node = changed.node;
    node.parent.clear();
    const std::string head = Line(node);
    for (const DiffValueChange& item : changed.items)
      lines.push_back({"changed", head + ": " + item.item + ": " + Quote(item.before) + " -> " + Quote(item.after)});
  }
  for (const std::string& file : result.filesRemoved) lines.push_back({"removed", "file " + Printable(file)});
  for (const std::string& file : result.filesAdded) lines.push_back({"added", "file " + Printable(file)});
  for (const tarnxml::DiffLooksMoved& pair : result.looksMoved) {
    lines.push_back({"note:", "instance " + Printable(pair.name) +
                                  (pair.places.empty() ? "" : " (" + Printable(pair.places) + ")") +
                                  " looks moved from " + Printable(pair.from) + " to " + Printable(pair.to) +
                                  "; without a uuid its identity follows its document"});
  }
  if (!result.looksMoved.empty()) {
    lines.push_back(
        {"note:", CountOf(result.looksMoved.size(), "instance looks", "instances look") +
                      " moved; the import removes and re-adds each (a uuid attribute keeps an instance's identity "
                      "when it moves)"});
  }
  return lines;
}

std::string RenderDiff(const tarnxml::DocumentDiff& result) {
  if (result.same) return std::string();
  std::string out;
  for (const DiffLine& line : DiffLines(result)) out += line.word + " " + line.rest + "\n";
  out += CountOf(result.added.size(), "node", "nodes") + " added, " + std::to_string(result.removed.size()) +
         " removed, " + std::to_string(result.changed.size()) + " changed, " + std::to_string(result.moved.size()) +
         " moved; " + CountOf(result.filesAdded.size(), "file", "files") + " added, " +
         std::to_string(result.filesRemoved.size()) + " removed; " + CountOf(result.modes.size(), "mode", "modes") +
         " changed\n";
  return out;
}

std::string RenderDiffJson(const tarnxml::DocumentDiff& result, const std::string& oldPath,
                           const std::string& newPath) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["old"] = oldPath;
  out["new"] = newPath;
  out["same"] = result.same;
  // Each list is filled through its reference before the next key goes into `out`, so nothing
  // depends on a reference surviving a later insertion.
  JsonValue& modes = out["modes"] = JsonValue::array();
  for (const DiffMode& mode : result.modes)
    modes.push_back({{"name", mode.name}, {"old", TextOrNull(mode.before)}, {"new", TextOrNull(mode.after)}});
  JsonValue& removed = out["removed"] = JsonValue::array();
  for (const DiffNode& node : result.removed) removed.push_back(NodeJson(node));
  JsonValue& added = out["added"] = JsonValue::array();
  for (const DiffNode& node : result.added) added.push_back(NodeJson(node));
  JsonValue& moved = out["moved"] = JsonValue::array();
  for (const DiffMoved& entry : result.moved) {
    // The node's own "parent" is the new place; "oldParent" adds where it was.
    JsonValue node = NodeJson(entry.node);
    node["oldParent"] = entry.oldParent;
    moved.push_back(std::move(node));
  }
  JsonValue& changed = out["changed"] = JsonValue::array();
  for (const DiffChanged& entry : result.changed) {
    // Unlike the text form, a changed node keeps its parent here.
    JsonValue node = NodeJson(entry.node);
    JsonValue& items = node["items"] = JsonValue::array();
    for (const DiffValueChange& item : entry.items)
      items.push_back({{"item", item.item}, {"old", OptionalJson(item.before)}, {"new", OptionalJson(item.after)}});
    changed.push_back(std::move(node));
  }
  out["files"] = {{"added", result.filesAdded}, {"removed", result.filesRemoved}};
  JsonValue& looksMoved = out["looksMoved"] = JsonValue::array();
  for (const tarnxml::DiffLooksMoved& pair : result.looksMoved)
    looksMoved.push_back(
        {{"name", pair.name}, {"places", TextOrNull(pair.places)}, {"from", pair.from}, {"to", pair.to}});
  return DumpJson(out) + "\n";
}
