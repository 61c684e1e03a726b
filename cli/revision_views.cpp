#include "cli/revision_views.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "cli/bom_workbook.h"
#include "cli/build_report.h"
#include "cli/change_list.h"
#include "cli/graph.h"
#include "cli/job_folder.h"
#include "cli/json_output.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/terminal.h"
#include "cli/tree.h"
#include "cli/view_output.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/Names.h"

using tarnxml::OneLine;

namespace {

// Paths listed per top product: a structure that shares its sub-products at
// every level has more paths than anyone reads (twice as many per level);
// the totals count them all.
constexpr uint64_t kWhereUsedPaths = 10000;

// An empty `out` marks the first name. This holds even for an empty name, because Printable turns
// that into a pair of quotes, so a separator is never lost.
std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + Printable(name);
  return out;
}

// Gives "Frame (part, Frame.MORPart, UniqueID x)". The file is left out when the pointer is null,
// and the identifier when it is empty, even if the caller asked for it.
std::string Heading(const tarnxml::WhereUsedMatch& match, bool withIdentifier) {
  std::string text = Printable(match.name) + " (" + match.kind;
  if (match.file) text += ", " + Printable(*match.file);
  if (withIdentifier && !match.uniqueId.empty()) text += ", UniqueID " + Printable(match.uniqueId);
  return text + ")";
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

}  // namespace

// Added and removed rows return from the switch with the one count that applies to them: `after`
// for an added row, `before` for a removed one. Only changed rows go on to the rename and move
// notes below.
std::string BomChangeText(const tarnxml::BomChange& change) {
  std::string text = Printable(change.product) + ": ";
  switch (change.kind) {
    case tarnxml::BomChange::Kind::kAdded:
      return text + Printable(change.child) + " " + std::to_string(change.after);
    case tarnxml::BomChange::Kind::kRemoved:
      return text + Printable(change.child) + " " + std::to_string(change.before);
    case tarnxml::BomChange::Kind::kChanged:
      break;
  }
  // A renamed child shows both names, each beside its own count, even when the counts are equal.
  // Otherwise the name stands once: before 4 and after 6 give "Bolt 4 -> 6".
  if (change.child != change.oldChild) {
    text += Printable(change.oldChild) + " " + std::to_string(change.before) + " -> " + Printable(change.child) + " " +
            std::to_string(change.after) + " (renamed)";
  } else {
    text += Printable(change.child) + " " + std::to_string(change.before) + " -> " + std::to_string(change.after);
  }
  // The two notes are independent, so a row with both lists filled carries both.
  if (!change.movedFrom.empty()) text += " (moved from " + Names(change.movedFrom) + ")";
  if (!change.movedTo.empty()) text += " (moved to " + Names(change.movedTo) + ")";
  return text;
}

std::string RenderBomDiff(const tarnxml::BomDiff& result) {
  // With no text at all, not even a count line, RunBomDiff prints nothing for equal bills, as
  // diff(1) does.
  if (result.same) return std::string();
  std::string out;
  size_t added = 0, removed = 0, changed = 0;
  for (const tarnxml::BomChange& change : result.changes) {
    switch (change.kind) {
      case tarnxml::BomChange::Kind::kAdded:
        out += "+ ";
        ++added;
        break;
      case tarnxml::BomChange::Kind::kRemoved:
        out += "- ";
        ++removed;
        break;
      // No sign is added here, so the line starts straight with the product name that
      // BomChangeText puts first.
      case tarnxml::BomChange::Kind::kChanged:
        ++changed;
        break;
    }
    out += BomChangeText(change) + "\n";
  }
  // Only the first number carries the noun: one added and two changed rows give "1 row added, 0
  // removed, 2 changed".
  out += CountOf(added, "row", "rows") + " added, " + std::to_string(removed) + " removed, " + std::to_string(changed) +
         " changed\n";
  return out;
}

std::string RenderBomDiffJson(const tarnxml::BomDiff& result, const std::string& oldPath, const std::string& newPath) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["old"] = oldPath;
  out["new"] = newPath;
  // A constant, because RunBomDiff sends a result that is not ok to FailView before it gets here.
  out["ok"] = true;
  out["flat"] = result.flat;
  out["same"] = result.same;
  // This reference stays valid only because "changes" is the last member added. Another member set
  // on `out` while it is in use could move the members and leave it dangling.
  JsonValue& changes = out["changes"] = JsonValue::array();
  for (const tarnxml::BomChange& change : result.changes) {
    changes.push_back({{"change", tarnxml::BomChangeKey(change.kind)},
                       {"product", change.product},
                       {"productUniqueId", TextOrNull(change.productUniqueId)},
                       {"child", change.child},
                       {"oldChild", change.oldChild},
                       {"childUniqueId", TextOrNull(change.childUniqueId)},
                       {"kind", change.childKind},
                       {"old", change.before},
                       {"new", change.after},
                       {"movedFrom", change.movedFrom},
                       {"movedTo", change.movedTo}});
  }
  return DumpJson(out) + "\n";
}

