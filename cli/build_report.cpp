#include "cli/build_report.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <ostream>
#include <system_error>

#include "cli/system.h"
#include "cli/terminal.h"
#include "tarnxml/Names.h"

using tarnxml::OneLine;

namespace {

// How the report names each kind of message, by the kind's key.
const WarningKind kMissingDocument = {tarnxml::MessageKindKey(tarnxml::MessageKind::MissingDocument),
                                      "missing document", "missing documents", false};
const WarningKind kOutsideFolder = {tarnxml::MessageKindKey(tarnxml::MessageKind::OutsideFolder),
                                    "document outside the build folder", "documents outside the build folder", true};
const WarningKind kSubfolder = {tarnxml::MessageKindKey(tarnxml::MessageKind::Subfolder), "document in a subfolder",
                                "documents in a subfolder", true};
const WarningKind kLetterCase = {tarnxml::MessageKindKey(tarnxml::MessageKind::LetterCase),
                                 "extension in other letter case", "extensions in other letter case", true};
const WarningKind kIdentityClash = {tarnxml::MessageKindKey(tarnxml::MessageKind::IdentityClash), "identity clash",
                                    "identity clashes", true};
const WarningKind kNoUuid = {tarnxml::MessageKindKey(tarnxml::MessageKind::NoUuid), "design document without a uuid",
                             "design documents without a uuid", true};
const WarningKind kNoName = {tarnxml::MessageKindKey(tarnxml::MessageKind::NoName), "element without a name",
                             "elements without a name", true};
const WarningKind kSkippedFile = {tarnxml::MessageKindKey(tarnxml::MessageKind::SkippedFile), "skipped file",
                                  "skipped files", true};
const WarningKind kCaseMismatch = {tarnxml::MessageKindKey(tarnxml::MessageKind::CaseMismatch),
                                   "reference in other letter case", "references in other letter case", false};
const WarningKind kSystemFile = {tarnxml::MessageKindKey(tarnxml::MessageKind::SystemFile),
                                 "file made by the system or another program",
                                 "files made by the system or other programs", true};
const WarningKind kModeChange = {tarnxml::MessageKindKey(tarnxml::MessageKind::ModeChange), "change of mode",
                                 "changes of mode", false};
const WarningKind kOtherKind = {tarnxml::MessageKindKey(tarnxml::MessageKind::Other), "other warning", "other warnings",
                                false};

// `kind` points at one of the constants above, so two entries are of the same kind exactly when
// their pointers are equal.
struct KindCount {
  const WarningKind* kind;
  size_t count;
};

// The warnings' kinds in the order each first arose, with their counts.
std::vector<KindCount> CountKinds(const std::vector<tarnxml::Message>& messages) {
  std::vector<KindCount> kinds;
  for (const tarnxml::Message& message : messages) {
    if (message.severity != tarnxml::Severity::Warning) continue;
    const WarningKind* kind = &WarningKindOf(message);
    // A linear search keeps the order of first appearance and stays short, as there are only nine
    // kinds. Missing, outside, missing gives {missing 2, outside 1}.
    auto known = std::find_if(kinds.begin(), kinds.end(), [kind](const KindCount& each) { return each.kind == kind; });
    if (known == kinds.end())
      kinds.push_back({kind, 1});
    else
      ++known->count;
  }
  return kinds;
}

size_t CountSeverity(const std::vector<tarnxml::Message>& messages, tarnxml::Severity severity) {
  return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [severity](const tarnxml::Message& each) {
    return each.severity == severity;
  }));
}

// "2003 warnings (3 missing documents, 2000 documents outside the build folder)".
std::string WarningsPart(const std::vector<tarnxml::Message>& messages) {
  const std::vector<KindCount> kinds = CountKinds(messages);
  size_t total = 0;
  std::string byKind;
  for (const KindCount& each : kinds) {
    total += each.count;
    if (!byKind.empty()) byKind += ", ";
    byKind += CountOf(each.count, each.kind->singular, each.kind->plural);
  }
  std::string text = CountOf(total, "warning", "warnings");
  // Without warnings there are no kinds to list, so the parentheses are left out.
  if (total > 0) text += " (" + byKind + ")";
  return text;
}

