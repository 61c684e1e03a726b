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
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/bom.h"
#include "cli/build_report.h"
#include "cli/diff.h"
#include "cli/job_folder.h"
#include "cli/json_output.h"
#include "cli/progress.h"
#include "cli/revision_views.h"
#include "cli/stop_signals.h"
#include "cli/system.h"
#include "cli/terminal.h"
#include "cli/tree.h"
#include "cli/view_output.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Names.h"

using tarnxml::OneLine;

namespace {

// Switches the library's trace on when asked. The library reads
// TARNXML_TRACE at its first trace record, and the program runs one command.
void SwitchTraceOn(bool on) {
  if (on) cli_system::SetEnvironment("TARNXML_TRACE", "1");
}

// Whether a document stands at `path` (anything there counts: the build
// would replace it), and whether that could be told at all: a folder that
// cannot be searched hides what it holds.
void NoteEarlierDocument(FolderOutcome& outcome) {
  outcome.earlierDocument = cli_system::EntryExists(outcome.document, outcome.earlierKnown);
}

// Whether `path` names something that is there and is no folder.
bool IsNoFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Builds (or checks) the folder `outcome` names, with its own builder; runs
// on any thread. Memory that runs out in the program's own work fails the
// folder (the library itself never throws), and `ok` stays the truth about
// the document whatever happens after the build.
void BuildFolder(FolderOutcome& outcome, const TarnxmlCommand& command, tarnxml::ProgressSink* progress) {
  const bool check = command.kind == TarnxmlCommand::Kind::kCheck;
  try {
    NoteEarlierDocument(outcome);
    // The folder's settings give what the command line leaves out; a file
    // that is refused builds nothing.
    tarnxml::JobSettings settings;
    std::vector<tarnxml::Message> refusals;
    if (!LoadFolderSettings(outcome.folder, !command.noConfig, settings, refusals)) {
      outcome.messages = std::move(refusals);
      outcome.ok = false;
      return;
    }
    const tarnGen_Param param = EffectiveParam(command, settings);
    // A flat build over a structure document, with the mode said by no one.
    std::optional<tarnxml::Message> modeChange;
    const tarnxml::WarningSeverity modeSeverity = SeverityOf(settings, tarnxml::MessageKind::ModeChange);
    if (param.structureMode != 1 && !command.given.structure && !settings.structure &&
        modeSeverity != tarnxml::WarningSeverity::kIgnore)
      modeChange = ModeChangeWarning(outcome.folder, outcome.document);
    const bool modeFails = modeChange && (command.strict || modeSeverity == tarnxml::WarningSeverity::kError);
    MORConverterTARNBuilder builder(MORUnicodeString(outcome.folder), param);
    ApplyToBuilder(settings, command.exclude, builder);
    // A change of mode that fails the build leaves the earlier document as
    // it is: the build runs as a check, to report all else it would say.
    builder.SetCheckOnly(check || modeFails);
    builder.SetStrict(command.strict);
    builder.SetProgressSink(progress);
    // A stop makes the build give up at its next progress point; the hook is
    // gone before the builder is.
    const tarnxml::StopHook stop([&builder] { builder.Stop(); });
    outcome.ok = SUCCEEDED(builder.Build());
    outcome.stopped = !outcome.ok && tarnxml::StopRequested();
    outcome.instancesNotWritten = builder.InstancesNotWritten();
    outcome.excluded = builder.ExcludedFiles();
    outcome.messages.clear();
    if (modeChange) {
      if (modeSeverity == tarnxml::WarningSeverity::kError) modeChange->severity = tarnxml::Severity::Error;
      outcome.messages.push_back(*modeChange);
    }
    const std::vector<tarnxml::Message>& built = builder.Messages();
    outcome.messages.insert(outcome.messages.end(), built.begin(), built.end());
    if (modeFails && outcome.ok) {
      outcome.ok = false;
      outcome.messages.push_back({tarnxml::Severity::Error, std::string(), 0,
                                  command.strict && modeSeverity != tarnxml::WarningSeverity::kError
                                      ? "the build is strict and would change the mode: nothing is written"
                                      : "the change of mode counts as an error: nothing is written",
                                  tarnxml::MessageKind::Other});
    }
    // A file given for a folder: the builder's message says so, and there
    // is no document beside it to speak of.
    if (!outcome.ok) {
      outcome.refused = IsNoFolder(outcome.folder);
      return;
    }
    // The counts of the nodes the builder added, as written (or, in a check,
    // as they would be): the document is not read back.
    outcome.counts = builder.Counts();
    outcome.distinct = builder.Distinct();
    outcome.haveCounts = true;
  } catch (const std::bad_alloc&) {
    outcome.outOfMemory = true;
  }
}

// A folder that a stop kept from being built at all.
void MarkNotBuilt(FolderOutcome& outcome) {
  try {
    NoteEarlierDocument(outcome);
    outcome.stopped = true;
    outcome.messages.push_back({tarnxml::Severity::Error, std::string(), 0, "the build was stopped"});
  } catch (const std::bad_alloc&) {
    outcome.outOfMemory = true;
  }
}

// Stops handing out folders and waits for the workers, on every way out of
// the batch: a thread still running when its std::thread goes would end the
// process.
class Workers {
 public:
  Workers(std::atomic<size_t>& next, size_t count) : _next(next), _count(count) {}
  ~Workers() {
    _next = _count;
    for (std::thread& worker : _threads)
      if (worker.joinable()) worker.join();
  }
  std::vector<std::thread>& threads() { return _threads; }

