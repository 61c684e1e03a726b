// How the exchange reader's parts word a refusal: the source, its line and
// what is wrong, with nodes named as a reader of the file finds them.
#ifndef TARNXML_VIEWS_EXCHANGE_MESSAGES_H
#define TARNXML_VIEWS_EXCHANGE_MESSAGES_H

#include <string>
#include <string_view>

#include "platform/env/env.h"
#include "views/exchange_reader.h"

namespace tarnxml {

inline std::string ExchangeQuoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "SOURCE:LINE: what", or "SOURCE: what" when the line is not known (0).
inline Status ExchangeFailure(const std::string& source, int line, const std::string& what) {
  std::string message = source;
  if (line > 0) message += ":" + std::to_string(line);
  message += ": " + what;
  return Status::Error(E_FAIL, message);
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