// `quiet` silences only the warnings; errors are printed either way, and last, so that they stand
// nearest to the closing line.
void PrintMessages(const std::vector<tarnxml::Message>& messages, const ReportOptions& options, std::ostream& err) {
  if (!options.quiet) {
    // One of a kind first, in the order they arose; then each grouped kind,
    // the first few of it and how many more there were.
    for (const tarnxml::Message& message : messages)
      if (message.severity == tarnxml::Severity::Warning && !WarningKindOf(message).grouped)
        err << ProgramMessageLine(message) << '\n';
    // Goes through the messages once more for each grouped kind, which brings messages of a kind
    // together even when they arose interleaved with others.
    for (const KindCount& each : CountKinds(messages)) {
      if (!each.kind->grouped) continue;
      size_t shown = 0;
      for (const tarnxml::Message& message : messages) {
        if (message.severity != tarnxml::Severity::Warning || &WarningKindOf(message) != each.kind) continue;
        if (!options.allWarnings && shown == kWarningsShownPerKind) break;
        err << ProgramMessageLine(message) << '\n';
        ++shown;
      }
      // Under `allWarnings` the loop has shown them all and this stays silent. Otherwise, were the
      // limit 5, a kind with 2000 messages would get 5 lines and then "1995 more".
      if (shown < each.count)
        err << "tarnxml: warning: " << (each.count - shown) << " more "
            << (each.count - shown == 1 ? each.kind->singular : each.kind->plural)
            << " not shown (--all-warnings prints them)\n";
    }
  }
  size_t shown = 0;
  // The full count is taken first because the loop stops at kErrorsShown; the difference is what
  // the last line tells. `allWarnings` does not lift this limit.
  const size_t errors = CountSeverity(messages, tarnxml::Severity::Error);
  for (const tarnxml::Message& message : messages) {
    if (message.severity != tarnxml::Severity::Error) continue;
    if (shown == kErrorsShown) break;
    err << ProgramMessageLine(message) << '\n';
    ++shown;
  }
  if (shown < errors) err << "tarnxml: error: " << CountOf(errors - shown, "more error", "more errors") << '\n';
}

}  // namespace

std::string DisplayFolder(const std::string& given) {
  std::string folder = given;
  while (folder.size() > 1 && cli_system::IsPathSeparator(folder.back())) folder.pop_back();
  const auto endsWithDots = [&folder](size_t dots) {
    if (folder.size() < dots + 1 || folder.compare(folder.size() - dots, dots, std::string(dots, '.')) != 0)
      return false;
    return cli_system::IsPathSeparator(folder[folder.size() - dots - 1]);
  };
  if (folder == "." || folder == ".." || endsWithDots(1) || endsWithDots(2)) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (!error) {
      std::string named = absolute.lexically_normal().string();
      while (named.size() > 1 && cli_system::IsPathSeparator(named.back())) named.pop_back();
      return named;
    }
  }
  return folder;
}

std::string ProgramMessageLine(const tarnxml::Message& message) {
  return std::string("tarnxml: ") + (message.severity == tarnxml::Severity::Error ? "error: " : "warning: ") +
         OneLine(tarnxml::MessageLine(message));
}

const WarningKind& WarningKindOf(const tarnxml::Message& message) {
  switch (message.kind) {
    case tarnxml::MessageKind::MissingDocument:
      return kMissingDocument;
    case tarnxml::MessageKind::OutsideFolder:
      return kOutsideFolder;
    case tarnxml::MessageKind::Subfolder:
      return kSubfolder;
    case tarnxml::MessageKind::LetterCase:
      return kLetterCase;
    case tarnxml::MessageKind::IdentityClash:
      return kIdentityClash;
    case tarnxml::MessageKind::NoUuid:
      return kNoUuid;
    case tarnxml::MessageKind::NoName:
      return kNoName;
    case tarnxml::MessageKind::SkippedFile:
      return kSkippedFile;
    case tarnxml::MessageKind::CaseMismatch:
      return kCaseMismatch;
    case tarnxml::MessageKind::SystemFile:
      return kSystemFile;
    case tarnxml::MessageKind::ModeChange:
      return kModeChange;
    case tarnxml::MessageKind::Other:
      break;
  }
  return kOtherKind;
}

namespace {

// Writes `text` with every byte that is not printable ASCII as \xNN, one
// byte at a time: for the report made when memory has run out, which cannot
// make a text to print.
void WriteShownWithoutMemory(std::ostream& err, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      err.put(static_cast<char>(c));
    } else {
      const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      err.write(escape, sizeof escape);
    }
  }
}