 private:
  std::atomic<size_t>& _next;
  const size_t _count;
  std::vector<std::thread> _threads;
};

// build and check: each folder with a builder of its own, up to -j at once
// on their own threads; the reports follow the folders' order, each printed
// as soon as it and those before it are done.
int RunBuilds(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  SwitchTraceOn(command.trace);
  const std::vector<std::string>& folders = command.folders;
  const size_t count = folders.size();
  const bool check = command.kind == TarnxmlCommand::Kind::kCheck;
  // Every outcome names its folder and document before any build starts, so
  // that a folder whose build runs out of memory can still be reported.
  std::vector<FolderOutcome> outcomes(count);
  for (size_t i = 0; i < count; ++i) {
    outcomes[i].check = check;
    outcomes[i].folder = DisplayFolder(folders[i]);
    outcomes[i].document = tarnxml::DocumentPathOf(outcomes[i].folder);
  }
  ReportOptions report;
  report.quiet = command.quiet;
  report.allWarnings = command.allWarnings;
  report.verbose = command.verbose;
  bool whole = true;  // every report was printed in full

  // A progress line for a single folder, only where someone watches it, and
  // not in the way of trace lines; it is gone before anything is printed.
  // A bad delay is said once, where warnings may be printed at all.
  std::string delayWarning;
  const ProgressLine::Clock::duration delay = ProgressDelay(&delayWarning);
  if (!delayWarning.empty() && !command.quiet && !command.json) err << "tarnxml: warning: " << delayWarning << '\n';
  std::unique_ptr<ProgressLine> progress;
  if (count == 1 && !command.quiet && !command.trace && !command.json && ProgressWanted())
    progress.reset(new ProgressLine(stderr, delay));

  // While the builds run, a stop is theirs to honour: each running build
  // gives up, no other begins, and the batch ends with one line saying what
  // was written.
  const tarnxml::StopHook batchStop;
  const size_t threads = std::min(count, static_cast<size_t>(std::max(1, command.jobs)));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) {
      if (tarnxml::StopRequested())
        MarkNotBuilt(outcomes[i]);
      else
        BuildFolder(outcomes[i], command, progress.get());
      if (progress) progress->Erase();
      if (!command.json && !outcomes[i].stopped) whole = PrintFolderReport(outcomes[i], report, out, err) && whole;
    }
  } else {
    std::mutex lock;
    std::condition_variable finished;
    std::vector<char> done(count, 0);
    std::atomic<size_t> next{0};
    auto work = [&]() {
      for (size_t i = next++; i < count; i = next++) {
        if (tarnxml::StopRequested())
          MarkNotBuilt(outcomes[i]);
        else
          BuildFolder(outcomes[i], command, nullptr);
        std::lock_guard<std::mutex> hold(lock);
        done[i] = 1;
        finished.notify_all();
      }
    };
    // The system may refuse threads (a process limit, no address space or
    // memory left): the batch runs with those it got, down to this thread
    // alone.
    Workers workers(next, count);
    workers.threads().reserve(threads);
    bool refused = false;
    std::string reason;
    for (size_t t = 0; t < threads; ++t) {
      try {
        workers.threads().emplace_back(work);
      } catch (const std::system_error& error) {
        refused = true;
        try {
          reason = error.code().message();
        } catch (const std::bad_alloc&) {
        }
        break;
      } catch (const std::bad_alloc&) {
        refused = true;
        reason = "out of memory";
        break;
      }
    }
    const size_t started = workers.threads().size();
    if (refused && !command.quiet) {
      err << "tarnxml: warning: " << threads << " threads were asked for, the system gave ";
      if (started == 0)
        err << "none";
      else
        err << started;
      err << " (" << reason << "); building with " << std::max<size_t>(started, 1) << '\n';
    }
    if (started == 0) work();
    for (size_t i = 0; i < count; ++i) {
      {
        std::unique_lock<std::mutex> hold(lock);
        finished.wait(hold, [&] { return done[i] != 0; });
      }
      if (!command.json && !outcomes[i].stopped) whole = PrintFolderReport(outcomes[i], report, out, err) && whole;
    }
  }

  if (progress) progress->Erase();
  if (command.json) out << DumpJson(BatchJson(outcomes)) << '\n';
  if (tarnxml::StopRequested()) {
    err << StopLine(outcomes, check) << '\n';
    return 1;
  }
  if (!command.json && count > 1 && !command.quiet) err << TotalLine(outcomes, check) << '\n';
  const bool ok = std::all_of(outcomes.begin(), outcomes.end(),
                              [](const FolderOutcome& each) { return each.ok && !each.outOfMemory; });
  return ok && whole ? 0 : 1;
}

