#include "cli/report.h"

#include <map>
#include <unordered_map>
#include <utility>

#include "cli/bom.h"
#include "cli/build_report.h"
#include "cli/diff.h"
#include "cli/json_output.h"
#include "cli/revision_views.h"
#include "cli/tree.h"
#include "views/bom_diff.h"

// The page's markup, style and script (cli/report_page.html), with @DATA@
// where the data goes.
extern const char kReportPage[];

namespace {

using tarnxml::ExchangeDocument;
using tarnxml::ExchangeIndex;
using tarnxml::ExchangeNode;
using tarnxml::ExchangeNodeKind;
using tarnxml::kExchangeNone;

uint64_t KeyOf(const ExchangeDocument& document, size_t node) {
  const ExchangeNode& n = document.nodes[node];
  return n.uniqueId != 0 ? (uint64_t{1} << 63) | n.uniqueId : node;
}

std::string FileName(const ExchangeDocument& document, const ExchangeNode& node) {
  const tarnxml::ExchangeFile* file = document.FileOf(node);
  return file ? document.Str(file->name) : std::string();
}

// JSON text that may stand inside a <script> element: no "<", ">" or "&"
// that the HTML parser could take for markup ("</script>", "<!--"). Each
// stands only inside strings, where its \u escape means the same.
std::string ScriptSafe(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string ReportData(const ReportInput& input) {
  const ExchangeDocument& document = *input.document;
  JsonValue data;
  data["version"] = kJsonVersion;
  data["document"] = input.path;
  const TreeCounts counts = CountNodes(document);
  data["counts"] = {{"products", counts.products}, {"parts", counts.parts},         {"instances", counts.instances},
                    {"drawings", counts.drawings}, {"processes", counts.processes}, {"documents", counts.documents},
                    {"files", counts.files}};

  // Kinds by number, so that each entry names its kind in one digit.
  std::vector<std::string> kinds;
  std::map<std::string, size_t> kindNumber;
  auto kindOf = [&](const ExchangeNode& node) {
    const std::string word = KindWord(document, node);
    auto found = kindNumber.emplace(word, kinds.size());
    if (found.second) kinds.push_back(word);
    return found.first->second;
  };

  // Each reference once (the copies of one placed twice are one), numbered
  // in document order; its children as the first copy places them.
  std::unordered_map<uint64_t, size_t> refOf;
  std::vector<size_t> firstCopy;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    if (document.nodes[i].kind != ExchangeNodeKind::kProduct) continue;
    if (refOf.emplace(KeyOf(document, i), firstCopy.size()).second) firstCopy.push_back(i);
  }
  // Each list is made on its own and put in place whole: the ordered JSON
  // object keeps its members in a vector, so a reference to one member does
  // not outlive the next member added.
  JsonValue refs = JsonValue::array();
  JsonValue kids = JsonValue::array();
  for (size_t node : firstCopy) {
    const ExchangeNode& n = document.nodes[node];
    refs.push_back({document.Str(n.name), kindOf(n), FileName(document, n), document.Str(n.idItem)});
    JsonValue children = JsonValue::array();
    for (ExchangeIndex o = n.firstOwned; o != kExchangeNone; o = document.nodes[o].nextOwned) {
      const ExchangeNode& owned = document.nodes[o];
      if (owned.kind != ExchangeNodeKind::kInstance) continue;
      children.push_back(refOf.at(KeyOf(document, owned.instancingIndex)));
      children.push_back(document.Str(owned.name));
    }
    kids.push_back(std::move(children));
  }
  data["refs"] = std::move(refs);
  data["kids"] = std::move(kids);
  JsonValue tops = JsonValue::array();
  std::unordered_map<size_t, bool> topShown;
  for (size_t i = 0; i < document.nodes.size(); ++i) {
    const ExchangeNode& n = document.nodes[i];
    if (n.kind != ExchangeNodeKind::kProduct || n.instancedBy != 0) continue;
    const size_t ref = refOf.at(KeyOf(document, i));
    if (topShown.emplace(ref, true).second) tops.push_back(ref);
  }
  data["tops"] = std::move(tops);
  // The drawings, processes and other documents, by kind as the tree has them.
  JsonValue others = JsonValue::array();
  for (ExchangeNodeKind kind :
       {ExchangeNodeKind::kDrawing, ExchangeNodeKind::kProcess, ExchangeNodeKind::kDefinitionDocument,
        ExchangeNodeKind::kClassificationDocument, ExchangeNodeKind::kDocument}) {
    for (const ExchangeNode& n : document.nodes) {
      if (n.kind == kind && n.instancedBy == 0)
        others.push_back({document.Str(n.name), kindOf(n), FileName(document, n)});
    }
  }

  data["others"] = std::move(others);
  JsonValue bom = JsonValue::array();
  size_t top = 0;
  for (const BomRow& row : BillOfMaterials(document, true)) {
    const size_t ref = refOf.at(KeyOf(document, row.node));
    if (row.level == 0) {
      top = ref;
    } else {
      bom.push_back({top, ref, row.quantity});
    }
  }

  data["bom"] = std::move(bom);
  data["against"] = nullptr;
  JsonValue diff = JsonValue::array();
  JsonValue bomDiff = JsonValue::array();
  if (input.against) {
    data["against"] = input.againstPath;
    // The lines of `diff`, each with its first word (added, removed,
    // changed, moved, mode) apart; the count line is left out.
    const std::string lines = RenderDiff(DiffDocuments(*input.against, document, false));
    size_t start = 0;
    std::vector<std::pair<std::string, std::string>> split;
    while (start < lines.size()) {
      const size_t end = lines.find('\n', start);
      const std::string line = lines.substr(start, end - start);
      start = end == std::string::npos ? lines.size() : end + 1;
      const size_t space = line.find(' ');
      split.emplace_back(line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1));
    }
    if (!split.empty()) split.pop_back();
    for (const auto& line : split) diff.push_back(JsonValue::array({line.first, line.second}));
    for (const tarnxml::BomChange& change : tarnxml::DiffBillsOfMaterials(*input.against, document, false).changes)
      bomDiff.push_back(JsonValue::array({BomChangeWord(change), BomChangeText(change)}));
  }
  data["diff"] = std::move(diff);
  data["bomDiff"] = std::move(bomDiff);

