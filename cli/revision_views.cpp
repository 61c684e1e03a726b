#include "cli/revision_views.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "cli/bom_workbook.h"
#include "cli/graph.h"
#include "cli/json_output.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/tree.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// Reads the document of a view; on failure prints why on `err` and, for
// --json, a document with "ok": false and the message on `json`.
bool Read(const std::string& path, tarnxml::ExchangeDocument& document, std::string& readPath, std::ostream& err,
          bool items = false, std::ostream* json = nullptr) {
  tarnxml::ExchangeReadOptions options;
  options.items = items;
  tarnxml::Status status = tarnxml::ReadExchangeDocument(MORUnicodeString(path), document, &readPath, options);
  if (status.ok()) return true;
  const std::string message = OneLine(status.message.empty() ? "cannot read the document " + path : status.message);
  err << "tarnxml: error: " << message << '\n';
  if (json) {
    JsonValue out;
    out["version"] = kJsonVersion;
    out["ok"] = false;
    out["messages"] = JsonValue::array(
        {{{"severity", "error"}, {"file", nullptr}, {"line", nullptr}, {"text", message}, {"kind", nullptr}}});
    *json << DumpJson(out) << '\n';
  }
  return false;
}

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + Printable(name);
  return out;
}

std::string Heading(const tarnxml::ExchangeDocument& document, size_t node, bool withIdentifier) {
  const tarnxml::ExchangeNode& n = document.nodes[node];
  std::string text = Printable(document.Text(n.name)) + " (" + KindWord(document, n);
  if (const tarnxml::ExchangeFile* file = document.FileOf(n)) text += ", " + Printable(document.Text(file->name));
  if (withIdentifier && n.uniqueId != 0) text += ", UniqueID " + Printable(document.Text(n.uniqueId));
  return text + ")";
}

// Writes `bytes` to `target` whole or not at all; prints the path.
int WriteWhole(const std::string& target, const std::string& bytes, std::ostream& out, std::ostream& err) {
  OutputFile file;
  std::string error;
  if (!file.Open(target, error) || !file.Write(bytes, error) || !file.Commit(error)) {
    err << "tarnxml: error: " << OneLine(error) << '\n';
    return 1;
  }
  out << target << '\n';
  return 0;
}

}  // namespace

const char* BomChangeWord(const tarnxml::BomChange& change) {
  switch (change.kind) {
    case tarnxml::BomChange::Kind::kAdded:
      return "added";
    case tarnxml::BomChange::Kind::kRemoved:
      return "removed";
    case tarnxml::BomChange::Kind::kChanged:
      break;
  }
  return "changed";
}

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
  if (change.Renamed()) {
    text += Printable(change.oldChild) + " " + std::to_string(change.before) + " -> " + Printable(change.child) + " " +
            std::to_string(change.after) + " (renamed)";
  } else {
    text += Printable(change.child) + " " + std::to_string(change.before) + " -> " + std::to_string(change.after);
  }
  if (!change.movedFrom.empty()) text += " (moved from " + Names(change.movedFrom) + ")";
  if (!change.movedTo.empty()) text += " (moved to " + Names(change.movedTo) + ")";
  return text;
}

std::string RenderBomDiff(const tarnxml::BomDiffResult& result) {
  if (result.Same()) return std::string();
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
      case tarnxml::BomChange::Kind::kChanged:
        ++changed;
        break;
    }
    out += BomChangeText(change) + "\n";
  }
  out += CountOf(added, "row", "rows") + " added, " + std::to_string(removed) + " removed, " + std::to_string(changed) +
         " changed\n";
  return out;
}

