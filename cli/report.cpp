#include "cli/report.h"

#include <map>
#include <utility>

#include "cli/bom_diff.h"
#include "cli/build_report.h"
#include "cli/diff.h"
#include "cli/json_output.h"
#include "cli/text.h"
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

// Kinds by number, so that each entry names its kind in one digit.
class KindNumbers {
 public:
  size_t Of(const std::string& word) {
    auto found = _number.emplace(word, _kinds.size());
    if (found.second) _kinds.push_back(word);
    return found.first->second;
  }
  const std::vector<std::string>& Kinds() const { return _kinds; }

 private:
  std::vector<std::string> _kinds;
  std::map<std::string, size_t> _number;
};

// Each list is made on its own and put in place whole: the ordered JSON
// object keeps its members in a vector, so a reference to one member does
// not outlive the next member added.

// A reference: [name, kind, file, ID]; what it places: [reference, instance
// name, ...]; the top entries; the others: [name, kind, file].
void AddStructure(const tarnxml::ProductStructure& structure, KindNumbers& kinds, JsonValue& data) {
  JsonValue refs = JsonValue::array();
  JsonValue kids = JsonValue::array();
  for (const tarnxml::StructureReference& reference : structure.references) {
    refs.push_back(
        {reference.name, kinds.Of(reference.kind), reference.file ? *reference.file : std::string(), reference.id});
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
    others.push_back({entry.name, kinds.Of(entry.kind), entry.file ? *entry.file : std::string()});
  data["others"] = std::move(others);
}

// The flat bill of materials: [product, name, ID, kind, quantity, file] per row.
JsonValue BomJson(const std::vector<tarnxml::BomRow>& flat, KindNumbers& kinds) {
  JsonValue bom = JsonValue::array();
  std::string product;
  for (const tarnxml::BomRow& row : flat) {
    if (row.level == 0) {
      product = row.name;
      continue;
    }
    bom.push_back({product, row.name, row.id, kinds.Of(row.kind), row.quantity, row.file ? *row.file : std::string()});
  }
  return bom;
}

// What an import of the document changes against the older one: the lines
// of `diff` as [first word, the rest], the changes of the bill of materials
// as [change, text]. False, with the reason in `error`, when the documents
// could not be compared.
bool AddDifferences(const tarnxml::ExchangeDocument& document, const tarnxml::ExchangeDocument* against,
                    JsonValue& data, std::string& error) {
  data["against"] = nullptr;
  JsonValue diff = JsonValue::array();
  JsonValue bomDiff = JsonValue::array();
  if (against) {
    data["against"] = against->Path();
    std::vector<tarnxml::Message> problems;
    const tarnxml::DocumentDiff nodes = tarnxml::Diff(*against, document, false, &problems);
    const tarnxml::BomDiff bill = tarnxml::DiffBillsOfMaterials(*against, document, false, &problems);
    if (!nodes.ok || !bill.ok) {
      // The diff's own reason; the bill's is put as the documents' comparison.
      error = !nodes.ok && !problems.empty() ? problems.front().text : "out of memory while comparing the documents";
      return false;
    }
    for (const DiffLine& line : DiffLines(nodes)) diff.push_back(JsonValue::array({line.word, line.rest}));
    for (const tarnxml::BomChange& change : bill.changes)
      bomDiff.push_back(JsonValue::array({tarnxml::BomChangeKey(change.kind), BomChangeText(change)}));
  }
  data["diff"] = std::move(diff);
  data["bomDiff"] = std::move(bomDiff);
  return true;
}

// The check's messages: the errors first, then the warnings by kind in the
// order their first one came, each group with its title.
JsonValue WarningsJson(const std::vector<tarnxml::Message>& messages) {
  JsonValue warnings = JsonValue::array();
  JsonValue errors = JsonValue::array();
  for (const tarnxml::Message& message : messages)
    if (message.severity == tarnxml::Severity::Error) errors.push_back(tarnxml::MessageLine(message));
  if (!errors.empty())
    warnings.push_back({{"kind", "error"}, {"title", CountOf(errors.size(), "error", "errors")}, {"messages", errors}});
  for (const WarningGroup& group : GroupWarnings(messages)) {
    JsonValue lines = JsonValue::array();
    for (const tarnxml::Message* message : group.messages) lines.push_back(tarnxml::MessageLine(*message));
    warnings.push_back({{"kind", group.kind->key},
                        {"title", CountOf(group.messages.size(), group.kind->singular, group.kind->plural)},
                        {"messages", std::move(lines)}});
  }
  return warnings;
}

// What the reader must know before anything else: the document does not
// show the folder as it is now. Null when it does.
JsonValue BannerJson(const ReportInput& input) {
  if (!input.checkFailed && input.stale.empty()) return nullptr;
  JsonValue lines = JsonValue::array();
  if (input.checkFailed)
    for (const tarnxml::Message& message : input.messages)
      if (message.severity == tarnxml::Severity::Error) lines.push_back(tarnxml::MessageLine(message));
  if (!input.stale.empty()) lines.push_back(input.stale);
  return {{"title", input.checkFailed ? "The check of this folder fails: this page shows the document an earlier build "
                                        "wrote, not the folder as it is now."
                                      : "Design documents of this folder changed after this document was written."},
          {"lines", std::move(lines)}};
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
  data["counts"] = CountsObject(tarnxml::CountsByKey(document.Counts()));
  KindNumbers kinds;
  AddStructure(structure, kinds, data);
  data["bom"] = BomJson(flat, kinds);
  if (!AddDifferences(document, input.against, data, error)) return false;
  data["warnings"] = input.checked ? WarningsJson(input.messages) : JsonValue(nullptr);
  data["banner"] = BannerJson(input);
  data["distinct"] = CountsObject(tarnxml::CountsByKey(document.Distinct()));
  data["kinds"] = kinds.Kinds();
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