std::string RenderWhereUsed(const tarnxml::WhereUsedResult& result) {
  std::string out;
  // The UniqueID tells apart matches that may share name and kind, so a single match goes without
  // it.
  const bool several = result.matches.size() > 1;
  for (const tarnxml::WhereUsedMatch& match : result.matches) {
    if (!out.empty()) out += "\n";
    out += Heading(match, several) + "\n";
    if (match.usedIn.empty()) out += "  placed by no product\n";
    for (const tarnxml::WhereUsedProduct& product : match.usedIn) {
      for (const std::vector<std::string>& path : product.paths) {
        std::string line;
        for (const std::string& step : path) line += (line.empty() ? "" : " > ") + Printable(step);
        out += "  " + line + "\n";
      }
      // The library stops listing paths at the limit RunWhereUsed passes, but `total` counts them
      // all: 12000 uses with 10000 paths listed give "... 2000 more paths". The comparison also
      // keeps the unsigned subtraction from wrapping.
      if (product.paths.size() < product.total)
        out += "  ... " + CountOf(product.total - product.paths.size(), "more path", "more paths") + "\n";
      out += "  " + std::to_string(product.total) + " in " + Printable(product.product) + "\n";
    }
  }
  return out;
}

std::string RenderWhereUsedJson(const tarnxml::WhereUsedResult& result, const std::string& path,
                                const std::string& what, const std::vector<tarnxml::Message>& messages) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["ok"] = !result.matches.empty();
  out["document"] = path;
  out["what"] = what;
  // Built apart and moved in when complete, like `usedIn` below, so no reference into a growing
  // object has to stay valid.
  JsonValue matches = JsonValue::array();
  for (const tarnxml::WhereUsedMatch& match : result.matches) {
    JsonValue entry = {{"name", match.name},
                       {"id", match.id},
                       {"kind", match.kind},
                       {"uniqueId", TextOrNull(match.uniqueId)},
                       {"file", match.file ? JsonValue(*match.file) : JsonValue(nullptr)}};
    JsonValue usedIn = JsonValue::array();
    for (const tarnxml::WhereUsedProduct& product : match.usedIn) {
      usedIn.push_back({{"product", product.product},
                        {"uniqueId", TextOrNull(product.uniqueId)},
                        {"total", product.total},
                        {"paths", product.paths}});
    }
    entry["usedIn"] = std::move(usedIn);
    matches.push_back(std::move(entry));
  }
  out["matches"] = std::move(matches);
  out["nearest"] = result.nearest;
  out["pathsLeftOut"] = result.pathsLeftOut;
  out["messages"] = MessagesJson(messages);
  return DumpJson(out) + "\n";
}

int RunTreeDot(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.text, problems);
  if (!document) return FailView(command, problems, command.text, 1, out, err);
  const tarnxml::ProductStructure structure = document->Structure(&problems);
  // Checked before WriteTreeDot starts, so a structure that could not be read leaves no partial
  // graph on `out`.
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
  // The first argument is the name to look for, the second the document to search.
  const std::string& what = command.files[0];
  std::vector<tarnxml::Message> problems;
  std::unique_ptr<tarnxml::ExchangeDocument> document = ReadDocument(command.files[1], problems);
  if (!document) return FailView(command, problems, command.files[1], 1, out, err);
  const tarnxml::WhereUsedResult result = document->WhereUsed(what, kWhereUsedPaths, &problems);
  // A result that is not ok means the question could not be answered. An ok result without matches
  // is an answer, handled next with a message of its own.
  if (!result.ok) return FailView(command, problems, document->Path(), 1, out, err);
  if (result.matches.empty()) {
    std::string text = "no part or product of " + document->Path() + " is named " + Printable(what);
    if (!result.nearest.empty()) text += " (did you mean " + Names(result.nearest) + "?)";
    // Added before PrintMessages and the JSON rendering, so that the same error reaches both `err`
    // and the "messages" list.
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
