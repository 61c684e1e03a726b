// The public face of the views: a read document owns the reader's compact
// values, and every call turns them into the public records. No exception
// leaves these calls: each catches at its boundary and reports a message.
#include <exception>
#include <new>
#include <utility>

#include "tarnxml/ExchangeDocument.h"
#include "views/bom.h"
#include "views/diff.h"
#include "views/exchange_reader.h"
#include "views/tree.h"

namespace tarnxml {

class ExchangeDocument::Impl {
 public:
  ExchangeData data;
  DocumentCounts counts;
  // The file that was read, as the reader reports it: for a folder, the "TARNXML.xml" in it.
  std::string path;
};

namespace {

// Without a list the text is dropped, and the caller's result alone tells of the failure.
void Report(std::vector<Message>* messages, std::string text) {
  if (!messages) return;
  try {
    Message message{};
    message.severity = Severity::Error;
    // The message has no line field to fill from a Status; where the reader knows the line, it
    // stands in the text after the path.
    message.line = 0;
    message.text = std::move(text);
    messages->push_back(std::move(message));
  } catch (const std::exception&) {
    // No room even for the message: the empty result says it failed.
  }
}

void ReportOutOfMemory(std::vector<Message>* messages, const std::string& path, const char* what) {
  Report(messages, path + ": out of memory while " + what);
}

}  // namespace

// Defined here because destroying what `_impl` points to needs the complete Impl, which callers of
// the header do not see.
ExchangeDocument::~ExchangeDocument() = default;

std::unique_ptr<ExchangeDocument> ExchangeDocument::Read(const std::string& path, std::vector<Message>* messages) {
  return Read(path, Contents::kAll, messages);
}

std::unique_ptr<ExchangeDocument> ExchangeDocument::Read(const std::string& path, Contents contents,
                                                         std::vector<Message>* messages) {
  try {
    std::unique_ptr<Impl> impl(new Impl);
    ExchangeReadOptions options;
    // Without items the nodes keep their names, identifiers and ties, but not the name and value
    // lists that a comparison works on.
    options.items = contents == Contents::kAll;
    Status status = ReadExchangeDocument(MORUnicodeString(path), impl->data, &impl->path, options);
    if (!status.ok()) {
      Report(messages, status.message.empty() ? "cannot read the document " + path : std::move(status.message));
      return nullptr;
    }
    // Counted once here, so that Counts() only hands out a reference, valid as long as the
    // document lives.
    impl->counts = CountNodes(impl->data);
    std::unique_ptr<ExchangeDocument> document(new ExchangeDocument);
    document->_impl = std::move(impl);
    return document;
  } catch (const std::bad_alloc&) {
    // The reader turns lack of memory during the parse into a Status; this handler is for what is
    // thrown around it, such as by `new Impl`. It stands before std::exception, the base class,
    // which would otherwise take it.
    ReportOutOfMemory(messages, path, "reading the document");
  } catch (const std::exception& error) {
    Report(messages, path + ": cannot read the document: " + error.what());
  }
  return nullptr;
}

const std::string& ExchangeDocument::Path() const { return _impl->path; }

const DocumentCounts& ExchangeDocument::Counts() const { return _impl->counts; }

// An exception that `visit` throws, if derived from std::exception, is reported here as well and
// ends in false. Entries already handed to `visit` are not taken back.
bool ExchangeDocument::VisitTree(const std::function<bool(const TreeEntry&)>& visit,
                                 std::vector<Message>* messages) const {
  try {
    return VisitTreeEntries(_impl->data, visit);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(messages, _impl->path, "walking the tree");
  } catch (const std::exception& error) {
    Report(messages, _impl->path + ": the tree failed: " + error.what());
  }
  return false;
}

std::vector<TreeEntry> ExchangeDocument::Tree(std::vector<Message>* messages) const {
  std::vector<TreeEntry> entries;
  const bool whole = VisitTree(
      [&entries](const TreeEntry& entry) {
        entries.push_back(entry);
        return true;
      },
      messages);
  // All or nothing: part of a tree could be taken for the whole. The swap also frees the memory,
  // which clear() would keep.
  if (!whole) std::vector<TreeEntry>().swap(entries);
  return entries;
}

std::vector<BomRow> ExchangeDocument::BillOfMaterials(bool flat, std::vector<Message>* messages) const {
  try {
    // Qualified, because inside the member the plain name would find the member itself and not the
    // free function.
    return tarnxml::BillOfMaterials(_impl->data, flat);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(messages, _impl->path, "making the bill of materials");
  } catch (const std::exception& error) {
    Report(messages, _impl->path + ": the bill of materials failed: " + error.what());
  }
  // An empty list also fits a document without rows, so only the message marks this as a failure.
  return std::vector<BomRow>();
}

DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes) {
  try {
    return DiffDocuments(before._impl->data, after._impl->data, compareTimes);
  } catch (const std::exception&) {
    DocumentDiff failed;
    failed.ok = false;
    // There is no message list here, so `ok` carries the failure; `same` is false as well, lest a
    // caller who looks only at it take the documents for equal.
    failed.same = false;
    return failed;
  }
}

}  // namespace tarnxml
