#include "cli/diff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cli/json_output.h"
#include "cli/tree.h"

namespace {

using tarnxml::ExchangeDocument;
using tarnxml::ExchangeIndex;
using tarnxml::ExchangeNode;
using tarnxml::ExchangeNodeKind;
using tarnxml::kExchangeNone;

bool IsFileMatched(ExchangeNodeKind kind) {
  return kind == ExchangeNodeKind::kDefinitionDocument || kind == ExchangeNodeKind::kClassificationDocument ||
         kind == ExchangeNodeKind::kDocument;
}

// What a node is matched by across the two documents.
struct Key {
  char how;  // 'u' global identifier, 'f' file location, 'n' name (a node with neither)
  ExchangeNodeKind kind;
  std::string_view text;
  bool operator==(const Key& other) const { return how == other.how && kind == other.kind && text == other.text; }
};

struct KeyHash {
  size_t operator()(const Key& key) const {
    return std::hash<std::string_view>()(key.text) * 31 + static_cast<size_t>(key.how) * 7 +
           static_cast<size_t>(key.kind);
  }
};

Key KeyOf(const ExchangeDocument& document, const ExchangeNode& node) {
  if (IsFileMatched(node.kind)) {
    const tarnxml::ExchangeFile* file = document.FileOf(node);
    if (file) return {'f', node.kind, document.Text(file->location)};
  }
  if (node.uniqueId != 0) return {'u', node.kind, document.Text(node.uniqueId)};
  return {'n', node.kind, document.Text(node.name)};
}

// The first node of each key, representations left out (they belong to their part).
using KeyIndex = std::unordered_map<Key, ExchangeIndex, KeyHash>;

KeyIndex IndexOf(const ExchangeDocument& document, std::vector<ExchangeIndex>& order) {
  KeyIndex index;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind == ExchangeNodeKind::kRepresentation) continue;
    if (index.emplace(KeyOf(document, node), static_cast<ExchangeIndex>(i)).second) {
      order.push_back(static_cast<ExchangeIndex>(i));
    }
  }
  return index;
}

bool IsModeItem(std::string_view name) {
  return name.size() > 5 && name.substr(0, 7) == "@update" && name.substr(name.size() - 4) == "Mode";
}

std::string Replaced(std::string_view text, std::string_view what, const char* with) {
  std::string out(text);
  if (what.empty()) return out;
  for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + std::strlen(with))) {
    out.replace(at, what.size(), with);
  }
  return out;
}

using Items = std::vector<std::pair<std::string, std::string>>;

// The items of a node that the import compares: its own, its representation's
// (named "representation ..."), its file and what an instance places. A
// node's own identifier in a value ("fam_<UniqueID>") is left out of the
// comparison, since file-matched nodes get a new one at every build.
Items ItemsOf(const ExchangeDocument& document, const ExchangeNode& node, bool times) {
  Items items;
  auto add = [&](const ExchangeNode& from, const char* prefix) {
    const std::string_view own = document.Text(from.uniqueId);
    for (uint32_t i = 0; i < from.itemCount; ++i) {
      const tarnxml::ExchangeItem& item = document.items[from.firstItem + i];
      const std::string_view name = document.Text(item.name);
      if (IsModeItem(name) || (!times && name == "TimeModified")) continue;
      items.emplace_back(prefix + std::string(name), Replaced(document.Text(item.value), own, "<UniqueID>"));
    }
  };
  add(node, "");
  if (node.representationIndex != kExchangeNone) add(document.nodes[node.representationIndex], "representation ");
  const tarnxml::ExchangeFile* file = document.FileOf(node);
  items.emplace_back("file", file ? document.Str(file->location) : std::string());
  if (node.instancingIndex != kExchangeNone) {
    // What is placed, as the import identifies it: a renamed reference is
    // still the same one.
    const Key target = KeyOf(document, document.nodes[node.instancingIndex]);
    items.emplace_back("places", std::string(target.text));
  }
  return items;
}

