// The report page: one self-contained HTML file of a written exchange
// document, with the differences against an older one and the warnings of a
// check when there are.
#ifndef TARNXML_CLI_REPORT_H
#define TARNXML_CLI_REPORT_H

#include <string>
#include <vector>

#include "cli/exchange_document.h"
#include "tarnxml/Messages.h"

struct ReportInput {
  const tarnxml::ExchangeDocument* document = nullptr;
  std::string path;  // the document's path, as the page shows it
  // The older document to compare with (read with its items), or null; then
  // `document` must have been read with its items too.
  const tarnxml::ExchangeDocument* against = nullptr;
  std::string againstPath;
  // Whether a check of the folder ran, and its messages.
  bool checked = false;
  std::vector<tarnxml::Message> messages;
};

// The data of the page as one JSON text (what the page embeds once): the
// counts, each reference once with its children, the top entries, the flat
// bill of materials, and, when there are, the differences and the warnings
// grouped by kind.
std::string ReportData(const ReportInput& input);

// The page: ReportData inside the page's own markup, style and script. Every
// text of the document reaches the page as data, never as markup.
std::string RenderReport(const ReportInput& input);

#endif