  data["warnings"] = nullptr;
  if (input.checked) {
    // Errors first, then the warnings by kind in the order their first one came.
    std::vector<std::string> order;
    std::map<std::string, std::pair<const tarnxml::Message*, std::vector<std::string>>> groups;
    for (const tarnxml::Message& message : input.messages) {
      const bool error = message.severity == tarnxml::Severity::Error;
      const std::string key = error ? std::string(" error") : std::string(WarningKindOf(message).key);
      std::string text = message.text;
      if (!message.file.empty())
        text = message.file + (message.line > 0 ? ":" + std::to_string(message.line) : std::string()) + ": " + text;
      auto found = groups.emplace(key, std::make_pair(&message, std::vector<std::string>()));
      if (found.second) order.insert(error ? order.begin() : order.end(), key);
      found.first->second.second.push_back(std::move(text));
    }
    JsonValue warnings = JsonValue::array();
    for (const std::string& key : order) {
      const auto& group = groups.at(key);
      const size_t count = group.second.size();
      const std::string title =
          key == " error" ? CountOf(count, "error", "errors")
                          : CountOf(count, WarningKindOf(*group.first).singular, WarningKindOf(*group.first).plural);
      warnings.push_back(
          {{"kind", key == " error" ? std::string("error") : key}, {"title", title}, {"messages", group.second}});
    }
    data["warnings"] = std::move(warnings);
  }
  data["kinds"] = kinds;
  return ScriptSafe(DumpJson(data));
}

std::string RenderReport(const ReportInput& input) {
  const std::string page = kReportPage;
  const std::string marker = "@DATA@";
  const size_t at = page.find(marker);
  return page.substr(0, at) + ReportData(input) + page.substr(at + marker.size());
}
