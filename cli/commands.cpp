// The subcommands of tarnxml, on top of the library's public API: the builder,
// the engine and the messages they hand back.
#include "cli/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/bom.h"
#include "cli/build_report.h"
#include "cli/diff.h"
#include "cli/json_output.h"
#include "cli/progress.h"
#include "cli/revision_views.h"
#include "cli/terminal.h"
#include "cli/tree.h"
#include "cli/view_output.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"

using tarnxml::OneLine;

namespace {

// Switches the library's trace on when asked. The library reads
// TARNXML_TRACE at its first trace record, and the program runs one command.
void SwitchTraceOn(bool on) {
  if (on) ::setenv("TARNXML_TRACE", "1", 1);
}

// Whether a document stands at `path` (anything there counts: the build
// would replace it), and whether that could be told at all: a folder that
// cannot be searched hides what it holds.
void NoteEarlierDocument(FolderOutcome& outcome) {
  struct stat info;
  outcome.earlierDocument = ::lstat(outcome.document.c_str(), &info) == 0;
  outcome.earlierKnown = outcome.earlierDocument || errno == ENOENT || errno == ENOTDIR;
}

// Builds (or checks) one folder with its own builder; runs on any thread.
FolderOutcome BuildFolder(const std::string& given, const TarnxmlCommand& command, tarnxml::ProgressSink* progress) {
  const bool check = command.kind == TarnxmlCommand::Kind::kCheck;
  FolderOutcome outcome;
  outcome.check = check;
  outcome.folder = DisplayFolder(given);
  outcome.document = DocumentPathOf(outcome.folder);
  NoteEarlierDocument(outcome);
  MORConverterTARNBuilder builder(MORUnicodeString(outcome.folder), command.param);
  builder.SetCheckOnly(check);
  builder.SetStrict(command.strict);
  builder.SetProgressSink(progress);
  outcome.ok = SUCCEEDED(builder.Build());
  outcome.messages = builder.Messages();
  outcome.instancesNotWritten = builder.InstancesNotWritten();
  if (!outcome.ok) return outcome;
  // The counts of the nodes the builder added, as written (or, in a check,
  // as they would be): the document is not read back.
  outcome.counts = FromLibrary(builder.Counts(), builder.Distinct());
  outcome.haveCounts = true;
  return outcome;
}

// BuildFolder for a worker thread: memory that runs out in one folder's
// build fails that folder, never the whole batch.
FolderOutcome GuardedBuildFolder(const std::string& given, const TarnxmlCommand& command) {
  try {
    return BuildFolder(given, command, nullptr);
  } catch (const std::bad_alloc&) {
    FolderOutcome outcome;
    outcome.check = command.kind == TarnxmlCommand::Kind::kCheck;
    outcome.folder = DisplayFolder(given);
    outcome.document = DocumentPathOf(outcome.folder);
    NoteEarlierDocument(outcome);
    outcome.messages.push_back(
        {tarnxml::Severity::Error, std::string(), 0, "out of memory while building " + outcome.folder});
    return outcome;
  }
}

// build and check: each folder with a builder of its own, up to -j at once
// on their own threads; the reports follow the folders' order, each printed
// as soon as it and those before it are done.
int RunBuilds(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  SwitchTraceOn(command.trace);
  const std::vector<std::string>& folders = command.folders;
  const size_t count = folders.size();
  std::vector<FolderOutcome> outcomes(count);
  ReportOptions report;
  report.quiet = command.quiet;
  report.allWarnings = command.allWarnings;

  // A progress line for a single folder, only where someone watches it, and
  // not in the way of trace lines; it is gone before anything is printed.
  // A bad delay is said once, where warnings may be printed at all.
  std::string delayWarning;
  const ProgressLine::Clock::duration delay = ProgressDelay(&delayWarning);
  if (!delayWarning.empty() && !command.quiet && !command.json) err << "tarnxml: warning: " << delayWarning << '\n';
  std::unique_ptr<ProgressLine> progress;
  if (count == 1 && !command.quiet && !command.trace && !command.json && ProgressWanted())
    progress.reset(new ProgressLine(stderr, delay));

  const size_t threads = std::min(count, static_cast<size_t>(std::max(1, command.jobs)));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) {
      outcomes[i] = BuildFolder(folders[i], command, progress.get());
      if (progress) progress->Erase();
      if (!command.json) PrintFolderReport(outcomes[i], report, out, err);
    }
  } else {
    std::mutex lock;
    std::condition_variable finished;
    std::vector<bool> done(count, false);
    std::atomic<size_t> next{0};
    auto work = [&]() {
      for (size_t i = next++; i < count; i = next++) {
        FolderOutcome outcome = GuardedBuildFolder(folders[i], command);
        std::lock_guard<std::mutex> hold(lock);
        outcomes[i] = std::move(outcome);
        done[i] = true;
        finished.notify_all();
      }
    };
    // The system may refuse threads (a process limit, no address space
    // left): the batch runs with those it got, down to this thread alone.
    std::vector<std::thread> workers;
    workers.reserve(threads);
    std::string refusal;
    for (size_t t = 0; t < threads; ++t) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error& error) {
        refusal = error.code().message();
        break;
      }
    }
    if (workers.size() < threads && !command.quiet)
      err << "tarnxml: warning: " << threads << " threads were asked for, the system gave "
          << (workers.empty() ? std::string("none") : std::to_string(workers.size())) << " (" << OneLine(refusal)
          << "); building with " << std::max<size_t>(workers.size(), 1) << '\n';
    if (workers.empty()) work();
    for (size_t i = 0; i < count; ++i) {
      {
        std::unique_lock<std::mutex> hold(lock);
        finished.wait(hold, [&] { return done[i]; });
      }
      if (!command.json) PrintFolderReport(outcomes[i], report, out, err);
    }
    for (std::thread& worker : workers) worker.join();
  }

  const bool check = command.kind == TarnxmlCommand::Kind::kCheck;
  if (command.json) {
    out << DumpJson(BatchJson(outcomes)) << '\n';
  } else if (count > 1 && !command.quiet) {
    err << TotalLine(outcomes, check) << '\n';
  }
  const bool ok = std::all_of(outcomes.begin(), outcomes.end(), [](const FolderOutcome& each) { return each.ok; });
  return ok ? 0 : 1;
}

