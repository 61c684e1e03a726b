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
#include <thread>
#include <vector>

#include "cli/bom.h"
#include "cli/build_report.h"
#include "cli/diff.h"
#include "cli/json_output.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "cli/tree.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"

namespace {

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// Prints `messages`, one line each (only the errors when `quiet`): "FILE:LINE:
// TEXT", "FILE: TEXT" or "TEXT"; returns whether one of them was an error.
// `warnings`, when given, gets the number of warnings, printed or not.
bool PrintMessages(const std::vector<tarnxml::Message>& messages, std::ostream& err, bool quiet = false,
                   size_t* warnings = nullptr) {
  bool anyError = false;
  size_t warningCount = 0;
  for (const tarnxml::Message& message : messages) {
    bool error = message.severity == tarnxml::Severity::Error;
    anyError = anyError || error;
    if (!error) ++warningCount;
    if (quiet && !error) continue;
    std::string where;
    if (!message.file.empty()) {
      where = message.file;
      if (message.line > 0) where += ":" + std::to_string(message.line);
      where += ": ";
    }
    err << "tarnxml: " << (error ? "error: " : "warning: ") << OneLine(where + message.text) << '\n';
  }
  if (warnings) *warnings = warningCount;
  return anyError;
}

// Switches the library's trace on when asked. The library reads
// TARNXML_TRACE at its first trace record, and the program runs one command.
void SwitchTraceOn(bool on) {
  if (on) ::setenv("TARNXML_TRACE", "1", 1);
}

// Whether a document stands at `path` (anything there counts: the build
// would replace it).
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Builds (or checks) one folder with its own builder; runs on any thread.
FolderOutcome BuildFolder(const std::string& given, const TarnxmlCommand& command, tarnxml::ProgressSink* progress) {
  const bool check = command.kind == TarnxmlCommand::Kind::kCheck;
  FolderOutcome outcome;
  outcome.check = check;
  outcome.folder = DisplayFolder(given);
  outcome.document = DocumentPathOf(outcome.folder);
  outcome.earlierDocument = Exists(outcome.document);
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
  outcome.counts = FromLibrary(builder.Counts());
  outcome.haveCounts = true;
  return outcome;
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
        FolderOutcome outcome = BuildFolder(folders[i], command, nullptr);
        std::lock_guard<std::mutex> hold(lock);
        outcomes[i] = std::move(outcome);
        done[i] = true;
        finished.notify_all();
      }
    };
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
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
  MORListValMORUnicodeString files;
  for (const std::string& file : command.files) files.Append(MORUnicodeString(file));
  MORConverterXWOLDEngine engine;
  SwitchTraceOn(command.trace);
  engine.Init(files);
  bool failed = PrintMessages(engine.Messages(), err, command.quiet);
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
      err << "tarnxml: error: " << OneLine(listed.back()) << ": no such file\n";
      failed = true;
    } else if (!command.quiet) {
      err << "tarnxml: warning: " << OneLine(listed.back()) << ": listed, but there is no such file\n";
    }
  }
  if (command.json) {
    JsonValue json;
    json["version"] = kJsonVersion;
    json["ok"] = !failed;
    JsonValue& list = json["files"] = JsonValue::array();
    for (size_t i = 0; i < listed.size(); ++i) list.push_back({{"path", listed[i]}, {"exists", !missing[i]}});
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

// Reads the document of a view; on failure prints why and returns null.
std::unique_ptr<tarnxml::ExchangeDocument> ReadDocument(const std::string& path, std::ostream& err,
                                                        bool items = false) {
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = tarnxml::ExchangeDocument::Read(
      path, items ? tarnxml::ExchangeDocument::Contents::kAll : tarnxml::ExchangeDocument::Contents::kStructure,
      &problems);
  if (!document) {
    PrintMessages(problems, err);
    if (problems.empty()) err << "tarnxml: error: cannot read the document " << OneLine(path) << '\n';
  }
  return document;
}

int RunTree(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, err);
  if (!document) return 1;
  std::vector<tarnxml::Message> problems;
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
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, err);
  if (!document) return 1;
  std::vector<tarnxml::Message> problems;
  std::vector<tarnxml::BomRow> rows = document->BillOfMaterials(command.flat, &problems);
  if (PrintMessages(problems, err)) return 1;
  if (command.json) {
    out << RenderBomJson(rows, document->Path(), command.flat);
  } else if (command.csv) {
    out << RenderBomCsv(rows);
  } else {
    out << RenderBomTable(rows);
  }
  return 0;
}

// diff follows diff(1): 0 the same, 1 different, 2 trouble.
int RunDiff(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const int kTrouble = 2;
  std::unique_ptr<tarnxml::ExchangeDocument> before = ReadDocument(command.files[0], err, true);
  if (!before) return kTrouble;
  std::unique_ptr<tarnxml::ExchangeDocument> after = ReadDocument(command.files[1], err, true);
  if (!after) return kTrouble;
  tarnxml::DocumentDiff result = tarnxml::Diff(*before, *after, command.times);
  if (!result.ok) {
    err << "tarnxml: error: out of memory while comparing the documents\n";
    return kTrouble;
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
  }
  return 1;
}
