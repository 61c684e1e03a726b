// What every view of a written document shares: reading the document, its
// messages on standard error, and the document `--json` prints when the view
// fails.
#ifndef TARNXML_CLI_VIEW_OUTPUT_H
#define TARNXML_CLI_VIEW_OUTPUT_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/Messages.h"

// Prints `messages`, one line each (only the errors when `quiet`):
// "tarnxml: error: FILE:LINE: TEXT" and the like; returns whether one of them
// was an error. `warnings`, when given, gets the number of warnings, printed
// or not.
bool PrintMessages(const std::vector<tarnxml::Message>& messages, std::ostream& err, bool quiet = false,
                   size_t* warnings = nullptr);

// A view that fails: its messages on standard error (one naming `path` when
// none is an error) and, under --json, one document that says so,
// {"version": 1, "ok": false, "messages": [...]}, so that a script always has
// a document to read. Returns `status`.
int FailView(const TarnxmlCommand& command, std::vector<tarnxml::Message> problems, const std::string& path, int status,
             std::ostream& out, std::ostream& err);

// Reads the document of a view (its items too when `items`); null, with the
// reasons in `problems`, when it cannot.
std::unique_ptr<tarnxml::ExchangeDocument> ReadDocument(const std::string& path,
                                                        std::vector<tarnxml::Message>& problems, bool items = false);

#endif