int RunLinks(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  SwitchTraceOn(command.trace);
  // A folder is no document to list: refused before anything is read, as
  // a file that is not there is.
  std::vector<tarnxml::Message> refused;
  for (const std::string& file : command.files) {
    struct stat info;
    if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      refused.push_back(
          {tarnxml::Severity::Error, std::string(), 0, file + " is a folder; links takes design documents"});
  }
  if (!refused.empty()) {
    PrintMessages(refused, err);
    if (command.json) {
      JsonValue json;
      json["version"] = kJsonVersion;
      json["ok"] = false;
      json["files"] = JsonValue::array();
      json["messages"] = MessagesJson(refused);
      out << DumpJson(json) << '\n';
    }
    return 1;
  }

  MORListValMORUnicodeString files;
  for (const std::string& file : command.files) files.Append(MORUnicodeString(file));
  MORConverterXWOLDEngine engine;
  engine.Init(files);
  std::vector<tarnxml::Message> messages = engine.Messages();
  bool failed = PrintMessages(messages, err, command.quiet);
  // A file given that is not there cannot be read: an error. A target that
  // is not there is still listed (the import is told about it), with a
  // warning.
  std::vector<std::string> listed;
  std::vector<bool> missing;
  for (const MORUnicodeString& file : engine.FileList()) {
    listed.push_back(file.str());
    struct stat info;
    missing.push_back(::stat(listed.back().c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR));
    if (!missing.back()) continue;
    const bool given = std::find(command.files.begin(), command.files.end(), listed.back()) != command.files.end();
    if (given) {
      messages.push_back({tarnxml::Severity::Error, listed.back(), 0, "no such file"});
      failed = true;
    } else {
      messages.push_back({tarnxml::Severity::Warning, listed.back(), 0, "listed, but there is no such file"});
    }
    PrintMessages({messages.back()}, err, command.quiet);
  }
  if (command.json) {
    JsonValue json;
    json["version"] = kJsonVersion;
    json["ok"] = !failed;
    JsonValue& list = json["files"] = JsonValue::array();
    for (size_t i = 0; i < listed.size(); ++i) list.push_back({{"path", listed[i]}, {"exists", !missing[i]}});
    json["messages"] = MessagesJson(messages);
    out << DumpJson(json) << '\n';
  } else {
    for (const std::string& file : listed) out << file << '\n';
  }
  return failed ? 1 : 0;
}