std::vector<DiffValueChange> Compare(const Items& before, const Items& after) {
  // Items of one name are compared in their order.
  std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> byName;
  std::vector<std::string> names;
  for (const auto& item : after) {
    if (byName.find(item.first) == byName.end()) names.push_back(item.first);
    byName[item.first].second.push_back(item.second);
  }
  for (const auto& item : before) {
    if (byName.find(item.first) == byName.end()) names.push_back(item.first);
    byName[item.first].first.push_back(item.second);
  }
  std::vector<DiffValueChange> changes;
  for (const std::string& name : names) {
    const auto& values = byName[name];
    const size_t count = std::max(values.first.size(), values.second.size());
    for (size_t i = 0; i < count; ++i) {
      DiffValueChange change{name, std::nullopt, std::nullopt};
      if (i < values.first.size()) change.before = values.first[i];
      if (i < values.second.size()) change.after = values.second[i];
      if (change.before != change.after) changes.push_back(std::move(change));
    }
  }
  return changes;
}

DiffNode Describe(const ExchangeDocument& document, const ExchangeNode& node) {
  DiffNode out;
  out.kind = KindWord(document, node);
  out.name = document.Str(node.name);
  out.uniqueId = document.Str(node.uniqueId);
  if (const tarnxml::ExchangeFile* file = document.FileOf(node)) out.file = document.Str(file->location);
  if (node.ownedIndex != kExchangeNone) out.parent = document.Str(document.nodes[node.ownedIndex].name);
  return out;
}

// The owner of an instance as a key, to tell a move.
std::string OwnerKey(const ExchangeDocument& document, const ExchangeNode& node) {
  if (node.ownedIndex == kExchangeNone) return std::string();
  const Key key = KeyOf(document, document.nodes[node.ownedIndex]);
  return std::string(1, key.how) + std::string(key.text);
}

// What an instance places, as the import identifies it; empty when nothing.
std::string PlacedKey(const ExchangeDocument& document, const ExchangeNode& node) {
  if (node.instancingIndex == kExchangeNone) return std::string();
  const Key key = KeyOf(document, document.nodes[node.instancingIndex]);
  return std::string(1, key.how) + std::string(key.text);
}

// What an instance places, as a person knows it: the file, or the name.
std::string PlacedName(const ExchangeDocument& document, const ExchangeNode& node) {
  if (node.instancingIndex == kExchangeNone) return std::string();
  const ExchangeNode& placed = document.nodes[node.instancingIndex];
  if (const tarnxml::ExchangeFile* file = document.FileOf(placed)) return document.Str(file->location);
  return document.Str(placed.name);
}

// The update modes a document states: its containers' attributes and the
// nodes' mode attributes, each name with the values it has.
std::map<std::string, std::set<std::string>> ModesOf(const ExchangeDocument& document) {
  std::map<std::string, std::set<std::string>> modes;
  for (const auto* list : {&document.productStructureAttributes, &document.multiStructureAttributes}) {
    for (const tarnxml::ExchangeItem& item : *list) {
      const std::string_view name = document.Text(item.name);
      if (IsModeItem(name)) modes[std::string(name.substr(1))].insert(document.Str(item.value));
    }
  }
  for (const ExchangeNode& node : document.nodes) {
    for (uint32_t i = 0; i < node.itemCount; ++i) {
      const tarnxml::ExchangeItem& item = document.items[node.firstItem + i];
      const std::string_view name = document.Text(item.name);
      if (IsModeItem(name)) modes[std::string(name.substr(1))].insert(document.Str(item.value));
    }
  }
  return modes;
}

std::string Joined(const std::set<std::string>& values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : ", ") + value;
  return out;
}

std::string Quote(const std::optional<std::string>& text) {
  return text ? "\"" + Printable(*text).substr(text->empty() ? 2 : 0) + "\"" : std::string("(none)");
}

std::string Line(const char* what, const DiffNode& node) {
  std::string line = std::string(what) + " " + node.kind + " " + Printable(node.name);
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

JsonValue OptionalJson(const std::optional<std::string>& text) { return text ? JsonValue(*text) : JsonValue(nullptr); }

}  // namespace

