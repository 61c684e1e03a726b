// The report page: one self-contained HTML file of a written exchange
// document, with the differences against an older one and the warnings of a
// check when there are.
#ifndef TARNXML_CLI_REPORT_H
#define TARNXML_CLI_REPORT_H

#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/Messages.h"

struct ReportInput {
  const tarnxml::ExchangeDocument* document = nullptr;
  // The older document to compare with, or null; both are then read with
  // their items.
  const tarnxml::ExchangeDocument* against = nullptr;
  // Whether a check of the folder ran, and its messages; whether it failed
  // (the page then opens with a banner: the document is an earlier build's).
  bool checked = false;
  std::vector<tarnxml::Message> messages;
  bool checkFailed = false;
  // The warning that design documents of the folder changed after the
  // document was written (empty: none), shown in the banner.
  std::string stale;
};

// The data of the page as one JSON text (what the page embeds once): the
// counts, each reference once with what it places, the top entries, the
// flat bill of materials, and, when there are, the differences and the
// warnings grouped by kind. False, with `error` set, when the library could
// not hand over a view.
bool ReportData(const ReportInput& input, std::string& data, std::string& error);

// The page: ReportData inside the page's own markup, style and script. Every
// text of the document reaches the page as data, never as markup.
bool RenderReport(const ReportInput& input, std::string& page, std::string& error);

#endif
