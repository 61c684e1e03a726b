// The public face of the views: a read document owns the reader's compact
// values, and every call turns them into the public records. No exception
// leaves these calls: each catches at its boundary and reports a message.
#include "tarnxml/ExchangeDocument.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "tarnxml/Names.h"
#include "views/bom.h"
#include "views/bom_diff.h"
#include "views/changed_since.h"
#include "views/diff.h"
#include "views/exchange_reader.h"
#include "views/first_instance.h"
#include "views/structure.h"
#include "views/tree.h"
#include "views/where_used.h"

namespace tarnxml {

class ExchangeDocument::Impl {
 public:
  ExchangeData data;
  DocumentCounts counts;
  DistinctCounts distinct;
  // Written by the reader rather than copied from the caller's argument; the later calls begin
  // their messages with this spelling.
  std::string path;
};

namespace {

// Hands the failure that `make` gives to the caller as a message. Making it
// may run out of memory too (it is made where memory ran out): then the empty
// result alone says it failed.
template <class Make>
void ReportMade(std::vector<Message>* messages, Make&& make) {
  if (!messages) return;
  try {
    messages->push_back(make().ToMessage());
  } catch (const std::exception&) {
    // No room even for the message.
  }
}

void Report(std::vector<Message>* messages, const ViewStatus& status) {
  ReportMade(messages, [&status]() -> const ViewStatus& { return status; });
}

// A failure about no one file: `what`, or when `failure` says why, "WHAT: FAILURE".
void ReportFailure(std::vector<Message>* messages, HRESULT code, const char* what, const char* failure = nullptr) {
  ReportMade(messages, [&] { return ViewStatus::Error(code, failure ? std::string(what) + ": " + failure : what); });
}

// What `work` gives; when it throws, `failed`, with one message about `path`:
// "out of memory while DOING", or "FAILURE: WHY". Nothing throws out of the
// document's calls.
template <class Result, class Work>
Result GuardedView(std::vector<Message>* messages, const std::string& path, const char* doing, const char* failure,
                   Result failed, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ReportMade(messages,
               [&] { return ViewStatus::InFile(E_OUTOFMEMORY, path, std::string("out of memory while ") + doing); });
  } catch (const std::exception& error) {
    ReportMade(messages, [&] { return ViewStatus::InFile(E_FAIL, path, std::string(failure) + ": " + error.what()); });
  }
  return failed;
}

// The failed result of a view whose answer carries its own `ok`.
template <class Result>
Result Failed() {
  Result failed;
  failed.ok = false;
  return failed;
}

}  // namespace

ExchangeDocument::~ExchangeDocument() = default;

std::unique_ptr<ExchangeDocument> ExchangeDocument::Read(const std::string& path, std::vector<Message>* messages) {
  return Read(path, Contents::kAll, messages);
}

std::unique_ptr<ExchangeDocument> ExchangeDocument::Read(const std::string& path, Contents contents,
                                                         std::vector<Message>* messages) {
  using Result = std::unique_ptr<ExchangeDocument>;
  return GuardedView(messages, path, "reading the document", "cannot read the document", Result(), [&]() -> Result {
    std::unique_ptr<Impl> impl(new Impl);
    ExchangeReadOptions options;
    options.items = contents == Contents::kAll;
    const ViewStatus status = ReadExchangeDocument(MORUnicodeString(path), impl->data, &impl->path, options);
    if (!status.ok()) {
      Report(messages, status);
      return nullptr;
    }
    impl->counts = CountNodes(impl->data);
    impl->distinct = CountDistinct(impl->data);
    std::unique_ptr<ExchangeDocument> document(new ExchangeDocument);
    document->_impl = std::move(impl);
    return document;
  });
}

std::optional<bool> HoldsInstances(const std::string& path, std::vector<Message>* messages) {
  using Result = std::optional<bool>;
  return GuardedView(messages, path, "reading the document", "cannot read the document", Result(), [&]() -> Result {
    std::string file = path;
    std::replace(file.begin(), file.end(), '\\', '/');
    Env& env = *CurrentEnv();
    FileInfo info;
    ViewStatus status = ViewStatus::OfEnv(env.Stat(file, info), file, "cannot be read");
    if (status.ok() && info.directory) {
      file = DocumentPathOf(file);
      status = ViewStatus::OfEnv(env.Stat(file, info), file, "cannot be read");
    }
    if (status.ok() && !info.exists) status = ViewStatus::InFile(E_MOR_NOTFOUND, file, "no such file or folder");
    if (status.ok() && !info.regular && !info.fifo) status = ViewStatus::InFile(E_FAIL, file, "is not a regular file");
    bool found = false;
    if (status.ok()) status = FindFirstInstance(file, found);
    if (!status.ok()) {
      Report(messages, status);
      return Result();
    }
    return found;
  });
}

