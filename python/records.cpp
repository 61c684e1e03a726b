// The library's values as the package's result classes (python/records.h).
#include "records.h"

#include <pybind11/stl.h>

#include "tarnxml/Names.h"

namespace tarnxml_python {

using namespace pybind11::literals;

py::str Text(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::list TextList(const std::vector<std::string>& texts) {
  py::list list;
  for (const std::string& text : texts) list.append(Text(text));
  return list;
}

py::str PathText(const std::string& path) {
  PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::object OptionalText(const std::optional<std::string>& text) {
  return text ? py::object(Text(*text)) : py::object(py::none());
}

py::object TextOrNone(const std::string& text) {
  return text.empty() ? py::object(py::none()) : py::object(Text(text));
}

py::object ResultClass(const char* name) { return py::module_::import("tarnxml._results").attr(name); }

namespace {

// The kind of a message by its JSON name; None for an error, as in the
// program's JSON.
py::object KindName(const tarnxml::Message& message) {
  if (message.severity == tarnxml::Severity::Error) return py::none();
  return py::str(tarnxml::MessageKindKey(message.kind));
}

py::object DiffNodeRecord(const py::object& diffNode, const tarnxml::DiffNode& node, py::object oldParent,
                          py::tuple items) {
  return diffNode("kind"_a = Text(node.kind), "name"_a = Text(node.name), "unique_id"_a = TextOrNone(node.uniqueId),
                  "file"_a = TextOrNone(node.file), "parent"_a = TextOrNone(node.parent), "old_parent"_a = oldParent,
                  "items"_a = items);
}

}  // namespace

py::list MessageList(const std::vector<tarnxml::Message>& messages) {
  const py::object record = ResultClass("Message");
  py::list list;
  for (const tarnxml::Message& message : messages)
    list.append(record("severity"_a = message.severity == tarnxml::Severity::Error ? "error" : "warning",
                       "file"_a = message.file.empty() ? py::object(py::none()) : py::object(PathText(message.file)),
                       "line"_a = message.line > 0 ? py::object(py::int_(message.line)) : py::object(py::none()),
                       "text"_a = Text(message.text), "kind"_a = KindName(message)));
  return list;
}

py::dict CountsDict(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct) {
  py::dict byKind;
  for (const tarnxml::KeyedCount& each : tarnxml::CountsByKey(counts)) byKind[each.key] = each.value;
  py::dict distinctByKind;
  for (const tarnxml::KeyedCount& each : tarnxml::CountsByKey(distinct)) distinctByKind[each.key] = each.value;
  byKind["distinct"] = distinctByKind;
  return byKind;
}

py::list TreeEntries(const std::vector<tarnxml::TreeEntry>& entries) {
  const py::object record = ResultClass("TreeEntry");
  py::list list;
  for (const tarnxml::TreeEntry& entry : entries)
    list.append(record("level"_a = entry.level, "instance"_a = OptionalText(entry.instance),
                       "name"_a = Text(entry.name), "kind"_a = Text(entry.kind), "id"_a = Text(entry.id),
                       "unique_id"_a = TextOrNone(entry.uniqueId), "file"_a = OptionalText(entry.file),
                       "line"_a = entry.line));
  return list;
}

py::list BomRows(const std::vector<tarnxml::BomRow>& rows) {
  const py::object record = ResultClass("BomRow");
  py::list list;
  for (const tarnxml::BomRow& row : rows)
    list.append(record("level"_a = row.level, "name"_a = Text(row.name), "id"_a = Text(row.id),
                       "kind"_a = Text(row.kind), "quantity"_a = row.quantity, "file"_a = OptionalText(row.file),
                       "unique_id"_a = TextOrNone(row.uniqueId)));
  return list;
}

py::object DiffRecord(const std::string& before, const std::string& after, const tarnxml::DocumentDiff& result) {
  const py::object diffNode = ResultClass("DiffNode");
  const py::object diffItem = ResultClass("DiffItem");
  const py::object modeChange = ResultClass("ModeChange");
  py::list modes;
  for (const tarnxml::DiffMode& mode : result.modes)
    modes.append(
        modeChange("name"_a = Text(mode.name), "old"_a = TextOrNone(mode.before), "new"_a = TextOrNone(mode.after)));
  py::list removed, added, moved, changed;
  for (const tarnxml::DiffNode& node : result.removed)
    removed.append(DiffNodeRecord(diffNode, node, py::none(), py::tuple()));
  for (const tarnxml::DiffNode& node : result.added)
    added.append(DiffNodeRecord(diffNode, node, py::none(), py::tuple()));
  for (const tarnxml::DiffMoved& entry : result.moved)
    moved.append(DiffNodeRecord(diffNode, entry.node, TextOrNone(entry.oldParent), py::tuple()));
  for (const tarnxml::DiffChanged& entry : result.changed) {
    py::list items;
    for (const tarnxml::DiffValueChange& item : entry.items)
      items.append(diffItem("item"_a = Text(item.item), "old"_a = OptionalText(item.before),
                            "new"_a = OptionalText(item.after)));
    changed.append(DiffNodeRecord(diffNode, entry.node, py::none(), py::tuple(items)));
  }
  return ResultClass("Diff")("old"_a = PathText(before), "new"_a = PathText(after), "same"_a = result.same,
                             "modes"_a = modes, "added"_a = added, "removed"_a = removed, "moved"_a = moved,
                             "changed"_a = changed, "files_added"_a = TextList(result.filesAdded),
                             "files_removed"_a = TextList(result.filesRemoved));
}

py::object WhereUsedRecord(const std::string& document, const std::string& what,
                           const tarnxml::WhereUsedResult& result) {
  const py::object productUse = ResultClass("ProductUse");
  const py::object match = ResultClass("WhereUsedMatch");
  py::list matches;
  for (const tarnxml::WhereUsedMatch& each : result.matches) {
    py::list uses;
    for (const tarnxml::WhereUsedProduct& product : each.usedIn) {
      py::list paths;
      for (const std::vector<std::string>& path : product.paths) paths.append(TextList(path));
      uses.append(productUse("product"_a = Text(product.product), "unique_id"_a = TextOrNone(product.uniqueId),
                             "total"_a = product.total, "paths"_a = paths));
    }
    matches.append(match("name"_a = Text(each.name), "id"_a = Text(each.id), "kind"_a = Text(each.kind),
                         "unique_id"_a = TextOrNone(each.uniqueId), "file"_a = OptionalText(each.file),
                         "used_in"_a = uses));
  }
  return ResultClass("WhereUsed")("document"_a = PathText(document), "what"_a = Text(what), "matches"_a = matches,
                                  "paths_left_out"_a = result.pathsLeftOut);
}

py::object BomDiffRecord(const std::string& before, const std::string& after, bool flat,
                         const tarnxml::BomDiff& result) {
  const py::object bomChange = ResultClass("BomChange");
  py::list changes;
  for (const tarnxml::BomChange& change : result.changes)
    changes.append(bomChange("change"_a = tarnxml::BomChangeKey(change.kind), "product"_a = Text(change.product),
                             "product_unique_id"_a = TextOrNone(change.productUniqueId), "child"_a = Text(change.child),
                             "old_child"_a = Text(change.oldChild),
                             "child_unique_id"_a = TextOrNone(change.childUniqueId), "kind"_a = Text(change.childKind),
                             "old"_a = change.before, "new"_a = change.after,
                             "moved_from"_a = TextList(change.movedFrom), "moved_to"_a = TextList(change.movedTo)));
  return ResultClass("BomDiff")("old"_a = PathText(before), "new"_a = PathText(after), "flat"_a = flat,
                                "same"_a = result.same, "changes"_a = changes);
}

}  // namespace tarnxml_python
