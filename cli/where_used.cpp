// The `where-used` view: where a part or product is placed, as lines or as
// JSON.
#include "cli/where_used.h"

#include <utility>

#include "cli/build_report.h"
#include "cli/json_output.h"
#include "cli/text.h"

namespace {

std::string Heading(const tarnxml::WhereUsedMatch& match, bool withIdentifier) {
  std::string text = Printable(match.name) + " (" + match.kind;
  if (match.file) text += ", " + Printable(*match.file);
  if (withIdentifier && !match.uniqueId.empty()) text += ", UniqueID " + Printable(match.uniqueId);
  return text + ")";
}

}  // namespace

std::string RenderWhereUsed(const tarnxml::WhereUsedResult& result) {
  std::string out;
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
