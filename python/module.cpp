// tarnxml._core: the library's calls for the Python package `tarnxml`, on the
// public headers only. The package (tarnxml/__init__.py) checks the
// arguments and turns what these calls return into its result classes; here
// the work runs without the interpreter's lock.
//
// A build runs on a thread of its own while the calling thread, without the
// lock, waits for it: every few hundredths of a second, and at each progress
// report of the build, the calling thread takes the lock, lets the
// interpreter handle its signals (Ctrl-C) and hands the report to the
// callback. An exception there stops the build; it is raised once the build
// has ended and cleaned up.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/JobSettings.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Progress.h"
#include "tarnxml/version.h"

namespace py = pybind11;

namespace {

// How often the waiting thread looks at the interpreter's signals: well
// within the second a user waits after Ctrl-C.
constexpr std::chrono::milliseconds kSignalPoll(50);

// A text of the library as Python text: bad UTF-8 bytes become U+FFFD.
py::str Text(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// A list of texts, each as Text makes it.
py::list TextList(const std::vector<std::string>& texts) {
  py::list list;
  for (const std::string& text : texts) list.append(Text(text));
  return list;
}

// A path as Python spells a path of the file system (os.fsdecode): any bytes
// come back unchanged through os.fsencode.
py::str PathText(const std::string& path) {
  PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// The kind of a message by its JSON name; None for an error, as in the
// program's JSON.
py::object KindName(const tarnxml::Message& message) {
  if (message.severity == tarnxml::Severity::Error) return py::none();
  return py::str(tarnxml::MessageKindKey(message.kind));
}

// A message as (severity, file or None, line or None, text, kind).
py::tuple MessageTuple(const tarnxml::Message& message) {
  return py::make_tuple(message.severity == tarnxml::Severity::Error ? "error" : "warning",
                        message.file.empty() ? py::object(py::none()) : py::object(PathText(message.file)),
                        message.line > 0 ? py::object(py::int_(message.line)) : py::object(py::none()),
                        Text(message.text), KindName(message));
}

py::list MessageList(const std::vector<tarnxml::Message>& messages) {
  py::list list;
  for (const tarnxml::Message& message : messages) list.append(MessageTuple(message));
  return list;
}

// Carries the progress reports of the building thread to the waiting one,
// and tells it when the build is over. With a callback, the building thread
// waits at each report until the callback has had it: a callback that
// raises stops the build at that very report, and one that takes its time
// holds the build, as a callback on the building thread would.
class Relay : public tarnxml::ProgressSink {
 public:
  using Reports = std::deque<std::pair<tarnxml::ProgressPhase, uint64_t>>;

  explicit Relay(bool callback) : _callback(callback) {}

  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override {
    if (!_callback) return;
    std::unique_lock<std::mutex> lock(_mutex);
    if (_passThrough) return;
    // Runs inside the build, which nothing may throw into: a report that
    // finds no memory is left out, as the next one says more anyway.
    try {
      _reports.emplace_back(phase, count);
    } catch (const std::bad_alloc&) {
      return;
    }
    const uint64_t mine = ++_posted;
    _changed.notify_all();
    _changed.wait(lock, [&] { return _acknowledged >= mine || _passThrough; });
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(_mutex);
    _finished = true;
    _changed.notify_all();
  }
  // Waits (at most `most`) for reports or the end; gives the reports that
  // came, the number to acknowledge once they are handled, and whether the
  // build has ended.
  bool Await(std::chrono::milliseconds most, Reports& reports, uint64_t& upTo) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_for(lock, most, [this] { return _finished || !_reports.empty(); });
    reports.swap(_reports);
    upTo = _posted;
    return _finished;
  }
  // The reports up to `upTo` are handled: the build goes on.
  void Acknowledge(uint64_t upTo) {
    std::lock_guard<std::mutex> lock(_mutex);
    _acknowledged = upTo;
    _changed.notify_all();
  }
  // No more reports are handled: the build no longer waits for them.
  void PassThrough() {
    std::lock_guard<std::mutex> lock(_mutex);
    _passThrough = true;
    _changed.notify_all();
  }

 private:
  const bool _callback;
  std::mutex _mutex;
  std::condition_variable _changed;
  Reports _reports;
  uint64_t _posted = 0;
  uint64_t _acknowledged = 0;
  bool _passThrough = false;
  bool _finished = false;
};

py::dict DistinctDict(const tarnxml::DistinctCounts& distinct) {
  py::dict byKind;
  byKind["products"] = distinct.products;
  byKind["parts"] = distinct.parts;
  byKind["drawings"] = distinct.drawings;
  byKind["processes"] = distinct.processes;
  return byKind;
}

py::dict CountsDict(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct) {
  py::dict byKind;
  byKind["products"] = counts.products;
  byKind["parts"] = counts.parts;
  byKind["instances"] = counts.instances;
  byKind["drawings"] = counts.drawings;
  byKind["processes"] = counts.processes;
  byKind["documents"] = counts.documents;
  byKind["files"] = counts.files;
  byKind["distinct"] = DistinctDict(distinct);
  return byKind;
}

// Runs one build (or check) of `folder`; see the module's docstring of build.
// The options of a build: each one given (>= 0), or -1 to take it from the
// folder's settings (0 when they give none).
tarnGen_Param SettledParam(const tarnxml::JobSettings& settings, int structure, int timeModified, int suffixIds,
                           int childMode, int parameterRelationMode, int documentRelationMode, int objectMode) {
  tarnGen_Param param;
  tarnxml::ApplyJobSettings(settings, param);
  if (structure >= 0) param.structureMode = structure;
  if (timeModified >= 0) param.writeTimeModified = timeModified ? 1 : 0;
  if (suffixIds >= 0) param.suffixIdValues = suffixIds ? 1 : 0;
  if (childMode >= 0) param.updateChildMode = childMode;
  if (parameterRelationMode >= 0) param.updateParameterRelationMode = parameterRelationMode;
  if (documentRelationMode >= 0) param.updateDocumentRelationMode = documentRelationMode;
  if (objectMode >= 0) param.updateObjectMode = objectMode;
  return param;
}

tarnxml::WarningSeverity SeverityOf(const tarnxml::JobSettings& settings, tarnxml::MessageKind kind) {
  tarnxml::WarningSeverity severity = tarnxml::WarningSeverity::kWarning;
  for (const tarnxml::KindSeverity& each : settings.severities)
    if (each.kind == kind) severity = each.severity;
  return severity;
}

// Whether something stands where the folder's document goes.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

py::dict Build(const std::string& folder, int structure, int timeModified, int suffixIds, int childMode,
               int parameterRelationMode, int documentRelationMode, int objectMode, bool strict, bool check,
               bool useConfig, const std::vector<std::string>& exclude, py::object progress) {
  // The folder's settings, as the program reads them; a file that is
  // refused builds nothing.
  const std::string document = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + "TARNXML.xml";
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> early;
  if (useConfig && !tarnxml::ReadJobSettings(folder, settings, &early)) {
    py::dict refused;
    refused["ok"] = false;
    refused["messages"] = MessageList(early);
    refused["instances_not_written"] = py::none();
    refused["counts"] = py::none();
    refused["excluded"] = py::list();
    refused["earlier_document"] = Exists(document) ? py::object(py::str(document)) : py::object(py::none());
    return refused;
  }
  const tarnGen_Param param = SettledParam(settings, structure, timeModified, suffixIds, childMode,
                                           parameterRelationMode, documentRelationMode, objectMode);
  // A flat build over a document that holds instances, with the mode said
  // by no one, warns as the program does.
  const tarnxml::WarningSeverity modeSeverity = SeverityOf(settings, tarnxml::MessageKind::ModeChange);
  bool modeChange = false;
  if (param.structureMode != 1 && structure < 0 && !settings.structure &&
      modeSeverity != tarnxml::WarningSeverity::kIgnore) {
    std::vector<tarnxml::Message> ignored;
    const std::optional<bool> holds = Exists(document) ? tarnxml::HoldsInstances(document, &ignored) : std::nullopt;
    modeChange = holds && *holds;
  }
  const bool modeFails = modeChange && (strict || modeSeverity == tarnxml::WarningSeverity::kError);
  if (modeChange)
    early.push_back(
        {modeSeverity == tarnxml::WarningSeverity::kError ? tarnxml::Severity::Error : tarnxml::Severity::Warning,
         std::string(), 0,
         "the earlier " + document +
             " holds instances; this flat build writes none (--structure keeps them, or structure = "
             "true in " +
             (folder.empty() || folder.back() == '/' ? folder : folder + "/") + ".tarnxml.toml)",
         tarnxml::MessageKind::ModeChange});
  const bool earlier = Exists(document);
  auto builder = std::make_unique<MORConverterTARNBuilder>(MORUnicodeString(folder), param);
  std::vector<std::string> globs = settings.exclude;
  globs.insert(globs.end(), exclude.begin(), exclude.end());
  if (!globs.empty()) builder->SetExclusions(globs);
  for (const tarnxml::KindSeverity& each : settings.severities) builder->SetWarningSeverity(each.kind, each.severity);
  builder->SetCheckOnly(check || modeFails);
  builder->SetStrict(strict);
  Relay relay(!progress.is_none());
  builder->SetProgressSink(&relay);

  HRESULT result = E_FAIL;
  std::thread worker;
  // Whatever leaves this function, the build has ended before: a stop is
  // asked for and the building thread joined, without the lock it may wait for.
  struct Joiner {
    std::thread& worker;
    MORConverterTARNBuilder& builder;
    Relay& relay;
    ~Joiner() {
      if (!worker.joinable()) return;
      builder.Stop();
      relay.PassThrough();
      py::gil_scoped_release unlocked;
      worker.join();
    }
  } joiner{worker, *builder, relay};
  {
    py::gil_scoped_release unlocked;
    try {
      worker = std::thread([&] {
        result = builder->Build();
        relay.Finish();
      });
    } catch (const std::system_error&) {
      // No thread to spare: the build cannot run. Nothing was touched.
    }
  }
  if (!worker.joinable()) throw std::runtime_error("the build cannot start: no thread can be made for it");

  // The first Python exception (a raising callback, Ctrl-C) stops the build;
  // the callback is not called again after it.
  std::optional<py::error_already_set> raised;
  Relay::Reports reports;
  for (bool finished = false; !finished;) {
    uint64_t upTo = 0;
    {
      py::gil_scoped_release unlocked;
      finished = relay.Await(kSignalPoll, reports, upTo);
    }
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      for (const auto& report : reports) progress(tarnxml::ProgressPhaseName(report.first), report.second);
    } catch (py::error_already_set& error) {
      // The stop is asked for before the build goes on from its report; a
      // second Ctrl-C while the build ends adds nothing to the first.
      if (!raised) raised.emplace(std::move(error));
      builder->Stop();
      relay.PassThrough();
    }
    reports.clear();
    relay.Acknowledge(upTo);
  }
  {
    py::gil_scoped_release unlocked;
    worker.join();
  }

  py::dict outcome;
  bool ok = SUCCEEDED(result);
  std::vector<tarnxml::Message> messages = early;
  messages.insert(messages.end(), builder->Messages().begin(), builder->Messages().end());
  if (modeFails && ok) {
    ok = false;
    messages.push_back({tarnxml::Severity::Error, std::string(), 0,
                        strict && modeSeverity != tarnxml::WarningSeverity::kError
                            ? "the build is strict and would change the mode: nothing is written"
                            : "the change of mode counts as an error: nothing is written",
                        tarnxml::MessageKind::Other});
  }
  outcome["ok"] = ok;
  outcome["messages"] = MessageList(messages);
  const int64_t notWritten = builder->InstancesNotWritten();
  outcome["instances_not_written"] = ok && notWritten >= 0 ? py::object(py::int_(notWritten)) : py::object(py::none());
  outcome["counts"] = ok ? py::object(CountsDict(builder->Counts(), builder->Distinct())) : py::object(py::none());
  outcome["excluded"] = py::cast(builder->ExcludedFiles());
  outcome["earlier_document"] = !ok && earlier ? py::object(py::str(document)) : py::object(py::none());
  if (raised) {
    // The builder's memory goes before the exception is raised.
    {
      py::gil_scoped_release unlocked;
      builder.reset();
    }
    throw std::move(*raised);
  }
  return outcome;
}

// The engine's list of `files` closed over the documents they point to, as
// the library's listing checks it: ([(path, exists)], messages), the paths
// empty when the listing was refused.
py::tuple Links(const std::vector<std::string>& files) {
  tarnxml::LinksListing listing;
  {
    py::gil_scoped_release unlocked;
    listing = tarnxml::ListLinks(files);
  }
  py::list paths;
  for (const tarnxml::LinkedFile& file : listing.files) paths.append(py::make_tuple(PathText(file.path), file.exists));
  return py::make_tuple(paths, MessageList(listing.messages));
}

// A text that may be missing (None), and one where empty means none.
py::object Optional(const std::optional<std::string>& text) {
  return text ? py::object(Text(*text)) : py::object(py::none());
}
py::object TextOrNone(const std::string& text) {
  return text.empty() ? py::object(py::none()) : py::object(Text(text));
}

// A document read back, and its reasons when it could not be: (document or
// None, messages).
py::tuple Read(const std::string& path) {
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document;
  {
    py::gil_scoped_release unlocked;
    document = tarnxml::ExchangeDocument::Read(path, tarnxml::ExchangeDocument::Contents::kAll, &messages);
  }
  py::object held = document ? py::cast(std::move(document)) : py::object(py::none());
  return py::make_tuple(held, MessageList(messages));
}

// The tree's entries as (level, instance, name, kind, id, unique_id, file,
// line), or None with the reasons.
py::tuple Tree(const tarnxml::ExchangeDocument& document) {
  std::vector<tarnxml::Message> messages;
  std::vector<tarnxml::TreeEntry> entries;
  {
    py::gil_scoped_release unlocked;
    entries = document.Tree(&messages);
  }
  if (entries.empty() && !messages.empty()) return py::make_tuple(py::none(), MessageList(messages));
  py::list rows;
  for (const tarnxml::TreeEntry& entry : entries)
    rows.append(py::make_tuple(entry.level, Optional(entry.instance), Text(entry.name), Text(entry.kind),
                               Text(entry.id), TextOrNone(entry.uniqueId), Optional(entry.file), entry.line));
  return py::make_tuple(rows, MessageList(messages));
}

// The bill of materials as (level, name, id, kind, quantity, file,
// unique_id) rows, or None with the reasons (a total too large to hold).
py::tuple Bom(const tarnxml::ExchangeDocument& document, bool flat) {
  std::vector<tarnxml::Message> messages;
  std::vector<tarnxml::BomRow> bom;
  {
    py::gil_scoped_release unlocked;
    bom = document.BillOfMaterials(flat, &messages);
  }
  for (const tarnxml::Message& message : messages)
    if (message.severity == tarnxml::Severity::Error) return py::make_tuple(py::none(), MessageList(messages));
  py::list rows;
  for (const tarnxml::BomRow& row : bom)
    rows.append(py::make_tuple(row.level, Text(row.name), Text(row.id), Text(row.kind), row.quantity,
                               Optional(row.file), TextOrNone(row.uniqueId)));
  return py::make_tuple(rows, MessageList(messages));
}

py::tuple NodeTuple(const tarnxml::DiffNode& node) {
  return py::make_tuple(Text(node.kind), Text(node.name), TextOrNone(node.uniqueId), TextOrNone(node.file),
                        TextOrNone(node.parent));
}

// What an import of `after` changes against `before`, as a dict of plain
// values, with the messages; None with the reasons when memory ran out.
py::tuple Diff(const tarnxml::ExchangeDocument& before, const tarnxml::ExchangeDocument& after, bool times) {
  std::vector<tarnxml::Message> messages;
  tarnxml::DocumentDiff result;
  {
    py::gil_scoped_release unlocked;
    result = tarnxml::Diff(before, after, times, &messages);
  }
  if (!result.ok) return py::make_tuple(py::none(), MessageList(messages));
  py::dict out;
  out["same"] = result.same;
  py::list modes;
  for (const tarnxml::DiffMode& mode : result.modes)
    modes.append(py::make_tuple(Text(mode.name), TextOrNone(mode.before), TextOrNone(mode.after)));
  out["modes"] = modes;
  py::list removed, added, moved, changed;
  for (const tarnxml::DiffNode& node : result.removed) removed.append(NodeTuple(node));
  for (const tarnxml::DiffNode& node : result.added) added.append(NodeTuple(node));
  for (const tarnxml::DiffMoved& entry : result.moved)
    moved.append(py::make_tuple(NodeTuple(entry.node), TextOrNone(entry.oldParent)));
  for (const tarnxml::DiffChanged& entry : result.changed) {
    py::list items;
    for (const tarnxml::DiffValueChange& item : entry.items)
      items.append(py::make_tuple(Text(item.item), Optional(item.before), Optional(item.after)));
    changed.append(py::make_tuple(NodeTuple(entry.node), items));
  }
  out["removed"] = removed;
  out["added"] = added;
  out["moved"] = moved;
  out["changed"] = changed;
  out["files_added"] = TextList(result.filesAdded);
  out["files_removed"] = TextList(result.filesRemoved);
  return py::make_tuple(out, MessageList(messages));
}

// Where a part or product is used, as a dict of plain values: matches as
// (name, id, kind, unique_id, file, uses), each use (product, unique_id,
// total, paths); the nearest names when nothing answers; the paths left out
// at the limit. None with the reasons when it failed (a total too large to
// count, or memory ran out).
py::tuple WhereUsed(const tarnxml::ExchangeDocument& document, const std::string& what, uint64_t pathLimit) {
  std::vector<tarnxml::Message> messages;
  tarnxml::WhereUsedResult result;
  {
    py::gil_scoped_release unlocked;
    result = document.WhereUsed(what, pathLimit, &messages);
  }
  if (!result.ok) return py::make_tuple(py::none(), MessageList(messages));
  py::list matches;
  for (const tarnxml::WhereUsedMatch& match : result.matches) {
    py::list uses;
    for (const tarnxml::WhereUsedProduct& product : match.usedIn) {
      py::list paths;
      for (const std::vector<std::string>& path : product.paths) paths.append(TextList(path));
      uses.append(py::make_tuple(Text(product.product), TextOrNone(product.uniqueId), product.total, paths));
    }
    matches.append(py::make_tuple(Text(match.name), Text(match.id), Text(match.kind), TextOrNone(match.uniqueId),
                                  Optional(match.file), uses));
  }
  py::dict out;
  out["matches"] = matches;
  out["nearest"] = TextList(result.nearest);
  out["paths_left_out"] = result.pathsLeftOut;
  return py::make_tuple(out, MessageList(messages));
}

// What `after` changes in the bill of materials of `before`: (same, changes)
// with each change as (change, product, product_unique_id, child, old_child,
// child_unique_id, kind, old, new, moved_from, moved_to); None with the
// reasons when it failed (a flat total too large to count, or memory ran out).
py::tuple DiffBoms(const tarnxml::ExchangeDocument& before, const tarnxml::ExchangeDocument& after, bool flat) {
  std::vector<tarnxml::Message> messages;
  tarnxml::BomDiff result;
  {
    py::gil_scoped_release unlocked;
    result = tarnxml::DiffBillsOfMaterials(before, after, flat, &messages);
  }
  if (!result.ok) return py::make_tuple(py::none(), MessageList(messages));
  py::list changes;
  for (const tarnxml::BomChange& change : result.changes)
    changes.append(py::make_tuple(tarnxml::BomChangeKey(change.kind), Text(change.product),
                                  TextOrNone(change.productUniqueId), Text(change.child), Text(change.oldChild),
                                  TextOrNone(change.childUniqueId), Text(change.childKind), change.before, change.after,
                                  TextList(change.movedFrom), TextList(change.movedTo)));
  return py::make_tuple(py::make_tuple(result.same, changes), MessageList(messages));
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The calls of libtarnxml behind the tarnxml package; use the package, not this module.";
  module.attr("HEADER_VERSION") = TARNXML_VERSION_STRING;
  module.def(
      "library_version", [] { return std::string(tarnxml::LibraryVersion()); },
      "The version of the libtarnxml the module runs with, \"MAJOR.MINOR.PATCH\".");
  module.def("build", &Build, py::arg("folder"), py::arg("structure"), py::arg("time_modified"), py::arg("suffix_ids"),
             py::arg("child_mode"), py::arg("parameter_relation_mode"), py::arg("document_relation_mode"),
             py::arg("object_mode"), py::arg("strict"), py::arg("check"), py::arg("use_config"), py::arg("exclude"),
             py::arg("progress"),
             "Builds (or checks) one folder with its settings (options of -1 come from them); returns a dict with "
             "ok, messages (tuples), counts (None on failure), instances_not_written (None when unknown), excluded "
             "and earlier_document (None unless a failed build left one). Runs without the interpreter's lock.");
  py::class_<tarnxml::ExchangeDocument>(module, "ExchangeDocument",
                                        "A written exchange document read back; see tarnxml.Document.")
      .def_property_readonly(
          "path", [](const tarnxml::ExchangeDocument& document) { return PathText(document.Path()); },
          "The path of the file that was read.")
      .def(
          "counts",
          [](const tarnxml::ExchangeDocument& document) { return CountsDict(document.Counts(), document.Distinct()); },
          "The nodes by kind, as a dict.")
      .def("tree", &Tree, "The tree's entries as tuples, or None with the reasons.")
      .def("bom", &Bom, py::arg("flat"), "The bill of materials as tuples, or None with the reasons.")
      .def("where_used", &WhereUsed, py::arg("what"), py::arg("path_limit"),
           "Where `what` is used, as a dict, or None with the reasons; at most `path_limit` paths per top "
           "product (0: all). Without the lock.");
  module.def("read", &Read, py::arg("path"),
             "Reads a document (or the one in a folder): (document or None, messages). Without the lock.");
  module.def("diff", &Diff, py::arg("before"), py::arg("after"), py::arg("times"),
             "What an import of `after` changes against `before`: (dict, messages), or None with the reasons "
             "when memory ran out.");
  module.def("bom_diff", &DiffBoms, py::arg("before"), py::arg("after"), py::arg("flat"),
             "What `after` changes in the bill of materials of `before`: (same, changes), or None with the "
             "reasons. Without the lock.");
  module.def("links", &Links, py::arg("files"),
             "The engine's list of `files` closed over the documents they point to, as (path, exists) tuples, "
             "and the messages of the listing (a refusal leaves the list empty). Without the lock.");
}