// The report of a folder when memory has run out, made of what the outcome
// already holds and fixed texts, so that it needs no memory: the path of a
// written document (unless `pathShown`), then one line that says what is
// missing.
void ReportWithoutMemory(const FolderOutcome& outcome, bool pathShown, std::ostream& out, std::ostream& err) {
  if (outcome.ok && !outcome.check && !pathShown) {
    out.write(outcome.document.data(), static_cast<std::streamsize>(outcome.document.size()));
    out.put('\n');
    out.flush();
  }
  err << "tarnxml: error: out of memory while " << (outcome.check ? "checking " : "building ");
  WriteShownWithoutMemory(err, outcome.folder);
  if (outcome.ok)
    err << (outcome.check ? "; the check passed, but not all of its messages are shown\n"
                          : "; its document was written, but not all of its messages are shown\n");
  else
    err << (outcome.check ? "; the check could not be made\n" : "; nothing was written\n");
}

}  // namespace

bool PrintFolderReport(const FolderOutcome& outcome, const ReportOptions& options, std::ostream& out,
                       std::ostream& err) {
  if (outcome.outOfMemory) {
    ReportWithoutMemory(outcome, false, out, err);
    return false;
  }
  bool pathShown = false;
  try {
    PrintMessages(outcome.messages, options, err);
    if (options.verbose && !options.quiet)
      for (const std::string& name : outcome.excluded)
        err << OneLine("tarnxml: " + tarnxml::PathInFolder(outcome.folder, name) + ": excluded") << '\n';
    if (outcome.refused) return true;
    if (!outcome.ok) {
      if (CountSeverity(outcome.messages, tarnxml::Severity::Error) == 0)
        err << "tarnxml: error: " << (outcome.check ? "check of " : "build of ") << OneLine(outcome.folder)
            << " failed\n";
      std::string line;
      if (outcome.check)
        line = "tarnxml: error: the build of " + outcome.folder + " would fail (a check writes nothing)";
      else if (!outcome.earlierKnown)
        line = "tarnxml: error: nothing was written; the folder could not be read";
      else if (outcome.earlierDocument)
        line = "tarnxml: error: nothing was written; the earlier " + outcome.document + " is unchanged";
      else
        line = "tarnxml: error: nothing was written; there was no earlier " + outcome.document;
      err << OneLine(line) << '\n';
      return true;
    }
    if (!outcome.check) {
      // The path stays the only line of standard output, for the programs
      // that call the command; the summary is for the person watching.
      out << outcome.document << '\n';
      out.flush();
      pathShown = true;
    }
    if (options.quiet) return true;
    std::string line = std::string("tarnxml: ") + (outcome.check ? "would write " : "wrote ") + outcome.document + ": ";
    if (outcome.haveCounts) line += FormatCounts(outcome.counts, outcome.distinct) + ", ";
    line += WarningsPart(outcome.messages);
    if (outcome.instancesNotWritten > 0)
      line += "; " + CountOf(static_cast<size_t>(outcome.instancesNotWritten), "instance", "instances") +
              " not written (a flat build; --structure writes them)";
    if (!outcome.excluded.empty())
      line += "; " + CountOf(outcome.excluded.size(), "file", "files") + " excluded" +
              (outcome.check && !options.verbose ? " (--verbose lists them)" : "");
    err << OneLine(line) << '\n';
    return true;
  } catch (const std::bad_alloc&) {
    ReportWithoutMemory(outcome, pathShown, out, err);
    return false;
  }
}

// Three folders of which one failed give "tarnxml: 3 folders: 2 written, 1 failed".
std::string TotalLine(const std::vector<FolderOutcome>& outcomes, bool check) {
  const size_t good = static_cast<size_t>(
      std::count_if(outcomes.begin(), outcomes.end(), [](const FolderOutcome& each) { return each.ok; }));
  const size_t bad = outcomes.size() - good;
  return "tarnxml: " + CountOf(outcomes.size(), "folder", "folders") + ": " +
         (check ? std::to_string(good) + " would build, " + std::to_string(bad) + " would fail"
                : std::to_string(good) + " written, " + std::to_string(bad) + " failed");
}

std::string StopLine(const std::vector<FolderOutcome>& outcomes, bool check) {
  // The paths a batch names in its line; every written one is on standard
  // output as well.
  const size_t kNamed = 10;
  std::string line = "tarnxml: stopped";
  std::vector<std::string> written;
  if (!check)
    for (const FolderOutcome& outcome : outcomes)
      if (outcome.ok) written.push_back(outcome.document);
  if (outcomes.size() == 1) {
    const FolderOutcome& only = outcomes.front();
    if (!written.empty()) return line + "; " + OneLine(only.document) + " was written before the stop";
    line += "; nothing was written";
    if (check) return line;
    if (!only.earlierKnown) return line + "; whatever stood at " + OneLine(only.document) + " is unchanged";
    return line + (only.earlierDocument ? "; the earlier " : "; there was no earlier ") + OneLine(only.document) +
           (only.earlierDocument ? " is unchanged" : "");
  }
  if (written.empty())
    return line + "; nothing was written in any of the " + std::to_string(outcomes.size()) + " folders";
  line += "; " + std::to_string(written.size()) + " of " + std::to_string(outcomes.size()) + " documents" +
          (written.size() == 1 ? " was" : " were") + " written (";
  for (size_t i = 0; i < written.size() && i < kNamed; ++i) line += (i > 0 ? ", " : "") + OneLine(written[i]);
  if (written.size() > kNamed)
    line += ", and " + std::to_string(written.size() - kNamed) + " more, each on standard output";
  const size_t rest = outcomes.size() - written.size();
  line += ")";
  if (rest == 1) line += "; nothing was written in the other folder";
  if (rest > 1) line += "; nothing was written in the other " + std::to_string(rest) + " folders";
  return line;
}

