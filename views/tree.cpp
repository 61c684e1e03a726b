#include "views/tree.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace tarnxml {

const char* KindWord(const ExchangeData& document, const ExchangeNode& node) {
  switch (node.kind) {
    case ExchangeNodeKind::kProduct:
      return document.IsPart(node) ? "part" : "product";
    case ExchangeNodeKind::kDrawing:
      return "drawing";
    case ExchangeNodeKind::kProcess:
      return "process";
    case ExchangeNodeKind::kDefinitionDocument:
      return "definition document";
    case ExchangeNodeKind::kClassificationDocument:
      return "classification document";
    case ExchangeNodeKind::kDocument:
      return "document";
    case ExchangeNodeKind::kRepresentation:
      return "representation";
    case ExchangeNodeKind::kInstance:
      return "instance";
  }
  return "";
}

namespace {

// One entry of the tree: a reference node, reached through an instance or not.
struct Entry {
  size_t node;
  size_t instance;  // kExchangeNone at the top level
};

bool IsDocumentKind(ExchangeNodeKind kind) {
  return kind == ExchangeNodeKind::kDefinitionDocument || kind == ExchangeNodeKind::kClassificationDocument ||
         kind == ExchangeNodeKind::kDocument;
}

std::vector<Entry> TopLevel(const ExchangeData& document) {
  std::vector<Entry> entries;
  auto add = [&](ExchangeNodeKind kind) {
    for (size_t i = 0; i < document.nodes.size(); ++i) {
      const ExchangeNode& node = document.nodes[i];
      if (node.kind == kind && node.instancedBy == 0) entries.push_back({i, kExchangeNone});
    }
  };
  add(ExchangeNodeKind::kProduct);
  add(ExchangeNodeKind::kDrawing);
  add(ExchangeNodeKind::kProcess);
  add(ExchangeNodeKind::kDefinitionDocument);
  add(ExchangeNodeKind::kClassificationDocument);
  add(ExchangeNodeKind::kDocument);
  return entries;
}

}  // namespace

DocumentCounts CountNodes(const ExchangeData& document) {
  DocumentCounts counts;
  for (const ExchangeNode& node : document.nodes) {
    switch (node.kind) {
      case ExchangeNodeKind::kProduct:
        ++(document.IsPart(node) ? counts.parts : counts.products);
        break;
      case ExchangeNodeKind::kInstance:
        ++counts.instances;
        break;
      case ExchangeNodeKind::kDrawing:
        ++counts.drawings;
        break;
      case ExchangeNodeKind::kProcess:
        ++counts.processes;
        break;
      case ExchangeNodeKind::kRepresentation:
        break;
      default:
        if (IsDocumentKind(node.kind)) ++counts.documents;
    }
  }
  counts.files = static_cast<int64_t>(document.files.size());
  return counts;
}

DistinctCounts CountDistinct(const ExchangeData& document) {
  DistinctCounts counts;
  // Texts are numbered once each: a global identifier is its text's number.
  std::unordered_set<ExchangeText> seen[4];
  auto count = [&seen](int kind, ExchangeText uniqueId, int64_t& total) {
    if (uniqueId == 0 || seen[kind].insert(uniqueId).second) ++total;
  };
  for (const ExchangeNode& node : document.nodes) {
    switch (node.kind) {
      case ExchangeNodeKind::kProduct:
        if (document.IsPart(node))
          count(0, node.uniqueId, counts.parts);
        else
          count(1, node.uniqueId, counts.products);
        break;
      case ExchangeNodeKind::kDrawing:
        count(2, node.uniqueId, counts.drawings);
        break;
      case ExchangeNodeKind::kProcess:
        count(3, node.uniqueId, counts.processes);
        break;
      default:
        break;
    }
  }
  return counts;
}

namespace {

// The first instance in an owned list from `owned` on, or kExchangeNone.
ExchangeIndex NextInstance(const ExchangeData& document, ExchangeIndex owned) {
  while (owned != kExchangeNone && document.nodes[owned].kind != ExchangeNodeKind::kInstance)
    owned = document.nodes[owned].nextOwned;
  return owned;
}

}  // namespace

bool VisitTreeEntries(const ExchangeData& document, const std::function<bool(const TreeEntry&)>& visit) {
  // Depth first with an explicit stack: a structure may be deeper than the
  // call stack would like. Below the top a level is the next instance of
  // its product's owned list, a few bytes however deep the structure, so
  // that the walk needs no more than a small part of the document's size.
  const std::vector<Entry> top = TopLevel(document);
  std::vector<ExchangeIndex> stack;  // per level below the top: the next instance to visit
  size_t nextTop = 0;
  TreeEntry item;
  for (;;) {
    Entry entry;
    bool last;
    if (stack.empty()) {
      if (nextTop == top.size()) break;
      entry = top[nextTop++];
      last = nextTop == top.size();
    } else {
      const ExchangeIndex instance = stack.back();
      if (instance == kExchangeNone) {
        stack.pop_back();
        continue;
      }
      stack.back() = NextInstance(document, document.nodes[instance].nextOwned);
      entry = {document.nodes[instance].instancingIndex, instance};
      last = stack.back() == kExchangeNone;
    }
    const ExchangeNode& node = document.nodes[entry.node];
    const ExchangeFile* file = document.FileOf(node);
    item.level = stack.size();
    item.last = last;
    if (entry.instance == kExchangeNone) {
      item.instance.reset();
    } else {
      item.instance = document.Str(document.nodes[entry.instance].name);
    }
    item.name = document.Str(node.name);
    item.kind = KindWord(document, node);
    item.id = document.Str(node.idItem);
    item.uniqueId = document.Str(node.uniqueId);
    if (file) {
      item.file = document.Str(file->name);
    } else {
      item.file.reset();
    }
    item.line = node.line;
    if (!visit(item)) return false;
    const ExchangeIndex first = NextInstance(document, node.firstOwned);
    if (first != kExchangeNone) stack.push_back(first);
  }
  return true;
}

}  // namespace tarnxml
