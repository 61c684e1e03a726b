#include "views/exchange_ties.h"

#include <utility>

#include "views/exchange_messages.h"

namespace tarnxml {

namespace {

ViewStatus MissingNode(const std::string& source, const ExchangeData& doc, const ExchangeNode& node, const char* field,
                       ExchangeText target) {
  return ExchangeFailure(source, node,
                         ExchangeNodeName(doc, node) + ": \"" + field + "\" names " + ExchangeQuoted(doc.Text(target)) +
                             ", which is no node of the document");
}

// Resolves and checks the ties of every node, in document order.
ViewStatus ResolveEach(const std::string& source, const ExchangeTieTables& tables, ExchangeData& doc) {
  std::vector<ExchangeNode>& nodes = doc.nodes;
  auto name = [&doc](const ExchangeNode& node) { return ExchangeNodeName(doc, node); };
  for (size_t i = 0; i < nodes.size(); ++i) {
    ExchangeNode& node = nodes[i];
    const PendingTies& ties = tables.pending[i];
    auto fail = [&source, &node](std::string what) { return ExchangeFailure(source, node, std::move(what)); };
    const bool instance = node.kind == ExchangeNodeKind::kInstance;
    const bool representation = node.kind == ExchangeNodeKind::kRepresentation;

    if (ties.fileRef != 0) {
      node.fileIndex = tables.FileNamed(ties.fileRef);
      if (node.fileIndex == kExchangeNone) {
        return fail(name(node) + ": \"FileRef\" names " + ExchangeQuoted(doc.Text(ties.fileRef)) +
                    ", which is no \"File\" of the document");
      }
    }

    if (ties.owned != 0) {
      if (!instance && !representation) {
        return fail(name(node) +
                    " has an \"Owned\" child; only instances and "
                    "representations are owned");
      }
      node.ownedIndex = tables.NodeNamed(ties.owned);
      if (node.ownedIndex == kExchangeNone) return MissingNode(source, doc, node, "Owned", ties.owned);
      const ExchangeNode& owner = nodes[node.ownedIndex];
      if (owner.kind != ExchangeNodeKind::kProduct) {
        return fail(name(node) + ": \"Owned\" names " + name(owner) + ", which is not a \"Product\"");
      }
    } else if (instance || representation) {
      return fail(name(node) + " has no \"Owned\"");
    }

    if (ties.instancing != 0) {
      if (!instance) return fail(name(node) + " has an \"Instancing\" child; only instances have one");
      node.instancingIndex = tables.NodeNamed(ties.instancing);
      if (node.instancingIndex == kExchangeNone) return MissingNode(source, doc, node, "Instancing", ties.instancing);
      const ExchangeNode& target = nodes[node.instancingIndex];
      if (!IsExchangeReference(target.kind)) {
        return fail(name(node) + ": \"Instancing\" names " + name(target) + ", which is not a reference");
      }
    } else if (instance) {
      return fail(name(node) + " has no \"Instancing\"");
    }
  }
  return ViewStatus::OK();
}

// The representation of each part, the first one in document order.
ViewStatus TieRepresentations(const std::string& source, ExchangeData& doc) {
  std::vector<ExchangeNode>& nodes = doc.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ExchangeNode& node = nodes[i];
    if (node.kind != ExchangeNodeKind::kRepresentation) continue;
    ExchangeNode& owner = nodes[node.ownedIndex];
    if (owner.representationIndex != kExchangeNone) {
      return ExchangeFailure(source, node,
                             ExchangeNodeName(doc, node) + ": " + ExchangeNodeName(doc, owner) +
                                 " already has the representation " +
                                 ExchangeQuoted(doc.Text(nodes[owner.representationIndex].id)));
    }
    owner.representationIndex = static_cast<ExchangeIndex>(i);
  }
  return ViewStatus::OK();
}

// Back ties: each owner's list in document order, made back to front.
void TieBack(std::vector<ExchangeNode>& nodes) {
  for (size_t i = nodes.size(); i-- > 0;) {
    ExchangeNode& node = nodes[i];
    if (node.ownedIndex != kExchangeNone) {
      ExchangeNode& owner = nodes[node.ownedIndex];
      node.nextOwned = owner.firstOwned;
      owner.firstOwned = static_cast<ExchangeIndex>(i);
    }
    if (node.instancingIndex != kExchangeNone) ++nodes[node.instancingIndex].instancedBy;
  }
}

}  // namespace

ViewStatus ResolveExchangeTies(const std::string& source, ExchangeTieTables& tables, ExchangeData& doc) {
  ViewStatus status = ResolveEach(source, tables, doc);
  if (!status.ok()) return status;
  std::vector<PendingTies>().swap(tables.pending);
  std::vector<ExchangeIndex>().swap(tables.nodeOfText);
  std::vector<ExchangeIndex>().swap(tables.fileOfText);
  status = TieRepresentations(source, doc);
  if (!status.ok()) return status;
  TieBack(doc.nodes);
  return ViewStatus::OK();
}

}  // namespace tarnxml
