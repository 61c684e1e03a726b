#include "cli/report.h"

#include <map>
#include <utility>

#include "cli/build_report.h"
#include "cli/diff.h"
#include "cli/json_output.h"
#include "cli/revision_views.h"
#include "cli/tree.h"
#include "tarnxml/Names.h"

// The page's markup, style and script (cli/report_page.html), with @DATA@
// where the data goes.
extern const char kReportPage[];

namespace {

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

bool ReportData(const ReportInput& input, std::string& text, std::string& error) {
  const tarnxml::ExchangeDocument& document = *input.document;
  std::vector<tarnxml::Message> problems;
  const tarnxml::ProductStructure structure = document.Structure(&problems);
  const std::vector<tarnxml::BomRow> flat = document.BillOfMaterials(true, &problems);
  if (!structure.ok || !problems.empty()) {
    error = problems.empty() ? "the structure could not be read" : problems.front().text;
    return false;
  }

  JsonValue data;
  data["version"] = kJsonVersion;
  data["document"] = document.Path();
  const tarnxml::DocumentCounts& counts = document.Counts();
  JsonValue& countsJson = data["counts"] = JsonValue::object();
  for (const tarnxml::KeyedCount& count : tarnxml::CountsByKey(counts)) countsJson[count.key] = count.value;

  // Kinds by number, so that each entry names its kind in one digit.
  std::vector<std::string> kinds;
  std::map<std::string, size_t> kindNumber;
  auto kindOf = [&](const std::string& word) {
    auto found = kindNumber.emplace(word, kinds.size());
    if (found.second) kinds.push_back(word);
    return found.first->second;
  };

  // Each list is made on its own and put in place whole: the ordered JSON
  // object keeps its members in a vector, so a reference to one member does
  // not outlive the next member added.
  // A reference: [name, kind, file, ID]; what it places: [reference, instance name, ...].
  JsonValue refs = JsonValue::array();
  JsonValue kids = JsonValue::array();
  for (const tarnxml::StructureReference& reference : structure.references) {
    refs.push_back(
        {reference.name, kindOf(reference.kind), reference.file ? *reference.file : std::string(), reference.id});
    JsonValue children = JsonValue::array();
    for (const tarnxml::StructurePlacement& placement : reference.placements) {
      children.push_back(placement.reference);
      children.push_back(placement.instance);
    }
    kids.push_back(std::move(children));
  }
  data["refs"] = std::move(refs);
  data["kids"] = std::move(kids);
  data["tops"] = structure.tops;
  JsonValue others = JsonValue::array();
  for (const tarnxml::TreeEntry& entry : structure.others)
    others.push_back({entry.name, kindOf(entry.kind), entry.file ? *entry.file : std::string()});
  data["others"] = std::move(others);

  // The flat bill of materials: [product, name, ID, kind, quantity, file] per row.
  JsonValue bom = JsonValue::array();
  std::string product;
  for (const tarnxml::BomRow& row : flat) {
    if (row.level == 0) {
      product = row.name;
      continue;
    }
    bom.push_back({product, row.name, row.id, kindOf(row.kind), row.quantity, row.file ? *row.file : std::string()});
  }
  data["bom"] = std::move(bom);

  data["against"] = nullptr;
  JsonValue diff = JsonValue::array();
  JsonValue bomDiff = JsonValue::array();
  if (input.against) {
    data["against"] = input.against->Path();
    const tarnxml::DocumentDiff nodes = tarnxml::Diff(*input.against, document, false, &problems);
    const tarnxml::BomDiff bill = tarnxml::DiffBillsOfMaterials(*input.against, document, false, &problems);
    if (!nodes.ok || !bill.ok) {
      // The diff's own reason; the bill's is put as the documents' comparison.
      error = !nodes.ok && !problems.empty() ? problems.front().text : "out of memory while comparing the documents";
      return false;
    }
    // The lines of `diff`, each with its first word (added, removed,
    // changed, moved, mode) apart; the count line is left out.
    const std::string lines = RenderDiff(nodes);
    std::vector<std::pair<std::string, std::string>> split;
    for (size_t start = 0; start < lines.size();) {
      const size_t end = lines.find('\n', start);
      const std::string line = lines.substr(start, end - start);
      start = end == std::string::npos ? lines.size() : end + 1;
      const size_t space = line.find(' ');
      split.emplace_back(line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1));
    }
    if (!split.empty()) split.pop_back();
    for (const auto& line : split) diff.push_back(JsonValue::array({line.first, line.second}));
    for (const tarnxml::BomChange& change : bill.changes)
      bomDiff.push_back(JsonValue::array({tarnxml::BomChangeKey(change.kind), BomChangeText(change)}));
  }
  data["diff"] = std::move(diff);
  data["bomDiff"] = std::move(bomDiff);

  data["warnings"] = nullptr;
  if (input.checked) {
    // Errors first, then the warnings by kind in the order their first one came.
    const std::string kError = " error";
    std::vector<std::string> order;
    std::map<std::string, std::pair<const tarnxml::Message*, std::vector<std::string>>> groups;
    for (const tarnxml::Message& message : input.messages) {
      const bool isError = message.severity == tarnxml::Severity::Error;
      const std::string key = isError ? kError : std::string(WarningKindOf(message).key);
      std::string line = message.text;
      if (!message.file.empty())
        line = message.file + (message.line > 0 ? ":" + std::to_string(message.line) : std::string()) + ": " + line;
      auto found = groups.emplace(key, std::make_pair(&message, std::vector<std::string>()));
      if (found.second) order.insert(isError ? order.begin() : order.end(), key);
      found.first->second.second.push_back(std::move(line));
    }
    JsonValue warnings = JsonValue::array();
    for (const std::string& key : order) {
      const auto& group = groups.at(key);
      const size_t count = group.second.size();
      const tarnxml::Message& first = *group.first;
      const std::string title = key == kError
                                    ? CountOf(count, "error", "errors")
                                    : CountOf(count, WarningKindOf(first).singular, WarningKindOf(first).plural);
      warnings.push_back(
          {{"kind", key == kError ? std::string("error") : key}, {"title", title}, {"messages", group.second}});
    }
    data["warnings"] = std::move(warnings);
  }
  // What the reader must know before anything else: the document does not
  // show the folder as it is now.
  data["banner"] = nullptr;
  if (input.checkFailed || !input.stale.empty()) {
    JsonValue lines = JsonValue::array();
    if (input.checkFailed)
      for (const tarnxml::Message& message : input.messages)
        if (message.severity == tarnxml::Severity::Error) lines.push_back(tarnxml::MessageLine(message));
    if (!input.stale.empty()) lines.push_back(input.stale);
    data["banner"] = {
        {"title", input.checkFailed ? "The check of this folder fails: this page shows the document an earlier build "
                                      "wrote, not the folder as it is now."
                                    : "Design documents of this folder changed after this document was written."},
        {"lines", std::move(lines)}};
  }
  const tarnxml::DistinctCounts& distinct = document.Distinct();
  JsonValue& distinctJson = data["distinct"] = JsonValue::object();
  for (const tarnxml::KeyedCount& count : tarnxml::CountsByKey(distinct)) distinctJson[count.key] = count.value;
  data["kinds"] = kinds;
  text = ScriptSafe(DumpJson(data));
  return true;
}

bool RenderReport(const ReportInput& input, std::string& page, std::string& error) {
  std::string data;
  if (!ReportData(input, data, error)) return false;
  const std::string markup = kReportPage;
  const std::string marker = "@DATA@";
  const size_t at = markup.find(marker);
  page = markup.substr(0, at) + data + markup.substr(at + marker.size());
  return true;
}