std::string RenderBomDiffJson(const tarnxml::BomDiffResult& result, const std::string& oldPath,
                              const std::string& newPath) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["old"] = oldPath;
  out["new"] = newPath;
  out["ok"] = true;
  out["flat"] = result.flat;
  out["same"] = result.Same();
  JsonValue& changes = out["changes"] = JsonValue::array();
  for (const tarnxml::BomChange& change : result.changes) {
    changes.push_back({{"change", BomChangeWord(change)},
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

std::string RenderWhereUsed(const tarnxml::ExchangeDocument& document, const tarnxml::WhereUsedResult& result) {
  std::string out;
  const bool several = result.matches.size() > 1;
  for (const tarnxml::WhereUsedMatch& match : result.matches) {
    if (!out.empty()) out += "\n";
    out += Heading(document, match.node, several) + "\n";
    if (match.tops.empty()) out += "  placed by no product\n";
    for (const tarnxml::WhereUsedTop& top : match.tops) {
      const std::string product = Printable(document.Text(document.nodes[top.product].name));
      for (const std::vector<size_t>& path : top.paths) {
        out += "  " + product;
        for (size_t instance : path) out += " > " + Printable(document.Text(document.nodes[instance].name));
        out += "\n";
      }
      if (top.paths.size() < top.total)
        out += "  ... " + CountOf(top.total - top.paths.size(), "more path", "more paths") + "\n";
      out += "  " + std::to_string(top.total) + " in " + product + "\n";
    }
  }
  return out;
}

std::string RenderWhereUsedJson(const tarnxml::ExchangeDocument& document, const tarnxml::WhereUsedResult& result,
                                const std::string& path, const std::string& what) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["ok"] = !result.matches.empty();
  out["document"] = path;
  out["what"] = what;
  JsonValue& matches = out["matches"] = JsonValue::array();
  for (const tarnxml::WhereUsedMatch& match : result.matches) {
    const tarnxml::ExchangeNode& node = document.nodes[match.node];
    const tarnxml::ExchangeFile* file = document.FileOf(node);
    JsonValue entry = {{"name", document.Str(node.name)},
                       {"id", document.Str(node.idItem)},
                       {"kind", KindWord(document, node)},
                       {"uniqueId", TextOrNull(document.Text(node.uniqueId))},
                       {"file", file ? JsonValue(document.Str(file->name)) : JsonValue(nullptr)}};
    JsonValue& usedIn = entry["usedIn"] = JsonValue::array();
    for (const tarnxml::WhereUsedTop& top : match.tops) {
      const tarnxml::ExchangeNode& product = document.nodes[top.product];
      JsonValue paths = JsonValue::array();
      for (const std::vector<size_t>& steps : top.paths) {
        JsonValue names = JsonValue::array({document.Str(product.name)});
        for (size_t instance : steps) names.push_back(document.Str(document.nodes[instance].name));
        paths.push_back(std::move(names));
      }
      usedIn.push_back({{"product", document.Str(product.name)},
                        {"uniqueId", TextOrNull(document.Text(product.uniqueId))},
                        {"total", top.total},
                        {"paths", std::move(paths)}});
    }
    matches.push_back(std::move(entry));
  }
  out["nearest"] = result.nearest;
  return DumpJson(out) + "\n";
}

int RunTreeDot(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  tarnxml::ExchangeDocument document;
  std::string readPath;
  if (!Read(command.text, document, readPath, err)) return 1;
  WriteTreeDot(document, readPath, out);
  return 0;
}

int RunBomWorkbook(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  tarnxml::ExchangeDocument document;
  std::string readPath;
  if (!Read(command.text, document, readPath, err)) return 1;
  OutputFile file;
  std::string error;
  if (!file.Open(command.xlsx, error) || !WriteBomWorkbook(document, file.TemporaryPath(), error) ||
      !file.Commit(error)) {
    err << "tarnxml: error: " << OneLine(error) << '\n';
    return 1;
  }
  out << command.xlsx << '\n';
  return 0;
}

// Follows diff(1): 0 the same, 1 different, 2 trouble.
int RunBomDiff(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const int kTrouble = 2;
  tarnxml::ExchangeDocument before, after;
  std::string oldPath, newPath;
  std::ostream* json = command.json ? &out : nullptr;
  if (!Read(command.files[0], before, oldPath, err, false, json)) return kTrouble;
  if (!Read(command.files[1], after, newPath, err, false, json)) return kTrouble;
  const tarnxml::BomDiffResult result = tarnxml::DiffBillsOfMaterials(before, after, command.flat);
  out << (command.json ? RenderBomDiffJson(result, oldPath, newPath) : RenderBomDiff(result));
  return result.Same() ? 0 : 1;
}

int RunWhereUsed(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const std::string& what = command.files[0];
  tarnxml::ExchangeDocument document;
  std::string readPath;
  if (!Read(command.files[1], document, readPath, err, false, command.json ? &out : nullptr)) return 1;
  const tarnxml::WhereUsedResult result = tarnxml::WhereUsed(document, what);
  if (command.json) out << RenderWhereUsedJson(document, result, readPath, what);
  if (result.matches.empty()) {
    err << "tarnxml: error: no part or product of " << OneLine(readPath) << " is named " << Printable(what);
    if (!result.nearest.empty()) err << " (did you mean " << Names(result.nearest) << "?)";
    err << '\n';
    return 1;
  }
  if (!command.json) out << RenderWhereUsed(document, result);
  return 0;
}

int RunReport(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  const bool compare = !command.against.empty();
  tarnxml::ExchangeDocument document, older;
  ReportInput input;
  if (!Read(command.text, document, input.path, err, compare)) return 1;
  input.document = &document;
  if (compare) {
    if (!Read(command.against, older, input.againstPath, err, true)) return 1;
    input.against = &older;
  }
  // Given a folder, the page also shows what a check of it says, in the
  // mode the document was built in (it holds instances: structure mode).
  struct stat info;
  if (::stat(command.text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    tarnGen_Param param;
    param.structureMode = CountNodes(document).instances > 0 ? 1 : 0;
    MORConverterTARNBuilder builder(MORUnicodeString(command.text), param);
    builder.SetCheckOnly(true);
    builder.Build();
    input.checked = true;
    input.messages = builder.Messages();
  }
  const std::string page = RenderReport(input);
  if (command.outputFile.empty()) {
    out << page;
    return 0;
  }
  return WriteWhole(command.outputFile, page, out, err);
}
