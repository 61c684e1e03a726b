/*
 * Gathers messages into a view's failure output: FailView first completes the list, then sends
 * that same list to the error stream and, under JSON, to the output stream.
 */
#include "cli/view_output.h"

#include <algorithm>

#include "cli/build_report.h"
#include "cli/json_output.h"

bool PrintMessages(const std::vector<tarnxml::Message>& messages, std::ostream& err, bool quiet, size_t* warnings) {
  bool anyError = false;
  size_t warningCount = 0;
  for (const tarnxml::Message& message : messages) {
    bool error = message.severity == tarnxml::Severity::Error;
    anyError = anyError || error;
    // Counted ahead of the quiet skip, and anything not an Error counts: one error and two others
    // under quiet print one line but give 2.
    if (!error) ++warningCount;
    if (quiet && !error) continue;
    err << ProgramMessageLine(message) << '\n';
  }
  if (warnings) *warnings = warningCount;
  return anyError;
}

int FailView(const TarnxmlCommand& command, std::vector<tarnxml::Message> problems, const std::string& path, int status,
             std::ostream& out, std::ostream& err) {
  // An empty list passes this test too, so a failure always carries at least one error. The entry
  // joins this function's own copy, not the caller's list.
  if (std::none_of(problems.begin(), problems.end(),
                   [](const tarnxml::Message& each) { return each.severity == tarnxml::Severity::Error; }))
    problems.push_back({tarnxml::Severity::Error, path, 0, "cannot read the document"});
  PrintMessages(problems, err);
  if (command.json) {
    JsonValue json;
    json["version"] = kJsonVersion;
    json["ok"] = false;
    json["messages"] = MessagesJson(problems);
    out << DumpJson(json) << '\n';
  }
  return status;
}

std::unique_ptr<tarnxml::ExchangeDocument> ReadDocument(const std::string& path,
                                                        std::vector<tarnxml::Message>& problems, bool items) {
  return tarnxml::ExchangeDocument::Read(
      path, items ? tarnxml::ExchangeDocument::Contents::kAll : tarnxml::ExchangeDocument::Contents::kStructure,
      &problems);
}
