/*
 * Compares two read documents and lists the update modes, nodes, owners, values and file locations
 * that differ. Every node outside the representations gets a key from KeyOf, and DiffDocuments
 * indexes both documents by it. The walk over the old nodes finds the removed ones and has to come
 * first, because the walk over the new nodes pairs added instances with them. Nodes found on both
 * sides are turned into name and value lists by ItemsOf, which Compare sets against each other.
 * Keys and indexes hold views of the documents' texts, so both documents must stay alive and
 * unchanged meanwhile.
 */
#include "views/diff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "views/tree.h"

namespace tarnxml {

namespace {

// For these kinds KeyOf tries the file's location ahead of the identifier: the identifier is new
// at every build, and matching by it would show an untouched document as one removed and one
// added.
bool IsFileMatched(ExchangeNodeKind kind) {
  return kind == ExchangeNodeKind::kDefinitionDocument || kind == ExchangeNodeKind::kClassificationDocument ||
         kind == ExchangeNodeKind::kDocument;
}

// What a node is matched by across the two documents.
struct Key {
  char how;  // 'u' global identifier, 'f' file location, 'n' name (a node with neither)
  // Part of the key, so that a product and an instance with the same name or identifier never
  // match each other.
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

// The order of the tests is the matching rule. A file-matched kind without a file falls through to
// its identifier. Text 0 is the empty text, so a "UniqueID" without an "External" value counts as
// no identifier and the node goes by its name.
Key KeyOf(const ExchangeData& document, const ExchangeNode& node) {
  if (IsFileMatched(node.kind)) {
    const ExchangeFile* file = document.FileOf(node);
    if (file) return {'f', node.kind, document.Text(file->location)};
  }
  if (node.uniqueId != 0) return {'u', node.kind, document.Text(node.uniqueId)};
  return {'n', node.kind, document.Text(node.name)};
}

// The first node of each key, representations left out (they belong to their part).
using KeyIndex = std::unordered_map<Key, ExchangeIndex, KeyHash>;

// `order` receives the indexed nodes in document order, which the hash map cannot give; it makes
// the order of the reported lists repeatable.
KeyIndex IndexOf(const ExchangeData& document, std::vector<ExchangeIndex>& order) {
  KeyIndex index;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& node = document.nodes[i];
    if (node.kind == ExchangeNodeKind::kRepresentation) continue;
    // emplace leaves an existing entry alone, so of several nodes with one key the first stands
    // for all, and the later ones are not in `order` either.
    if (index.emplace(KeyOf(document, node), static_cast<ExchangeIndex>(i)).second) {
      order.push_back(static_cast<ExchangeIndex>(i));
    }
  }
  return index;
}

bool IsModeItem(std::string_view name) {
  // The length test comes first so that size() - 4 cannot wrap. The "@" is what the reader puts
  // before attribute names, so a child element named "updateMode" does not count, while the
  // attribute "@updateMode" does.
  return name.size() > 5 && name.substr(0, 7) == "@update" && name.substr(name.size() - 4) == "Mode";
}

std::string Replaced(std::string_view text, std::string_view what, const char* with) {
  std::string out(text);
  // find() meets an empty text at every position, so without this return a node that has no
  // identifier would keep the loop inserting without end.
  if (what.empty()) return out;
  // The search goes on behind the inserted text. With the identifier "ID", starting again at `at`
  // would find it inside "<UniqueID>" and never finish.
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
Items ItemsOf(const ExchangeData& document, const ExchangeNode& node, bool times) {
  Items items;
  auto add = [&](const ExchangeNode& from, const char* prefix) {
    // The identifier of `from`, not of `node`: a representation's values are cleared of the
    // representation's own identifier. With the identifier "12AB", "fam_12AB" becomes
    // "fam_<UniqueID>" on both sides and compares equal.
    const std::string_view own = document.Text(from.uniqueId);
    for (uint32_t i = 0; i < from.itemCount; ++i) {
      const ExchangeItem& item = document.items[from.firstItem + i];
      const std::string_view name = document.Text(item.name);
      // Modes are left out here because ModesOf compares them for the document as a whole;
      // otherwise one changed mode would mark every node that states it as changed.
      if (IsModeItem(name) || (!times && name == "TimeModified")) continue;
      items.emplace_back(prefix + std::string(name), Replaced(document.Text(item.value), own, "<UniqueID>"));
    }
  };
  add(node, "");
  if (node.representationIndex != kExchangeNone) add(document.nodes[node.representationIndex], "representation ");
  const ExchangeFile* file = document.FileOf(node);
  // Added even without a file, so that gaining one shows as a change from the empty text to the
  // location.
  items.emplace_back("file", file ? document.Str(file->location) : std::string());
  if (node.instancingIndex != kExchangeNone) {
    // What is placed, as the import identifies it: a renamed reference is
    // still the same one.
    const Key target = KeyOf(document, document.nodes[node.instancingIndex]);
    items.emplace_back("places", std::string(target.text));
  }
  return items;
}

// Pairs values by name and position; in `byName` the first list of a pair is the old one, the
// second the new one. Names come out in the order of `after`, then those found only in `before`.
// Since position decides, removing the first of two values gives two changes: A, B against B
// yields A to B, then B to nothing.
std::vector<DiffValueChange> Compare(const Items& before, const Items& after) {
  // Items of one name are compared in their order.
  std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> byName;
  std::vector<std::string> names;
  for (const auto& item : after) {
    // Looked up before the line below, since operator[] creates the entry and the name would then
    // never count as new.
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
      // A missing value stays nullopt, which is unequal to an empty text: an item that disappears
      // is reported even if its value was empty.
      DiffValueChange change{name, std::nullopt, std::nullopt};
      if (i < values.first.size()) change.before = values.first[i];
      if (i < values.second.size()) change.after = values.second[i];
      if (change.before != change.after) changes.push_back(std::move(change));
    }
  }
  return changes;
}

DiffNode Describe(const ExchangeData& document, const ExchangeNode& node) {
  DiffNode out;
  out.kind = KindWord(document, node);
  out.name = document.Str(node.name);
  out.uniqueId = document.Str(node.uniqueId);
  if (const ExchangeFile* file = document.FileOf(node)) out.file = document.Str(file->location);
  if (node.ownedIndex != kExchangeNone) out.parent = document.Str(document.nodes[node.ownedIndex].name);
  return out;
}

// The owner of an instance as a key, to tell a move.
std::string OwnerKey(const ExchangeData& document, const ExchangeNode& node) {
  // Empty means no owner. A real key is never empty, because it begins with its `how` letter, and
  // that letter also keeps an identifier apart from a name of the same text.
  if (node.ownedIndex == kExchangeNone) return std::string();
  const Key key = KeyOf(document, document.nodes[node.ownedIndex]);
  return std::string(1, key.how) + std::string(key.text);
}

// What an instance places, as the import identifies it; empty when nothing.
std::string PlacedKey(const ExchangeData& document, const ExchangeNode& node) {
  if (node.instancingIndex == kExchangeNone) return std::string();
  const Key key = KeyOf(document, document.nodes[node.instancingIndex]);
  return std::string(1, key.how) + std::string(key.text);
}

// What an instance places, as a person knows it: the file, or the name.
std::string PlacedName(const ExchangeData& document, const ExchangeNode& node) {
  if (node.instancingIndex == kExchangeNone) return std::string();
  const ExchangeNode& placed = document.nodes[node.instancingIndex];
  if (const ExchangeFile* file = document.FileOf(placed)) return document.Str(file->location);
  return document.Str(placed.name);
}

// The update modes a document states: its containers' attributes and the
// nodes' mode attributes, each name with the values it has.
std::map<std::string, std::set<std::string>> ModesOf(const ExchangeData& document) {
  std::map<std::string, std::set<std::string>> modes;
  for (const auto* list : {&document.productStructureAttributes, &document.multiStructureAttributes}) {
    for (const ExchangeItem& item : *list) {
      const std::string_view name = document.Text(item.name);
      // substr(1) drops the "@". Values go into a set, so how many nodes state a mode, and which,
      // makes no difference.
      if (IsModeItem(name)) modes[std::string(name.substr(1))].insert(document.Str(item.value));
    }
  }
  for (const ExchangeNode& node : document.nodes) {
    for (uint32_t i = 0; i < node.itemCount; ++i) {
      const ExchangeItem& item = document.items[node.firstItem + i];
      const std::string_view name = document.Text(item.name);
      if (IsModeItem(name)) modes[std::string(name.substr(1))].insert(document.Str(item.value));
    }
  }
  return modes;
}

// The set is sorted, so the order in which a document states its modes does not show: "b" then "a"
// gives "a, b".
std::string Joined(const std::set<std::string>& values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : ", ") + value;
  return out;
}

}  // namespace

