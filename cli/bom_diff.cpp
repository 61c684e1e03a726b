// The `diff --bom` view: the changes of the bill of materials between two
// written documents, as lines or as JSON.
#include "cli/bom_diff.h"

#include "cli/json_output.h"
#include "cli/text.h"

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
  if (change.child != change.oldChild) {
    text += Printable(change.oldChild) + " " + std::to_string(change.before) + " -> " + Printable(change.child) + " " +
            std::to_string(change.after) + " (renamed)";
  } else {
    text += Printable(change.child) + " " + std::to_string(change.before) + " -> " + std::to_string(change.after);
  }
  if (!change.movedFrom.empty()) text += " (moved from " + PrintableList(change.movedFrom) + ")";
  if (!change.movedTo.empty()) text += " (moved to " + PrintableList(change.movedTo) + ")";
  return text;
}

std::string RenderBomDiff(const tarnxml::BomDiff& result) {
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

std::string RenderBomDiffJson(const tarnxml::BomDiff& result, const std::string& oldPath, const std::string& newPath) {
  JsonValue out;
  out["version"] = kJsonVersion;
  out["old"] = oldPath;
  out["new"] = newPath;
  out["ok"] = true;
  out["flat"] = result.flat;
  out["same"] = result.same;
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
