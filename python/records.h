// The library's values as the values of the package `tarnxml`: texts and
// paths as Python text, and every row and result as one of the package's
// result classes (tarnxml/_results.py), filled field by field, by name, so
// that nothing reads a row by the position of its fields.
#ifndef TARNXML_PYTHON_RECORDS_H
#define TARNXML_PYTHON_RECORDS_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnxml/DocumentCounts.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/Messages.h"

namespace tarnxml_python {

namespace py = pybind11;

// A text of the library as Python text: bad UTF-8 bytes become U+FFFD.
py::str Text(const std::string& text);
// A list of texts, each as Text makes it.
py::list TextList(const std::vector<std::string>& texts);
// A path as Python spells a path of the file system (os.fsdecode): any bytes
// come back unchanged through os.fsencode.
py::str PathText(const std::string& path);
// A text that may be missing (None), and one where empty means none.
py::object OptionalText(const std::optional<std::string>& text);
py::object TextOrNone(const std::string& text);

// The result class `name` of tarnxml._results.
py::object ResultClass(const char* name);

// The messages as tarnxml.Message.
py::list MessageList(const std::vector<tarnxml::Message>& messages);

// A document's nodes by kind, as the keys of the program's JSON counts.
py::dict CountsDict(const tarnxml::DocumentCounts& counts, const tarnxml::DistinctCounts& distinct);

// The rows of a document's views: tarnxml.TreeEntry and tarnxml.BomRow.
py::list TreeEntries(const std::vector<tarnxml::TreeEntry>& entries);
py::list BomRows(const std::vector<tarnxml::BomRow>& rows);

// What an import of the document at `after` changes against the one at
// `before`, as tarnxml.Diff.
py::object DiffRecord(const std::string& before, const std::string& after, const tarnxml::DocumentDiff& result);

// Where `what` is used in the document at `document`, as tarnxml.WhereUsed.
py::object WhereUsedRecord(const std::string& document, const std::string& what,
                           const tarnxml::WhereUsedResult& result);

// What the document at `after` changes in the bill of materials of the one
// at `before`, as tarnxml.BomDiff.
py::object BomDiffRecord(const std::string& before, const std::string& after, bool flat,
                         const tarnxml::BomDiff& result);

}  // namespace tarnxml_python

#endif
