// The ties between the nodes and files of an exchange document ("Owned",
// "Instancing", "FileRef"): gathered as texts while the document is parsed,
// then resolved to indexes and checked once every node is known.
#ifndef TARNXML_VIEWS_EXCHANGE_TIES_H
#define TARNXML_VIEWS_EXCHANGE_TIES_H

#include <string>
#include <vector>

#include "views/exchange_reader.h"
#include "views/view_status.h"

namespace tarnxml {

// The ties of a node as their texts, until every node is known.
struct PendingTies {
  ExchangeText owned = 0;
  ExchangeText instancing = 0;
  ExchangeText fileRef = 0;
};

// What the parse gathers for the ties: node n's ties, and the node or file
// whose "id" is text n (kExchangeNone for none).
struct ExchangeTieTables {
  std::vector<PendingTies> pending;
  std::vector<ExchangeIndex> nodeOfText;
  std::vector<ExchangeIndex> fileOfText;

  // The node that a tie's text names, or kExchangeNone.
  ExchangeIndex NodeNamed(ExchangeText text) const {
    return text < nodeOfText.size() ? nodeOfText[text] : kExchangeNone;
  }
  // The file that a tie's text names, or kExchangeNone.
  ExchangeIndex FileNamed(ExchangeText text) const {
    return text < fileOfText.size() ? fileOfText[text] : kExchangeNone;
  }
};

// Resolves the ties of `doc`'s nodes from `tables`, checks that each names
// a node or file of the right kind, ties each part to its representation and
// each owner to the nodes it owns, then frees the tables. A refusal names
// `source`, the line and the node at fault.
ViewStatus ResolveExchangeTies(const std::string& source, ExchangeTieTables& tables, ExchangeData& doc);

}  // namespace tarnxml

#endif