DocumentDiff DiffDocuments(const ExchangeData& before, const ExchangeData& after, bool times) {
  DocumentDiff result;

  const auto oldModes = ModesOf(before);
  const auto newModes = ModesOf(after);
  std::set<std::string> modeNames;
  for (const auto& mode : oldModes) modeNames.insert(mode.first);
  for (const auto& mode : newModes) modeNames.insert(mode.first);
  for (const std::string& name : modeNames) {
    auto o = oldModes.find(name);
    auto n = newModes.find(name);
    // A mode that only one document states has an empty text on the other side.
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
        // Added under another product with the name and the target of a
        // removed one: the same instance, to a person, moved.
        auto pair = removedInstances.find(std::make_pair(after.Str(node.name), PlacedKey(after, node)));
        // The second part is the PlacedKey; an instance that places nothing is too weak a match to
        // be called moved.
        if (pair != removedInstances.end() && !pair->first.second.empty()) {
          const ExchangeNode& old = before.nodes[pair->second];
          if (OwnerKey(before, old) != OwnerKey(after, node)) {
            // Comes in addition to the entries in `added` and `removed`, which stay. The pair was
            // found by key, but names and files are what is shown.
            result.looksMoved.push_back({after.Str(node.name), PlacedName(after, node), Describe(before, old).parent,
                                         Describe(after, node).parent});
            // Each removed instance explains at most one added one; two added copies need two
            // removed ones.
            removedInstances.erase(pair);
          }
        }
      }
      continue;
    }
    const ExchangeNode& old = before.nodes[match->second];
    // The owner is not among the items, so Compare cannot see a move. A node may be listed both
    // here and in `changed`.
    if (node.kind == ExchangeNodeKind::kInstance && OwnerKey(before, old) != OwnerKey(after, node)) {
      result.moved.push_back({Describe(after, node), Describe(before, old).parent});
    }
    std::vector<DiffValueChange> items = Compare(ItemsOf(before, old, times), ItemsOf(after, node, times));
    if (!items.empty()) result.changed.push_back({Describe(after, node), std::move(items)});
  }

  std::unordered_set<std::string_view> oldFiles, newFiles;
  for (const ExchangeFile& file : before.files) oldFiles.insert(before.Text(file.location));
  for (const ExchangeFile& file : after.files) newFiles.insert(after.Text(file.location));
  for (const ExchangeFile& file : after.files) {
    std::string_view location = after.Text(file.location);
    // The insert keeps a location that several files share from being listed twice. It puts new
    // locations into `oldFiles`, which does no harm to the next loop, as that one asks `newFiles`
    // only.
    if (oldFiles.count(location) == 0 && oldFiles.insert(location).second) result.filesAdded.emplace_back(location);
  }
  for (const ExchangeFile& file : before.files) {
    std::string_view location = before.Text(file.location);
    if (newFiles.count(location) == 0 && newFiles.insert(location).second) result.filesRemoved.emplace_back(location);
  }
  // `looksMoved` need not be tested: an entry there is made only after one in `added`.
  result.same = result.modes.empty() && result.removed.empty() && result.added.empty() && result.moved.empty() &&
                result.changed.empty() && result.filesAdded.empty() && result.filesRemoved.empty();
  return result;
}

}  // namespace tarnxml
