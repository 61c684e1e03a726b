// The subcommands of tarnxml, every one of them, on top of the library's
// public API: each reads what its command asks for, hands it to the view
// that renders it, and gives the command's exit status.
#include "cli/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/bom.h"
#include "cli/bom_diff.h"
#include "cli/bom_workbook.h"
#include "cli/build_batch.h"
#include "cli/build_report.h"
#include "cli/change_list.h"
#include "cli/diff.h"
#include "cli/graph.h"
#include "cli/job_folder.h"
#include "cli/json_output.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/stop_signals.h"
#include "cli/system/system.h"
#include "cli/terminal.h"
#include "cli/text.h"
#include "cli/tree.h"
#include "cli/view_output.h"
#include "cli/where_used.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Names.h"

using tarnxml::OneLine;

namespace {

// Paths listed per top product: a structure that shares its sub-products at
// every level has more paths than anyone reads (twice as many per level);
// the totals count them all.
constexpr uint64_t kWhereUsedPaths = 10000;

// Switches the library's trace on when asked. The library reads
// TARNXML_TRACE at its first trace record, and the program runs one command.
void SwitchTraceOn(bool on) {
  if (on) cli_system::SetEnvironment("TARNXML_TRACE", "1");
}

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
  // gives up, no other begins, and the batch ends, its reports written, with one line saying what
  // was written.
  const tarnxml::StopHook batchStop;
  BuildBatch(command, outcomes, progress.get(), err, [&](size_t i) {
    if (progress) progress->Erase();
    if (!command.json && !outcomes[i].stopped) whole = PrintFolderReport(outcomes[i], report, out, err) && whole;
  });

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

// Writes `bytes` to `target` whole or not at all; prints the path, unless
// the bytes went to standard output.
int WriteWhole(const std::string& target, const std::string& bytes, std::ostream& out, std::ostream& err) {
  OutputFile file(out);
  std::string error;
  if (!file.Open(target, error) || !file.Write(bytes, error) || !file.Commit(error)) {
    err << "tarnxml: error: " << OneLine(error) << '\n';
    return 1;
  }
  if (!file.ToStandardOutput()) out << target << '\n';
  return 0;
}

// The document a view reads for `path`: the file itself, or the document in
// a folder.
std::string DocumentRead(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return path;
  return tarnxml::DocumentPathOf(DisplayFolder(path));
}

// Refuses, before anything is read, an output that would replace one of the
// files the command reads; 0 when there is none.
int RefuseOverwritingInput(const std::string& output, const std::vector<std::string>& inputs, std::ostream& err) {
  std::string error;
  if (output.empty() || RefuseOutputOverInput(output, inputs, error)) return 0;
  err << "tarnxml: error: " << OneLine(error) << '\n';
  return 1;
}

int RunTreeDot(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, problems);
  if (!document) return FailView(command, problems, command.text, 1, out, err);
  const tarnxml::ProductStructure structure = document->Structure(&problems);
  if (!structure.ok) return FailView(command, problems, document->Path(), 1, out, err);
  WriteTreeDot(structure, document->Path(), out);
  return 0;
}

int RunBomWorkbook(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  if (RefuseOverwritingInput(command.xlsx, {DocumentRead(command.text)}, err) != 0) return 1;
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, problems);
  if (!document) return FailView(command, problems, command.text, 1, out, err);
  OutputFile file(out);
  std::string error;
  std::vector<std::string> warnings;
  if (!file.Open(command.xlsx, error) || !WriteBomWorkbook(*document, file.TemporaryPath(), warnings, error) ||
      !file.Commit(error)) {
    err << "tarnxml: error: " << OneLine(error) << '\n';
    return 1;
  }
  for (const std::string& warning : warnings) err << "tarnxml: warning: " << warning << '\n';
  if (!file.ToStandardOutput()) out << command.xlsx << '\n';
  return 0;
}

