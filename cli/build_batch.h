// build and check of several folders: each folder with a builder of its own,
// up to -j at once on their own threads, a stop honoured by every build.
#ifndef TARNXML_CLI_BUILD_BATCH_H
#define TARNXML_CLI_BUILD_BATCH_H

#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

#include "cli/build_report.h"
#include "cli/options.h"
#include "tarnxml/Progress.h"

// Builds (or checks) the folder of each outcome, which names its folder and
// document already, and calls `done` with the index of each outcome in their
// order, as soon as it and those before it are done. A single build tells
// `progress` (when given) how it goes. A stop (which the caller's
// tarnxml::StopHook leaves to the batch) makes each running build give up
// and starts no other: the folders not built are marked stopped. When the
// system gives fewer threads than -j asks for, a warning on `err` says so
// and the batch runs with those it got.
void BuildBatch(const TarnxmlCommand& command, std::vector<FolderOutcome>& outcomes, tarnxml::ProgressSink* progress,
                std::ostream& err, const std::function<void(size_t)>& done);

#endif
