// How the exchange reader's parts word a refusal: the source, its line and
// what is wrong, with nodes named as a reader of the file finds them.
#ifndef TARNXML_VIEWS_EXCHANGE_MESSAGES_H
#define TARNXML_VIEWS_EXCHANGE_MESSAGES_H

#include <string>
#include <string_view>
#include <utility>

#include "views/exchange_reader.h"
#include "views/view_status.h"

namespace tarnxml {

inline std::string ExchangeQuoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A refusal of the document `source`, at the line of `node`'s element (none
// when the node's line is not known).
inline ViewStatus ExchangeFailure(const std::string& source, const ExchangeNode& node, std::string what) {
  if (node.line == 0) return ViewStatus::InFile(E_FAIL, source, std::move(what));
  return ViewStatus::AtLine(E_FAIL, source, node.line, std::move(what));
}

// "Product "ID_3"" as messages name a node.
inline std::string ExchangeNodeName(const ExchangeData& doc, const ExchangeNode& node) {
  return std::string(ExchangeNodeTag(node.kind)) + " " + ExchangeQuoted(doc.Text(node.id));
}

// Whether a node of `kind` is a reference, what an instance may instance.
inline bool IsExchangeReference(ExchangeNodeKind kind) {
  return kind == ExchangeNodeKind::kProduct || kind == ExchangeNodeKind::kDrawing || kind == ExchangeNodeKind::kProcess;
}

}  // namespace tarnxml

#endif