// Follows diff(1): 0 the same, 1 different, 2 trouble.
int RunBomDiff(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const int kTrouble = 2;
  if (!command.xlsx.empty() &&
      RefuseOverwritingInput(command.xlsx, {DocumentRead(command.files[0]), DocumentRead(command.files[1])}, err) != 0)
    return kTrouble;
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> before = ReadDocument(command.files[0], problems);
  if (!before) return FailView(command, problems, command.files[0], kTrouble, out, err);
  std::unique_ptr<tarnxml::ExchangeDocument> after = ReadDocument(command.files[1], problems);
  if (!after) return FailView(command, problems, command.files[1], kTrouble, out, err);
  const tarnxml::BomDiff result = tarnxml::DiffBillsOfMaterials(*before, *after, command.flat, &problems);
  if (!result.ok) return FailView(command, problems, std::string(), kTrouble, out, err);
  if (!command.xlsx.empty()) {
    // The change list as a workbook to hand on; its path on standard output.
    OutputFile file(out);
    std::string error;
    if (!file.Open(command.xlsx, error) ||
        !WriteChangeListWorkbook(result, before->Path(), after->Path(), file.TemporaryPath(), error) ||
        !file.Commit(error)) {
      err << "tarnxml: error: " << OneLine(error) << '\n';
      return kTrouble;
    }
    if (!file.ToStandardOutput()) out << command.xlsx << '\n';
  } else if (command.csv) {
    out << RenderChangeListCsv(result);
  } else {
    out << (command.json ? RenderBomDiffJson(result, before->Path(), after->Path()) : RenderBomDiff(result));
  }
  return result.same ? 0 : 1;
}

int RunWhereUsed(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const std::string& what = command.files[0];
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.files[1], problems);
  if (!document) return FailView(command, problems, command.files[1], 1, out, err);
  const tarnxml::WhereUsedResult result = document->WhereUsed(what, kWhereUsedPaths, &problems);
  if (!result.ok) return FailView(command, problems, document->Path(), 1, out, err);
  if (result.matches.empty()) {
    std::string text = "no part or product of " + document->Path() + " is named " + Printable(what);
    if (!result.nearest.empty()) text += " (did you mean " + PrintableList(result.nearest) + "?)";
    problems.push_back({tarnxml::Severity::Error, std::string(), 0, text});
  }
  PrintMessages(problems, err);
  if (command.json) {
    out << RenderWhereUsedJson(result, document->Path(), what, problems);
  } else if (!result.matches.empty()) {
    out << RenderWhereUsed(result);
  }
  return result.matches.empty() ? 1 : 0;
}

int RunReport(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const bool compare = !command.against.empty();
  // Given a folder, its check reads every file in it: the folder itself
  // stands for them.
  std::vector<std::string> inputs = {command.text};
  if (compare) inputs.push_back(DocumentRead(command.against));
  if (RefuseOverwritingInput(command.outputFile, inputs, err) != 0) return 1;
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, problems, compare);
  if (!document) return FailView(command, problems, command.text, 1, out, err);
  std::unique_ptr<tarnxml::ExchangeDocument> older;
  ReportInput input;
  input.document = document.get();
  if (compare) {
    older = ReadDocument(command.against, problems, true);
    if (!older) return FailView(command, problems, command.against, 1, out, err);
    input.against = older.get();
  }
  // Given a folder, the page also shows what a check of it says, with the
  // folder's settings, in the mode they give or else the one the document
  // was built in (it holds instances: structure mode).
  struct stat info;
  if (::stat(command.text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    const std::string folder = DisplayFolder(command.text);
    tarnxml::JobSettings settings;
    std::vector<tarnxml::Message> refusals;
    const bool settled = LoadFolderSettings(folder, !command.noConfig, settings, refusals);
    tarnGen_Param param;
    param.structureMode = document->Counts().instances > 0 ? 1 : 0;
    tarnxml::ApplyJobSettings(settings, param);
    MORConverterTARNBuilder builder(MORUnicodeString(command.text), param);
    ApplyToBuilder(settings, {}, builder);
    builder.SetCheckOnly(true);
    input.checkFailed = !settled || FAILED(builder.Build());
    input.checked = true;
    input.messages = settled ? builder.Messages() : refusals;
    const std::optional<tarnxml::Message> stale =
        StaleDocumentWarning(folder, tarnxml::DocumentPathOf(folder), settings.exclude);
    if (stale) {
      input.stale = stale->text;
      err << ProgramMessageLine(*stale) << '\n';
    }
    if (input.checkFailed)
      err << OneLine("tarnxml: warning: the check of " + folder +
                     " fails: the page shows the document an earlier "
                     "build wrote, its errors first")
          << '\n';
    // The check also reads the documents the folder's documents point to
    // outside it (each is named in a warning): none of them is written over.
    std::vector<std::string> pointed;
    for (const tarnxml::Message& message : input.messages)
      if (!message.file.empty()) pointed.push_back(message.file);
    if (RefuseOverwritingInput(command.outputFile, pointed, err) != 0) return 1;
  }
  std::string page, error;
  if (!RenderReport(input, page, error)) {
    err << "tarnxml: error: " << OneLine(error) << '\n';
    return 1;
  }
  if (command.outputFile.empty()) {
    out << page;
    return 0;
  }
  return WriteWhole(command.outputFile, page, out, err);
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