JsonValue FolderJson(const FolderOutcome& outcome) {
  JsonValue json;
  json["folder"] = outcome.folder;
  json["ok"] = outcome.ok;
  json["document"] = outcome.ok ? JsonValue(outcome.document) : JsonValue(nullptr);
  // A folder that failed may still hold the document of an earlier build:
  // named, so that a pipeline that collects the documents can leave it out.
  json["earlierDocument"] = !outcome.ok && outcome.earlierDocument ? JsonValue(outcome.document) : JsonValue(nullptr);
  const bool known = outcome.ok && outcome.haveCounts;
  JsonValue& counts = json["counts"] = CountsJson(outcome.counts, outcome.distinct, known);
  counts["instances_not_written"] =
      outcome.instancesNotWritten >= 0 ? JsonValue(outcome.instancesNotWritten) : JsonValue(nullptr);
  counts["warnings"] = CountSeverity(outcome.messages, tarnxml::Severity::Warning);
  counts["errors"] = CountSeverity(outcome.messages, tarnxml::Severity::Error);
  JsonValue& byKind = json["warnings_by_kind"] = JsonValue::object();
  for (const KindCount& each : CountKinds(outcome.messages)) byKind[each.kind->key] = each.count;
  JsonValue& messages = json["messages"] = MessagesJson(outcome.messages);
  if (outcome.outOfMemory)
    messages.push_back(MessagesJson({{tarnxml::Severity::Error, std::string(), 0,
                                      "out of memory while " + std::string(outcome.check ? "checking " : "building ") +
                                          outcome.folder + "; not all of its messages are shown"}})[0]);
  JsonValue& excluded = json["excluded"] = JsonValue::array();
  for (const std::string& name : outcome.excluded) excluded.push_back(tarnxml::PathInFolder(outcome.folder, name));
  return json;
}

JsonValue MessagesJson(const std::vector<tarnxml::Message>& messages) {
  // An explicit array makes an empty list come out as [] instead of null.
  JsonValue list = JsonValue::array();
  for (const tarnxml::Message& message : messages) {
    // Errors have no kind in the output: WarningKindOf would name one for them too, but its names
    // are for warnings.
    const bool error = message.severity == tarnxml::Severity::Error;
    list.push_back({{"severity", error ? "error" : "warning"},
                    {"file", TextOrNull(message.file)},
                    {"line", message.line > 0 ? JsonValue(message.line) : JsonValue(nullptr)},
                    {"text", message.text},
                    {"kind", error ? JsonValue(nullptr) : JsonValue(WarningKindOf(message).key)}});
  }
  return list;
}

JsonValue BatchJson(const std::vector<FolderOutcome>& outcomes) {
  JsonValue json;
  json["version"] = kJsonVersion;
  // Taken from the first outcome, so a batch is expected to be all checks or all builds. The test
  // for an empty list has to come first, as front() needs an element.
  json["check"] = !outcomes.empty() && outcomes.front().check;
  if (outcomes.size() == 1) {
    // A single folder's members are copied up beside "version" and "check", with no "folders"
    // list, so a reader has to handle both shapes. The value is held in a variable because the
    // iterators need it to outlive the loop.
    const JsonValue folder = FolderJson(outcomes.front());
    for (auto item = folder.begin(); item != folder.end(); ++item) json[item.key()] = *item;
    return json;
  }
  // True only when each folder succeeded; an empty batch also gives true, with an empty "folders"
  // list.
  json["ok"] = std::all_of(outcomes.begin(), outcomes.end(), [](const FolderOutcome& each) { return each.ok; });
  JsonValue& folders = json["folders"] = JsonValue::array();
  for (const FolderOutcome& outcome : outcomes) folders.push_back(FolderJson(outcome));
  return json;
}