int RunSha256(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  MORUnicodeString fingerprint;
  HRESULT result = MORConverterXWOLDEngine::Sha256(MORUnicodeString(command.text), fingerprint);
  if (FAILED(result)) {
    err << "tarnxml: error: the fingerprint could not be computed\n";
    return 1;
  }
  out << fingerprint.str() << '\n';
  return 0;
}

int RunTree(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  if (command.dot) return RunTreeDot(command, out, err);
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, problems);
  if (!document) return FailView(command, problems, command.text, 1, out, err);
  bool whole;
  if (command.json) {
    whole = WriteTreeJson(*document, document->Path(), out, &problems);
  } else {
    TreeGlyphs glyphs =
        !command.ascii && tarnxml::IsTerminal(tarnxml::StandardStream::kOutput) && tarnxml::LocaleIsUtf8()
            ? TreeGlyphs::kUnicode
            : TreeGlyphs::kAscii;
    whole = WriteTree(*document, document->Path(), glyphs, out, &problems);
  }
  PrintMessages(problems, err);
  return whole ? 0 : 1;
}

int RunBom(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  if (!command.xlsx.empty()) return RunBomWorkbook(command, out, err);
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, problems);
  if (!document) return FailView(command, problems, command.text, 1, out, err);
  // A flat build writes no instances: its products alone are no bill of
  // materials, and the reader is told why.
  const int64_t instances = document->Counts().instances;
  if (instances == 0)
    err << "tarnxml: warning: the document holds no instances (a flat build writes none); build with --structure "
           "for a bill of materials\n";
  const BomRowSource rows = BomRowsOf(*document, command.flat, &problems);
  bool whole;
  if (command.json) {
    whole = WriteBomJson(rows, document->Path(), command.flat, instances, out);
  } else if (command.csv) {
    whole = WriteBomCsv(rows, out);
  } else {
    whole = WriteBomTable(rows, out);
  }
  if (!whole) return FailView(command, problems, document->Path(), 1, out, err);
  PrintMessages(problems, err);
  return 0;
}

// diff follows diff(1): 0 the same, 1 different, 2 trouble.
int RunDiff(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  if (command.bom) return RunBomDiff(command, out, err);
  const int kTrouble = 2;
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> before = ReadDocument(command.files[0], problems, true);
  if (!before) return FailView(command, problems, command.files[0], kTrouble, out, err);
  std::unique_ptr<tarnxml::ExchangeDocument> after = ReadDocument(command.files[1], problems, true);
  if (!after) return FailView(command, problems, command.files[1], kTrouble, out, err);
  tarnxml::DocumentDiff result = tarnxml::Diff(*before, *after, command.times);
  if (!result.ok) {
    problems.push_back({tarnxml::Severity::Error, std::string(), 0, "out of memory while comparing the documents"});
    return FailView(command, problems, std::string(), kTrouble, out, err);
  }
  out << (command.json ? RenderDiffJson(result, before->Path(), after->Path()) : RenderDiff(result));
  return result.same ? 0 : 1;
}

}  // namespace

int RunCommand(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  switch (command.kind) {
    case TarnxmlCommand::Kind::kHelp:
    case TarnxmlCommand::Kind::kVersion:
      out << command.output;
      return 0;
    case TarnxmlCommand::Kind::kBuild:
    case TarnxmlCommand::Kind::kCheck:
      return RunBuilds(command, out, err);
    case TarnxmlCommand::Kind::kLinks:
      return RunLinks(command, out, err);
    case TarnxmlCommand::Kind::kSha256:
      return RunSha256(command, out, err);
    case TarnxmlCommand::Kind::kTree:
      return RunTree(command, out, err);
    case TarnxmlCommand::Kind::kBom:
      return RunBom(command, out, err);
    case TarnxmlCommand::Kind::kDiff:
      return RunDiff(command, out, err);
    case TarnxmlCommand::Kind::kWhereUsed:
      return RunWhereUsed(command, out, err);
    case TarnxmlCommand::Kind::kReport:
      return RunReport(command, out, err);
  }
  return 1;
}