DiffResult DiffDocuments(const ExchangeDocument& before, const ExchangeDocument& after, bool times) {
  DiffResult result;

  const auto oldModes = ModesOf(before);
  const auto newModes = ModesOf(after);
  std::set<std::string> modeNames;
  for (const auto& mode : oldModes) modeNames.insert(mode.first);
  for (const auto& mode : newModes) modeNames.insert(mode.first);
  for (const std::string& name : modeNames) {
    auto o = oldModes.find(name);
    auto n = newModes.find(name);
    std::string from = o == oldModes.end() ? std::string() : Joined(o->second);
    std::string to = n == newModes.end() ? std::string() : Joined(n->second);
    if (from != to) result.modes.push_back({name, from, to});
  }

  std::vector<ExchangeIndex> oldOrder, newOrder;
  const KeyIndex oldIndex = IndexOf(before, oldOrder);
  const KeyIndex newIndex = IndexOf(after, newOrder);
  // Removed instances by name and what they place, to pair with added ones.
  std::multimap<std::pair<std::string, std::string>, ExchangeIndex> removedInstances;
  for (ExchangeIndex i : oldOrder) {
    if (newIndex.find(KeyOf(before, before.nodes[i])) == newIndex.end()) {
      result.removed.push_back(Describe(before, before.nodes[i]));
      if (before.nodes[i].kind == ExchangeNodeKind::kInstance)
        removedInstances.emplace(std::make_pair(before.Str(before.nodes[i].name), PlacedKey(before, before.nodes[i])),
                                 i);
    }
  }
  for (ExchangeIndex i : newOrder) {
    const ExchangeNode& node = after.nodes[i];
    auto match = oldIndex.find(KeyOf(after, node));
    if (match == oldIndex.end()) {
      result.added.push_back(Describe(after, node));
      if (node.kind == ExchangeNodeKind::kInstance) {
        auto pair = removedInstances.find(std::make_pair(after.Str(node.name), PlacedKey(after, node)));
        if (pair != removedInstances.end() && !pair->first.second.empty()) {
          const ExchangeNode& old = before.nodes[pair->second];
          if (OwnerKey(before, old) != OwnerKey(after, node)) {
            result.looksMoved.push_back({after.Str(node.name), PlacedName(after, node), Describe(before, old).parent,
                                         Describe(after, node).parent});
            removedInstances.erase(pair);
          }
        }
      }
      continue;
    }
    const ExchangeNode& old = before.nodes[match->second];
    if (node.kind == ExchangeNodeKind::kInstance && OwnerKey(before, old) != OwnerKey(after, node)) {
      result.moved.push_back({Describe(after, node), Describe(before, old).parent});
    }
    std::vector<DiffValueChange> items = Compare(ItemsOf(before, old, times), ItemsOf(after, node, times));
    if (!items.empty()) result.changed.push_back({Describe(after, node), std::move(items)});
  }

  std::unordered_set<std::string_view> oldFiles, newFiles;
  for (const tarnxml::ExchangeFile& file : before.files) oldFiles.insert(before.Text(file.location));
  for (const tarnxml::ExchangeFile& file : after.files) newFiles.insert(after.Text(file.location));
  for (const tarnxml::ExchangeFile& file : after.files) {
    std::string_view location = after.Text(file.location);
    if (oldFiles.count(location) == 0 && oldFiles.insert(location).second) result.filesAdded.emplace_back(location);
  }
  for (const tarnxml::ExchangeFile& file : before.files) {
    std::string_view location = before.Text(file.location);
    if (newFiles.count(location) == 0 && newFiles.insert(location).second) result.filesRemoved.emplace_back(location);
  }
  return result;
}