std::vector<std::string> DesignDocumentsChangedSince(const std::string& folder, const std::string& document,
                                                     const std::vector<std::string>& exclude,
                                                     std::vector<Message>* messages) {
  using Result = std::vector<std::string>;
  return GuardedView(messages, document, "looking at the folder", "cannot look at the folder", Result(), [&]() {
    Result changed;
    std::string system = folder;
    std::replace(system.begin(), system.end(), '\\', '/');
    std::string file = document;
    std::replace(file.begin(), file.end(), '\\', '/');
    const ViewStatus status = FindChangedSince(system, file, exclude, changed);
    if (!status.ok()) {
      Report(messages, status);
      return Result();
    }
    return changed;
  });
}

const std::string& ExchangeDocument::Path() const { return _impl->path; }

const DocumentCounts& ExchangeDocument::Counts() const { return _impl->counts; }

const DistinctCounts& ExchangeDocument::Distinct() const { return _impl->distinct; }

bool ExchangeDocument::VisitTree(const std::function<bool(const TreeEntry&)>& visit,
                                 std::vector<Message>* messages) const {
  return GuardedView(messages, _impl->path, "walking the tree", "the tree failed", false,
                     [&] { return VisitTreeEntries(_impl->data, visit); });
}

std::vector<TreeEntry> ExchangeDocument::Tree(std::vector<Message>* messages) const {
  std::vector<TreeEntry> entries;
  // This visitor never asks to stop, so false is taken as failure. Running out of memory in
  // `push_back` is caught inside VisitTree, which reports it.
  const bool whole = VisitTree(
      [&entries](const TreeEntry& entry) {
        entries.push_back(entry);
        return true;
      },
      messages);
  // A partial list is never returned; the swap also gives back its memory, which `clear` would
  // keep.
  if (!whole) std::vector<TreeEntry>().swap(entries);
  return entries;
}

bool ExchangeDocument::VisitBillOfMaterials(bool flat, const std::function<bool(const BomRow&)>& visit,
                                            std::vector<Message>* messages) const {
  return GuardedView(messages, _impl->path, "making the bill of materials", "the bill of materials failed", false, [&] {
    std::vector<BomLine> lines;
    const ViewStatus status = tarnxml::BillOfMaterialsLines(_impl->data, flat, lines);
    if (!status.ok()) {
      Report(messages, status.About(_impl->path));
      return false;
    }
    for (const BomLine& line : lines)
      if (!visit(RowOf(_impl->data, line))) return false;
    return true;
  });
}

std::vector<BomRow> ExchangeDocument::BillOfMaterials(bool flat, std::vector<Message>* messages) const {
  std::vector<BomRow> rows;
  // The visitor always returns true, so false here can only mean that the bill failed.
  const bool whole = VisitBillOfMaterials(
      flat,
      [&rows](const BomRow& row) {
        rows.push_back(row);
        return true;
      },
      messages);
  if (!whole) std::vector<BomRow>().swap(rows);
  return rows;
}

ProductStructure ExchangeDocument::Structure(std::vector<Message>* messages) const {
  return GuardedView(messages, _impl->path, "making the structure", "the structure failed", Failed<ProductStructure>(),
                     [&] { return StructureOf(_impl->data); });
}

WhereUsedResult ExchangeDocument::WhereUsed(const std::string& what, uint64_t pathLimit,
                                            std::vector<Message>* messages) const {
  return GuardedView(messages, _impl->path, "finding where it is used", "where-used failed", Failed<WhereUsedResult>(),
                     [&] {
                       ViewStatus refusal;
                       WhereUsedResult result = FindWhereUsed(_impl->data, what, pathLimit, &refusal);
                       if (!result.ok && !refusal.ok()) Report(messages, refusal.About(_impl->path));
                       return result;
                     });
}

BomDiff DiffBillsOfMaterials(const ExchangeDocument& before, const ExchangeDocument& after, bool flat,
                             std::vector<Message>* messages) {
  BomDiff failed;
  failed.ok = false;
  failed.same = false;
  try {
    BomDiff result;
    const ExchangeData* refused = nullptr;
    const ViewStatus status = DiffBills(before._impl->data, after._impl->data, flat, result, &refused);
    if (status.ok()) return result;
    Report(messages, status.About(refused == &before._impl->data ? before._impl->path : after._impl->path));
  } catch (const std::bad_alloc&) {
    ReportFailure(messages, E_OUTOFMEMORY, "out of memory while comparing the bills of materials");
  } catch (const std::exception& error) {
    ReportFailure(messages, E_FAIL, "the comparison of the bills of materials failed", error.what());
  }
  return failed;
}

DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes,
                  std::vector<Message>* messages) {
  DocumentDiff failed;
  failed.ok = false;
  failed.same = false;
  try {
    return DiffDocuments(before._impl->data, after._impl->data, compareTimes);
  } catch (const std::bad_alloc&) {
    ReportFailure(messages, E_OUTOFMEMORY, "out of memory while comparing the documents");
  } catch (const std::exception& error) {
    ReportFailure(messages, E_FAIL, "the comparison of the documents failed", error.what());
  }
  return failed;
}

DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes) {
  return Diff(before, after, compareTimes, nullptr);
}

}  // namespace tarnxml
