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
  std::string path;
};

namespace {

void Report(std::vector<Message>* messages, std::string text) {
  if (!messages) return;
  try {
    Message message{};
    message.severity = Severity::Error;
    message.line = 0;
    message.text = std::move(text);
    messages->push_back(std::move(message));
  } catch (const std::exception&) {
    // No room even for the message: the empty result says it failed.
  }
}

// A reader's refusal, "FILE:LINE: TEXT" or "FILE: TEXT", as a message with
// the file and the line in their fields, so that every caller (and every JSON
// document) gets them apart. `files` are the names the text may begin with.
void ReportRefusal(std::vector<Message>* messages, const std::string& refusal, const std::vector<std::string>& files) {
  if (!messages) return;
  try {
    for (const std::string& file : files) {
      if (file.empty() || refusal.compare(0, file.size(), file) != 0 || refusal.size() <= file.size() ||
          refusal[file.size()] != ':')
        continue;
      size_t at = file.size() + 1;
      int line = 0;
      size_t digits = at;
      while (digits < refusal.size() && refusal[digits] >= '0' && refusal[digits] <= '9' && digits - at < 9)
        line = line * 10 + (refusal[digits++] - '0');
      if (digits > at && digits < refusal.size() && refusal[digits] == ':') {
        at = digits + 1;
      } else {
        line = 0;
      }
      if (at < refusal.size() && refusal[at] == ' ') ++at;
      Message message{};
      message.severity = Severity::Error;
      message.file = file;
      message.line = line;
      message.text = refusal.substr(at);
      messages->push_back(std::move(message));
      return;
    }
  } catch (const std::exception&) {
    return;
  }
  Report(messages, refusal);
}

void ReportOutOfMemory(std::vector<Message>* messages, const std::string& path, const char* what) {
  Report(messages, path + ": out of memory while " + what);
}

// What `work` gives; when it throws, `failed`, with one message about `path`:
// "PATH: out of memory while DOING", or "PATH: FAILURE: WHY". Nothing throws
// out of the document's calls.
template <class Result, class Work>
Result GuardedView(std::vector<Message>* messages, const std::string& path, const char* doing, const char* failure,
                   Result failed, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(messages, path, doing);
  } catch (const std::exception& error) {
    Report(messages, path + ": " + failure + ": " + error.what());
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
    Status status = ReadExchangeDocument(MORUnicodeString(path), impl->data, &impl->path, options);
    if (!status.ok()) {
      std::string named = path;
      std::replace(named.begin(), named.end(), '\\', '/');
      if (status.message.empty())
        Report(messages, "cannot read the document " + path);
      else
        ReportRefusal(messages, status.message, {impl->path, named});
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
    Status status = env.Stat(file, info);
    if (status.ok() && info.directory) {
      file = DocumentPathOf(file);
      status = env.Stat(file, info);
    }
    if (status.ok() && !info.exists) status = Status::Error(E_MOR_NOTFOUND, file + ": no such file or folder");
    if (status.ok() && !info.regular && !info.fifo) status = Status::Error(E_FAIL, file + ": is not a regular file");
    bool found = false;
    if (status.ok()) status = FindFirstInstance(file, found);
    if (!status.ok()) {
      ReportRefusal(messages, status.message.empty() ? file + ": cannot be read" : status.message, {file});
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
    const Status status = FindChangedSince(system, file, exclude, changed);
    if (!status.ok()) {
      Report(messages, status.message.empty() ? folder + ": cannot be looked at" : status.message);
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
  const bool whole = VisitTree(
      [&entries](const TreeEntry& entry) {
        entries.push_back(entry);
        return true;
      },
      messages);
  if (!whole) std::vector<TreeEntry>().swap(entries);
  return entries;
}

bool ExchangeDocument::VisitBillOfMaterials(bool flat, const std::function<bool(const BomRow&)>& visit,
                                            std::vector<Message>* messages) const {
  return GuardedView(messages, _impl->path, "making the bill of materials", "the bill of materials failed", false, [&] {
    std::vector<BomLine> lines;
    Status status = tarnxml::BillOfMaterialsLines(_impl->data, flat, lines);
    if (!status.ok()) {
      ReportRefusal(messages, _impl->path + ": " + status.message, {_impl->path});
      return false;
    }
    for (const BomLine& line : lines)
      if (!visit(RowOf(_impl->data, line))) return false;
    return true;
  });
}

std::vector<BomRow> ExchangeDocument::BillOfMaterials(bool flat, std::vector<Message>* messages) const {
  std::vector<BomRow> rows;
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
                       std::string refusal;
                       WhereUsedResult result = FindWhereUsed(_impl->data, what, pathLimit, &refusal);
                       if (!result.ok && !refusal.empty())
                         ReportRefusal(messages, _impl->path + ": " + refusal, {_impl->path});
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
    Status status = DiffBills(before._impl->data, after._impl->data, flat, result, &refused);
    if (status.ok()) return result;
    const std::string& path = refused == &before._impl->data ? before._impl->path : after._impl->path;
    ReportRefusal(messages, path + ": " + status.message, {path});
  } catch (const std::bad_alloc&) {
    Report(messages, "out of memory while comparing the bills of materials");
  } catch (const std::exception& error) {
    Report(messages, std::string("the comparison of the bills of materials failed: ") + error.what());
  }
  return failed;
}

DocumentDiff Diff(const ExchangeDocument& before, const ExchangeDocument& after, bool compareTimes) {
  try {
    return DiffDocuments(before._impl->data, after._impl->data, compareTimes);
  } catch (const std::exception&) {
    DocumentDiff failed;
    failed.ok = false;
    failed.same = false;
    return failed;
  }
}

}  // namespace tarnxml
