// What `tarnxml build` and `tarnxml check` tell about each folder: the
// messages (warnings grouped by kind, errors capped), the summary line, the
// line of a failed build, the total of a batch, and the JSON shapes.
//
// This part sees no builder: commands.cpp runs the builds and hands over what
// each gave as a FolderOutcome, so that the reporting can be tested alone.
#ifndef TARNXML_CLI_BUILD_REPORT_H
#define TARNXML_CLI_BUILD_REPORT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/tree.h"
#include "tarnxml/Messages.h"

// The folder as messages and output name it: without trailing separators
// ("job/" is "job"), and a folder named by dots ("." or "job/..") as the
// absolute path of the folder it is. The empty text stays empty.
std::string DisplayFolder(const std::string& given);

// What one folder's build or check gave.
struct FolderOutcome {
  std::string folder;    // as DisplayFolder gives it
  std::string document;  // tarnxml::DocumentPathOf(folder)
  bool check = false;    // a check: nothing was to be written
  bool ok = false;       // the document was (check: would be) written
  // A document stood at `document` before the build; `earlierKnown` false
  // when that could not be told (the folder could not be searched).
  bool earlierDocument = false;
  bool earlierKnown = true;
  // The counts of the document; known when `haveCounts`.
  bool haveCounts = false;
  tarnxml::DocumentCounts counts;
  tarnxml::DistinctCounts distinct;
  // The instance nodes a flat build left out; -1 unknown.
  int64_t instancesNotWritten = -1;
  std::vector<tarnxml::Message> messages;
  // Memory ran out in the program's own work on this folder (before the
  // build, or while taking its messages): `ok` still says whether the
  // document was written, but the messages may be short of what happened.
  bool outOfMemory = false;
  // The build was refused (a file given for a folder): the messages say
  // why, and no line on a document follows.
  bool refused = false;
  // A stop ended the build before it wrote (or began): its report is the
  // batch's stop line alone.
  bool stopped = false;
  // The files of the folder its exclusions left out, by name.
  std::vector<std::string> excluded;
};

// How the report shows a kind of warning (the message's kind, set where it was
// made): its key ("missing-document", "outside-folder", ... or "other") and how
// the summary names a count of it.
struct WarningKind {
  const char* key;
  const char* singular;
  const char* plural;
  // Warnings of a grouped kind are printed up to kWarningsShownPerKind; the
  // others (one of a kind: a missing document) are all printed, first.
  bool grouped;
};
const WarningKind& WarningKindOf(const tarnxml::Message& message);

// A message as the program prints it: "tarnxml: error: FILE:LINE: TEXT"
// ("tarnxml: warning: ..." for a warning), on one line.
std::string ProgramMessageLine(const tarnxml::Message& message);

constexpr size_t kWarningsShownPerKind = 10;
constexpr size_t kErrorsShown = 100;

struct ReportOptions {
  bool quiet = false;
  bool allWarnings = false;
  // List the files the exclusions left out (check --verbose).
  bool verbose = false;
};

// Prints the report of one folder: the path on `out` (a written build), the
// messages, then the summary or the line of the failure on `err`. Should
// memory run out while the report is made, the path of a written document is
// still printed, with a line that says the report is short; false then, and
// when the outcome itself ran out of memory.
bool PrintFolderReport(const FolderOutcome& outcome, const ReportOptions& options, std::ostream& out,
                       std::ostream& err);

// "tarnxml: 3 folders: 2 written, 1 failed" (check: "2 would build, 1 would
// fail"), for a batch of more than one folder.
std::string TotalLine(const std::vector<FolderOutcome>& outcomes, bool check);

// The one line a stopped build or check ends with, saying what was written
// before the stop: "tarnxml: stopped; nothing was written; the earlier
// job/TARNXML.xml is unchanged" for one folder, "tarnxml: stopped; 2 of 5
// documents were written (a/TARNXML.xml, b/TARNXML.xml); nothing was
// written in the other 3 folders" for a batch.
std::string StopLine(const std::vector<FolderOutcome>& outcomes, bool check);

// The JSON of one folder: {"folder", "ok", "document", "earlierDocument",
// "counts", "warnings_by_kind", "messages"}; "earlierDocument" names the
// document an earlier build left in a folder whose build failed (null when
// the build succeeded or there is none).
JsonValue FolderJson(const FolderOutcome& outcome);
// Messages as every JSON document of the program lists them: {"severity",
// "file", "line", "text", "kind"}, null where a field is not known.
JsonValue MessagesJson(const std::vector<tarnxml::Message>& messages);
// The document `--json` prints: the folder's own shape with "version" first
// for one folder, {"version", "ok", "folders": [...]} for several.
JsonValue BatchJson(const std::vector<FolderOutcome>& outcomes);

#endif
