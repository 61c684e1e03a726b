/*
 * Builds the line in pieces, so a failed read-back drops only the counts, as in "tarnxml: wrote
 * /x/TARNXML.xml: 0 warnings", and `problem` is non-empty only then.
 */
#include "cli/summary.h"

#include "cli/exchange_document.h"
#include "cli/tree.h"

std::string BuildSummary(const std::string& writtenPath, size_t warnings, std::string& problem) {
  problem.clear();
  std::string line = "tarnxml: wrote " + writtenPath + ": ";
  tarnxml::ExchangeDocument document;
  tarnxml::Status status = tarnxml::ReadExchangeDocument(MORUnicodeString(writtenPath), document);
  if (status.ok()) {
    line += FormatCounts(CountNodes(document)) + ", ";
  } else {
    problem = status.message;
  }
  return line + CountOf(warnings, "warning", "warnings");
}