std::string RenderDiff(const DiffResult& result) {
  if (result.Same()) return std::string();
  std::string out;
  for (const DiffMode& mode : result.modes) {
    out += "mode " + mode.name + ": " + (mode.before.empty() ? "(none)" : mode.before) + " -> " +
           (mode.after.empty() ? "(none)" : mode.after) + "\n";
  }
  for (const DiffNode& node : result.removed) out += Line("removed", node) + "\n";
  for (const DiffNode& node : result.added) out += Line("added", node) + "\n";
  for (const DiffMoved& moved : result.moved) {
    out += "moved " + moved.node.kind + " " + Printable(moved.node.name) + ": from " + Printable(moved.oldParent) +
           " to " + Printable(moved.node.parent) + "\n";
  }
  for (const DiffChanged& changed : result.changed) {
    DiffNode node = changed.node;
    node.parent.clear();
    const std::string head = Line("changed", node);
    for (const DiffValueChange& item : changed.items)
      out += head + ": " + item.item + ": " + Quote(item.before) + " -> " + Quote(item.after) + "\n";
  }
  for (const std::string& file : result.filesRemoved) out += "removed file " + Printable(file) + "\n";
  for (const std::string& file : result.filesAdded) out += "added file " + Printable(file) + "\n";
  for (const DiffLooksMoved& pair : result.looksMoved) {
    out += "note: instance " + Printable(pair.name) + (pair.places.empty() ? "" : " (" + Printable(pair.places) + ")") +
           " looks moved from " + Printable(pair.from) + " to " + Printable(pair.to) +
           "; without a uuid its identity follows its document\n";
  }
  if (!result.looksMoved.empty()) {
    out +=
        "note: " + CountOf(result.looksMoved.size(), "instance looks", "instances look") +
        " moved; the import removes and re-adds each (a uuid attribute keeps an instance's identity when it moves)\n";
  }
  out += CountOf(result.added.size(), "node", "nodes") + " added, " + std::to_string(result.removed.size()) +
         " removed, " + std::to_string(result.changed.size()) + " changed, " + std::to_string(result.moved.size()) +
         " moved; " + CountOf(result.filesAdded.size(), "file", "files") + " added, " +
         std::to_string(result.filesRemoved.size()) + " removed; " + CountOf(result.modes.size(), "mode", "modes") +
         " changed\n";
  return out;
}

std::string RenderDiffJson(const DiffResult& result, const std::string& oldPath, const std::string& newPath) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["old"] = oldPath;
  out["new"] = newPath;
  out["same"] = result.Same();
  JsonValue& modes = out["modes"] = JsonValue::array();
  for (const DiffMode& mode : result.modes)
    modes.push_back({{"name", mode.name}, {"old", TextOrNull(mode.before)}, {"new", TextOrNull(mode.after)}});
  JsonValue& removed = out["removed"] = JsonValue::array();
  for (const DiffNode& node : result.removed) removed.push_back(NodeJson(node));
  JsonValue& added = out["added"] = JsonValue::array();
  for (const DiffNode& node : result.added) added.push_back(NodeJson(node));
  JsonValue& moved = out["moved"] = JsonValue::array();
  for (const DiffMoved& entry : result.moved) {
    JsonValue node = NodeJson(entry.node);
    node["oldParent"] = entry.oldParent;
    moved.push_back(std::move(node));
  }
  JsonValue& changed = out["changed"] = JsonValue::array();
  for (const DiffChanged& entry : result.changed) {
    JsonValue node = NodeJson(entry.node);
    JsonValue& items = node["items"] = JsonValue::array();
    for (const DiffValueChange& item : entry.items)
      items.push_back({{"item", item.item}, {"old", OptionalJson(item.before)}, {"new", OptionalJson(item.after)}});
    changed.push_back(std::move(node));
  }
  out["files"] = {{"added", result.filesAdded}, {"removed", result.filesRemoved}};
  JsonValue& looksMoved = out["looksMoved"] = JsonValue::array();
  for (const DiffLooksMoved& pair : result.looksMoved)
    looksMoved.push_back(
        {{"name", pair.name}, {"places", TextOrNull(pair.places)}, {"from", pair.from}, {"to", pair.to}});
  return DumpJson(out) + "\n";
}
