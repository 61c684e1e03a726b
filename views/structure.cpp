#include "views/structure.h"

#include <unordered_map>

#include "views/tree.h"

namespace tarnxml {

namespace {

// Empty when the node has no file, which differs from a file whose name is the empty text.
std::optional<std::string> FileName(const ExchangeData& document, const ExchangeNode& node) {
  const ExchangeFile* file = document.FileOf(node);
  return file ? std::optional<std::string>(document.Str(file->name)) : std::nullopt;
}

// A node that stands in the structure: a product or part, or a drawing or
// process that an instance places.
bool InStructure(const ExchangeNode& node) {
  return node.kind == ExchangeNodeKind::kProduct ||
         ((node.kind == ExchangeNodeKind::kDrawing || node.kind == ExchangeNodeKind::kProcess) && node.instancedBy > 0);
}

}  // namespace

ProductStructure StructureOf(const ExchangeData& document) {
  ProductStructure structure;
  // Each reference numbered at its first copy; its placements are those of
  // that copy (every copy of a reference places the same).
  std::unordered_map<uint64_t, uint64_t> numberOf;
  std::vector<size_t> firstCopy;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    if (!InStructure(document.nodes[i])) continue;
    if (numberOf.emplace(document.ReferenceKey(i), firstCopy.size()).second) firstCopy.push_back(i);
  }
  structure.references.reserve(firstCopy.size());
  for (size_t node : firstCopy) {
    const ExchangeNode& n = document.nodes[node];
    StructureReference reference;
    reference.name = document.Str(n.name);
    reference.kind = KindWord(document, n);
    reference.id = document.Str(n.idItem);
    reference.uniqueId = document.Str(n.uniqueId);
    reference.file = FileName(document, n);
    for (ExchangeIndex o = n.firstOwned; o != kExchangeNone; o = document.nodes[o].nextOwned) {
      const ExchangeNode& owned = document.nodes[o];
      if (owned.kind != ExchangeNodeKind::kInstance) continue;
      reference.placements.push_back(
          {numberOf.at(document.ReferenceKey(owned.instancingIndex)), document.Str(owned.name)});
    }
    structure.references.push_back(std::move(reference));
  }
  std::unordered_map<uint64_t, bool> topShown;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& n = document.nodes[i];
    if (n.kind != ExchangeNodeKind::kProduct || n.instancedBy != 0) continue;
    const uint64_t number = numberOf.at(document.ReferenceKey(i));
    if (topShown.emplace(number, true).second) structure.tops.push_back(number);
  }
  for (ExchangeNodeKind kind :
       {ExchangeNodeKind::kDrawing, ExchangeNodeKind::kProcess, ExchangeNodeKind::kDefinitionDocument,
        ExchangeNodeKind::kClassificationDocument, ExchangeNodeKind::kDocument}) {
    for (const ExchangeNode& n : document.nodes) {
      if (n.kind != kind || n.instancedBy != 0) continue;
      TreeEntry entry;
      entry.name = document.Str(n.name);
      entry.kind = KindWord(document, n);
      entry.id = document.Str(n.idItem);
      entry.uniqueId = document.Str(n.uniqueId);
      entry.file = FileName(document, n);
      entry.line = n.line;
      structure.others.push_back(std::move(entry));
    }
  }
  if (!structure.others.empty()) structure.others.back().last = true;
  return structure;
}

}  // namespace tarnxml