int RunLinks(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  SwitchTraceOn(command.trace);
  // The library's listing makes the checks (a folder refused before
  // anything is read, a file given that is not there an error, a target
  // that is not there listed with a warning), as for every caller.
  const tarnxml::LinksListing listing = tarnxml::ListLinks(command.files);
  PrintMessages(listing.messages, err, command.quiet);
  if (command.json) {
    JsonValue json;
    json["version"] = kJsonVersion;
    json["ok"] = listing.ok;
    JsonValue& list = json["files"] = JsonValue::array();
    for (const tarnxml::LinkedFile& file : listing.files)
      list.push_back({{"path", file.path}, {"exists", file.exists}});
    json["messages"] = MessagesJson(listing.messages);
    out << DumpJson(json) << '\n';
  } else {
    for (const tarnxml::LinkedFile& file : listing.files) out << file.path << '\n';
  }
  return listing.ok ? 0 : 1;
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
  tarnxml::DocumentDiff result = tarnxml::Diff(*before, *after, command.times, &problems);
  if (!result.ok) return FailView(command, problems, std::string(), kTrouble, out, err);
  out << (command.json ? RenderDiffJson(result, before->Path(), after->Path()) : RenderDiff(result));
  return result.same ? 0 : 1;
}

// stamp: with the exclusions of the folder's settings and of the command line.
int RunStampCommand(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> refusals;
  if (!LoadFolderSettings(DisplayFolder(command.text), !command.noConfig, settings, refusals)) {
    PrintMessages(refusals, err);
    err << "tarnxml: error: nothing was stamped\n";
    return 1;
  }
  return RunStamp(command.text, command.dryRun, command.json, Exclusions(settings, command.exclude), out, err);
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
      WarnIfStale(command.text, true, err);
      return RunTree(command, out, err);
    case TarnxmlCommand::Kind::kBom:
      WarnIfStale(command.text, true, err);
      return RunBom(command, out, err);
    case TarnxmlCommand::Kind::kDiff:
      return RunDiff(command, out, err);
    case TarnxmlCommand::Kind::kWhereUsed:
      WarnIfStale(command.files[1], true, err);
      return RunWhereUsed(command, out, err);
    case TarnxmlCommand::Kind::kReport:
      return RunReport(command, out, err);
    case TarnxmlCommand::Kind::kInit:
      return RunInit(command.text, out, err);
    case TarnxmlCommand::Kind::kStamp:
      return RunStampCommand(command, out, err);
  }
  return 1;
}
