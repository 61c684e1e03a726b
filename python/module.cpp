// tarnxml._core: the library's calls for the Python package `tarnxml`, on the
// public headers only. The package (tarnxml/_api.py) checks the arguments;
// here the work runs without the interpreter's lock, and what it gives comes
// back as the package's result classes (python/records.h). A build has its
// own file (python/build.h).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "build.h"
#include "records.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Names.h"
#include "tarnxml/version.h"

namespace py = pybind11;
using namespace tarnxml_python;

namespace {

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

// Whether the messages hold an error.
bool Failed(const std::vector<tarnxml::Message>& messages) {
  for (const tarnxml::Message& message : messages)
    if (message.severity == tarnxml::Severity::Error) return true;
  return false;
}

// The tree's entries (tarnxml.TreeEntry), or None, with the reasons.
py::tuple Tree(const tarnxml::ExchangeDocument& document) {
  std::vector<tarnxml::Message> messages;
  std::vector<tarnxml::TreeEntry> entries;
  {
    py::gil_scoped_release unlocked;
    entries = document.Tree(&messages);
  }
  if (entries.empty() && !messages.empty()) return py::make_tuple(py::none(), MessageList(messages));
  return py::make_tuple(TreeEntries(entries), MessageList(messages));
}

// The bill of materials (tarnxml.BomRow), or None with the reasons (a total
// too large to hold).
py::tuple Bom(const tarnxml::ExchangeDocument& document, bool flat) {
  std::vector<tarnxml::Message> messages;
  std::vector<tarnxml::BomRow> bom;
  {
    py::gil_scoped_release unlocked;
    bom = document.BillOfMaterials(flat, &messages);
  }
  if (Failed(messages)) return py::make_tuple(py::none(), MessageList(messages));
  return py::make_tuple(BomRows(bom), MessageList(messages));
}

// What an import of `after` changes against `before` (tarnxml.Diff), with
// the messages; None with the reasons when memory ran out.
py::tuple Diff(const tarnxml::ExchangeDocument& before, const tarnxml::ExchangeDocument& after, bool times) {
  std::vector<tarnxml::Message> messages;
  tarnxml::DocumentDiff result;
  {
    py::gil_scoped_release unlocked;
    result = tarnxml::Diff(before, after, times, &messages);
  }
  if (!result.ok) return py::make_tuple(py::none(), MessageList(messages));
  return py::make_tuple(DiffRecord(before.Path(), after.Path(), result), MessageList(messages));
}

// Where a part or product is used (tarnxml.WhereUsed, with no matches when
// nothing answers) and the nearest names; None with the reasons when it
// failed (a total too large to count, or memory ran out).
py::tuple WhereUsed(const tarnxml::ExchangeDocument& document, const std::string& what, uint64_t pathLimit) {
  std::vector<tarnxml::Message> messages;
  tarnxml::WhereUsedResult result;
  {
    py::gil_scoped_release unlocked;
    result = document.WhereUsed(what, pathLimit, &messages);
  }
  if (!result.ok) return py::make_tuple(py::none(), py::list(), MessageList(messages));
  return py::make_tuple(WhereUsedRecord(document.Path(), what, result), TextList(result.nearest),
                        MessageList(messages));
}

// What `after` changes in the bill of materials of `before`
// (tarnxml.BomDiff), or None with the reasons when it failed (a flat total
// too large to count, or memory ran out).
py::tuple DiffBoms(const tarnxml::ExchangeDocument& before, const tarnxml::ExchangeDocument& after, bool flat) {
  std::vector<tarnxml::Message> messages;
  tarnxml::BomDiff result;
  {
    py::gil_scoped_release unlocked;
    result = tarnxml::DiffBillsOfMaterials(before, after, flat, &messages);
  }
  if (!result.ok) return py::make_tuple(py::none(), MessageList(messages));
  return py::make_tuple(BomDiffRecord(before.Path(), after.Path(), flat, result), MessageList(messages));
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The calls of libtarnxml behind the tarnxml package; use the package, not this module.";
  module.attr("HEADER_VERSION") = TARNXML_VERSION_STRING;
  // The mode names in the order of their values, the first one value 1.
  module.attr("RELATION_MODE_NAMES") = py::tuple(py::cast(tarnxml::RelationModeNames()));
  module.attr("OBJECT_MODE_NAMES") = py::tuple(py::cast(tarnxml::ObjectModeNames()));
  module.def(
      "library_version", [] { return std::string(tarnxml::LibraryVersion()); },
      "The version of the libtarnxml the module runs with, \"MAJOR.MINOR.PATCH\".");
  module.def("build", &Build, py::arg("folder"), py::arg("structure"), py::arg("time_modified"), py::arg("suffix_ids"),
             py::arg("child_mode"), py::arg("parameter_relation_mode"), py::arg("document_relation_mode"),
             py::arg("object_mode"), py::arg("strict"), py::arg("check"), py::arg("use_config"), py::arg("exclude"),
             py::arg("progress"),
             "Builds (or checks) one folder with its settings (options of -1 come from them): a "
             "tarnxml.BuildResult. Runs without the interpreter's lock.");
  py::class_<tarnxml::ExchangeDocument>(module, "ExchangeDocument",
                                        "A written exchange document read back; see tarnxml.Document.")
      .def_property_readonly(
          "path", [](const tarnxml::ExchangeDocument& document) { return PathText(document.Path()); },
          "The path of the file that was read.")
      .def(
          "counts",
          [](const tarnxml::ExchangeDocument& document) { return CountsDict(document.Counts(), document.Distinct()); },
          "The nodes by kind, as a dict.")
      .def("tree", &Tree, "The tree's entries (tarnxml.TreeEntry), or None, with the reasons.")
      .def("bom", &Bom, py::arg("flat"), "The bill of materials (tarnxml.BomRow), or None, with the reasons.")
      .def("where_used", &WhereUsed, py::arg("what"), py::arg("path_limit"),
           "Where `what` is used (tarnxml.WhereUsed) and the nearest names, or None, with the reasons; at most "
           "`path_limit` paths per top "
           "product (0: all). Without the lock.");
  module.def("read", &Read, py::arg("path"),
             "Reads a document (or the one in a folder): (document or None, messages). Without the lock.");
  module.def("diff", &Diff, py::arg("before"), py::arg("after"), py::arg("times"),
             "What an import of `after` changes against `before` (tarnxml.Diff), or None, with the reasons. "
             "Without the lock.");
  module.def("bom_diff", &DiffBoms, py::arg("before"), py::arg("after"), py::arg("flat"),
             "What `after` changes in the bill of materials of `before` (tarnxml.BomDiff), or None, with the "
             "reasons. Without the lock.");
  module.def("links", &Links, py::arg("files"),
             "The engine's list of `files` closed over the documents they point to, as (path, exists) tuples, "
             "and the messages of the listing (a refusal leaves the list empty). Without the lock.");
}
