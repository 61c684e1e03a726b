#include "views/tree.h"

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

std::vector<Entry> InstancesOf(const ExchangeData& document, const ExchangeNode& node) {
  std::vector<Entry> entries;
  for (size_t owned = node.firstOwned; owned != kExchangeNone; owned = document.nodes[owned].nextOwned) {
    const ExchangeNode& child = document.nodes[owned];
    if (child.kind == ExchangeNodeKind::kInstance) entries.push_back({child.instancingIndex, owned});
  }
  return entries;
}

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

bool VisitTreeEntries(const ExchangeData& document, const std::function<bool(const TreeEntry&)>& visit) {
  // Depth first with an explicit stack: a structure may be deeper than the
  // call stack would like.
  struct Level {
    std::vector<Entry> entries;
    size_t next;
  };
  std::vector<Level> stack;
  stack.push_back({TopLevel(document), 0});
  TreeEntry item;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Entry entry = level.entries[level.next++];
    const ExchangeNode& node = document.nodes[entry.node];
    const ExchangeFile* file = document.FileOf(node);
    item.level = stack.size() - 1;
    item.last = level.next == level.entries.size();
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
    std::vector<Entry> children = InstancesOf(document, node);
    if (!children.empty()) stack.push_back({std::move(children), 0});  // `level` is not used after this
  }
  return true;
}

}  // namespace tarnxml
