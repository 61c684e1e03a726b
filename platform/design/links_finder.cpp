// The linked-document finder: opens the queued design documents and,
// transitively, every document their instances place, builds their model
// objects in one session, checks that no reference reaches itself, and hands
// out the queued documents' references.
//
// Every walk here uses a work list or an explicit stack, never recursion: a
// structure thousands of documents deep must not exhaust the call stack, and
// each document and reference is visited a bounded number of times per
// collect, so the work grows with the size of the structure, not with the
// number of paths through it.
#include "platform/design/links_finder.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/design/design_document.h"
#include "platform/design/document_model.h"
#include "platform/design/product_model.h"
#include "platform/design/read_ahead.h"
#include "platform/design/reference_cycles.h"
#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/diag/progress.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/system/file_names.h"
#include "platform/text/text_index.h"

namespace tarnxml {

namespace {

enum class DocState {
  kUnknown,  // not examined yet (or an earlier attempt failed)
  kMissing,  // no such file
  kFolder,   // a folder
  kOther,    // exists, but is not a regular design document file
  kRefused,  // a name the file system gives no file (otherReason says why)
  kLoaded,   // opened; its model objects exist
};

struct Doc {
  explicit Doc(std::string k) : key(std::move(k)) {}
  std::string key;  // lexically normalised path
  DocState state = DocState::kUnknown;
  std::string otherReason;
  ModelReference* root = nullptr;
  std::vector<ModelReference*> components;
  std::vector<Placement> placements;  // in document order
  size_t resolved = 0;                // placements already given their target
  uint64_t mark = 0;                  // collect that last visited the document
  uint64_t queued = 0;                // collect that was handed the document
  int64_t modificationTime = 0;       // as found just before the document was read
  uint64_t broken = 0;                // collect in which it could not be opened
  size_t ahead = kNotAhead;           // its place in the collect's read-ahead
  static constexpr size_t kNotAhead = std::numeric_limits<size_t>::max();
};

// The first failure of a collect, kept while the collect goes on.
struct FirstFailure {
  HRESULT code = S_OK;
  void Note(HRESULT hr) {
    if (SUCCEEDED(code)) code = hr;
  }
};

class DocLinksFinder final : public RefCounted<MORIDocDocLinksFinder> {
 public:
  DocLinksFinder() : _session(ProductSession::Create()) { _session->AddRef(); }
  ~DocLinksFinder() override { _session->Release(); }

  HRESULT QueryInterface(const MORIID& iid, void** out) override {
    return AnswerInterface<MORIDocDocLinksFinder>(this, iid, IID_MORIDocDocLinksFinder, out);
  }

  HRESULT AddDocument(const MORUnicodeString& path) override {
    return Guarded(Call::kFinderAddDocument, [&] {
      _queue.push_back(path.str());
      return S_OK;
    });
  }

  HRESULT CollectReferences(MOROmxList& references) override {
    GuardText text;
    text.outOfMemory = "out of memory while opening design documents";
    text.failure = "design documents could not be opened";
    return Guarded(Call::kFinderCollect, text, [&] { return Collect(references); });
  }

 private:
  // The key of document `index`, as the index asks for it.
  auto KeyOf() const {
    return [this](uint32_t index) { return std::string_view(_docs[index].key); };
  }

  // The document of the file at `key`, a lexically normal path; where names
  // compare without regard to letter case, by the path as its folders list
  // it, so that every spelling of one file gives one document.
  size_t DocFor(std::string key) {
    if (_naming == FileNaming::kWindows) {
      std::string spelled;
      _names.Spell(key, spelled);
      key = std::move(spelled);
    }
    _index.Reserve(_index.size() + 1, KeyOf());
    const TextIndex::Place place = _index.Look(key, KeyOf());
    if (place.number != TextIndex::kNone) return place.number;
    if (_docs.size() >= TextIndex::kNone) throw std::bad_alloc();
    _docs.emplace_back(std::move(key));
    _index.Put(place, static_cast<uint32_t>(_docs.size() - 1));
    return _docs.size() - 1;
  }

  // Opens the queued documents and all they reach, refuses a structure that
  // reaches itself and hands the queued documents' references to
  // `references`, which is left unchanged on failure.
  HRESULT Collect(MOROmxList& references);
  // Lists in `outputs` the queued documents, by normalised path, each once,
  // in the order of their first queuing; E_INVALIDARG on an empty path.
  HRESULT QueueDocuments(std::vector<size_t>& outputs);
  // Opens `outputs`, then every document placed by an instance of a document
  // already open, each once, and gives each instance its target. Every
  // problem is reported, not only the first: a broken document is passed over
  // (it and whatever only it places stay unopened), the walk goes on with the
  // others, and `failure` keeps the first failure's code. False when the
  // build stopped, and nothing more should be done.
  bool OpenReachable(const std::vector<size_t>& outputs, FirstFailure& failure);
  // Examines a document once per collect: one that could not be opened is
  // not tried (and reported) again for every instance that places it. True
  // when it was examined, whatever it turned out to be.
  bool ExamineOnce(size_t index, FirstFailure& failure);
  // True when `doc`, queued or reached, is open; otherwise reports why it is
  // not a design document that can be opened.
  bool IsOpen(const Doc& doc, FirstFailure& failure);
  // Gives the instances of the open `doc` their targets and adds the
  // documents they reach to `work`.
  void ResolvePlacements(Doc& doc, std::vector<size_t>& work, FirstFailure& failure);
  // Points one placement at its examined target (none for a missing one,
  // with a warning); false, reported, when the target cannot be placed.
  bool Place(const Doc& doc, Placement& placement, const Doc& target);
  // With every instance that could be resolved given its target: reports each
  // cycle below `outputs` once; true when there was one, and then forgets
  // what this walk found, so that a later collect reports the cycles again.
  bool RefuseCycles(const std::vector<size_t>& outputs);
  // Hands the references of `outputs` to `references`: built aside and
  // swapped in, so that a failure leaves the caller's list unchanged.
  void HandOver(const std::vector<size_t>& outputs, MOROmxList& references);
  // Starts reading the design documents among `outputs` ahead, when more
  // than one thread may read; null when the finder reads them itself.
  std::unique_ptr<DesignReadAhead> StartReadAhead(const std::vector<size_t>& outputs, size_t helpers);
  // Reads the design document of `doc`, or takes it from the read-ahead.
  void ReadDesignOf(Doc& doc, DesignRead& read);
  HRESULT Examine(size_t index);
  // Makes the model objects of `parsed`, taking its texts.
  void Build(size_t docIndex, DesignDocument& parsed);

  // What the file system's names are, and how its folders spell them, as
  // found in the current collect.
  FileNaming _naming = FileNaming::kPosix;
  ListedNames _names;
  // The file `key` (missing) probably means, where names compare exactly:
  // one whose path differs from it only in letter case. False when there is
  // none.
  bool ProbableFile(const std::string& key, std::string& probable);

  ProductSession* _session;
  DesignReadAhead* _readAhead = nullptr;  // during a collect
  std::vector<std::string> _queue;
  std::deque<Doc> _docs;  // a deque: references to its entries survive growth
  // The documents by their keys.
  TextIndex _index;
  uint64_t _epoch = 0;
  ReferenceCycles _cycles;
};

std::unique_ptr<DesignReadAhead> DocLinksFinder::StartReadAhead(const std::vector<size_t>& outputs, size_t helpers) {
  if (helpers == 0) return nullptr;
  // The read-ahead reads the documents' own keys: a deque's entries stay
  // where they are, and the documents outlive the collect.
  std::vector<const std::string*> paths;
  paths.reserve(outputs.size());
  for (size_t index : outputs) {
    Doc& doc = _docs[index];
    if (doc.state != DocState::kUnknown || doc.broken == _epoch || !DesignTypeOfPath(doc.key, nullptr)) continue;
    doc.ahead = paths.size();
    paths.push_back(&doc.key);
  }
  if (paths.size() < 2) {
    for (size_t index : outputs) _docs[index].ahead = Doc::kNotAhead;
    return nullptr;
  }
  if (FileAccessAnswers* answers = CurrentFileAccessAnswers()) answers->Reserve(paths.size());
  return std::unique_ptr<DesignReadAhead>(new DesignReadAhead(CurrentEnv(), std::move(paths), helpers));
}

void DocLinksFinder::ReadDesignOf(Doc& doc, DesignRead& read) {
  const size_t ahead = doc.ahead;
  doc.ahead = Doc::kNotAhead;
  if (!_readAhead || ahead == Doc::kNotAhead || !_readAhead->Take(ahead, read)) {
    ReadDesign(CurrentEnv(), doc.key, read, doc.queued == _epoch);
    return;
  }
  if (read.exception) std::rethrow_exception(read.exception);
  // The env is asked about the platform calls of the parse now, in their
  // order, as if the parse ran here; should it refuse one, the parse is
  // redone with that refusal, so that it ends as it would have here.
  Status refusal;
  const size_t approved = ReplayPlatformCalls(read.calls, refusal);
  if (approved < read.calls.size()) {
    PlatformCallScript script(approved, std::move(refusal));
    read.parseResult = ParseDesignDocument(doc.key, read.bytes, read.document, read.errors);
  }
}

HRESULT DocLinksFinder::Examine(size_t index) {
  Doc& doc = _docs[index];
  // A name Windows gives no file would reach a device, or nothing; it is
  // refused before the system is asked.
  std::string refusedName;
  const char* refusal = nullptr;
  if (_naming == FileNaming::kWindows && FindWindowsNameRefusal(doc.key, refusedName, refusal)) {
    doc.state = DocState::kRefused;
    doc.otherReason = "a name Windows gives no file: \"" + refusedName + "\" " + refusal;
    return S_OK;
  }
  HRESULT hr = PlatformCall(Call::kStat);
  if (FAILED(hr)) {
    ReportError(doc.key, 0, "cannot be examined");
    return hr;
  }
  // A path that names a design document is examined and read in one look-up,
  // both of the file opened: its time then describes the content read. Any
  // other path is only examined.
  const bool design = DesignTypeOfPath(doc.key, nullptr);
  if (design) {
    hr = PlatformCall(Call::kReadFile);
    if (FAILED(hr)) {
      ReportError(doc.key, 0, "cannot be read");
      return hr;
    }
  }
  DesignRead read;
  if (design)
    ReadDesignOf(doc, read);
  else
    read.status = CurrentEnv()->Stat(doc.key, read.info);
  const Status& status = read.status;
  const FileInfo& info = read.info;
  if (!status.ok()) {
    if (status.message.empty())
      ReportError(doc.key, 0, design ? "cannot be read" : "cannot be examined");
    else
      ReportError(status.message);
    return status.code;
  }
  if (!info.exists) {
    doc.state = DocState::kMissing;
    return S_OK;
  }
  if (info.directory) {
    doc.state = DocState::kFolder;
    return S_OK;
  }
  if (!info.regular) {
    doc.state = DocState::kOther;
    doc.otherReason = "not a regular file";
    return S_OK;
  }
  if (!design) {
    doc.state = DocState::kOther;
    doc.otherReason = "not a design document";
    if (const char* type = DesignTypeButForCase(doc.key))
      doc.otherReason += std::string(" (its extension is the type \"") + type +
                         "\" in other letter case, and types are told by their exact extension)";
    return S_OK;
  }
  if (FAILED(read.parseResult)) {
    for (const DesignDocumentError& error : read.errors) ReportError(doc.key, error.line, error.reason);
    return read.parseResult;
  }
  if (!ProgressStep()) return E_FAIL;
  doc.modificationTime = info.modificationTime;
  // The filter asks about the roots of the documents it was handed, in the
  // order they are opened; a document reached only through an instance is
  // not one of them.
  if (doc.queued == _epoch)
    if (FileAccessAnswers* answers = CurrentFileAccessAnswers())
      answers->Note(doc.key, read.accessAhead && read.access.ok());
  WarnOfNamelessItems(doc.key, read.document);
  Build(index, read.document);
  return S_OK;
}

void DocLinksFinder::Build(size_t docIndex, DesignDocument& parsed) {
  // Target documents are looked up (and added) before any model object is
  // made.
  std::vector<size_t> targets;
  auto collectTargets = [&](const std::vector<DesignInstance>& instances) {
    for (const DesignInstance& src : instances)
      if (src.component < 0) targets.push_back(DocFor(ResolveDesignTarget(_docs[docIndex].key, src.reference)));
  };
  collectTargets(parsed.instances);
  for (const DesignComponent& component : parsed.components) collectTargets(component.instances);

  Doc& doc = _docs[docIndex];
  DocumentModel model;
  BuildDocumentModel(*_session, doc.key, doc.modificationTime, parsed, targets, model);
  doc.root = model.root;
  doc.components = std::move(model.components);
  doc.placements = std::move(model.placements);
  doc.resolved = 0;
  doc.state = DocState::kLoaded;
}

HRESULT DocLinksFinder::Collect(MOROmxList& references) {
  ++_epoch;
  // Folders are listed afresh for each collect: what changed since the last
  // one is seen.
  _naming = CurrentNaming();
  _names = ListedNames();
  _index.Reserve(_docs.size() + _queue.size(), KeyOf());
  std::vector<size_t> outputs;
  const HRESULT queued = QueueDocuments(outputs);
  if (FAILED(queued)) return queued;

  // The queued documents are read ahead on helper threads, in the order the
  // walk opens them first; the walk still takes each in its own order.
  ReadingThreadBudget budget(ReadingThreadsWanted());
  std::unique_ptr<DesignReadAhead> readAhead = StartReadAhead(outputs, budget.helpers());
  _readAhead = readAhead.get();
  struct EndOfReadAhead {
    DocLinksFinder& finder;
    const std::vector<size_t>& outputs;
    ~EndOfReadAhead() {
      finder._readAhead = nullptr;
      for (size_t index : outputs) finder._docs[index].ahead = Doc::kNotAhead;
    }
  } endOfReadAhead{*this, outputs};

  FirstFailure failure;
  if (!OpenReachable(outputs, failure)) return E_FAIL;  // the build gives up: no need to go on
  if (RefuseCycles(outputs)) failure.Note(E_FAIL);
  if (FAILED(failure.code)) return failure.code;
  HandOver(outputs, references);
  return S_OK;
}

HRESULT DocLinksFinder::QueueDocuments(std::vector<size_t>& outputs) {
  outputs.reserve(_queue.size());
  for (const std::string& queued : _queue) {
    std::string key = queued;
    MakeSystemPath(key);
    MakeNormalPath(key);
    if (key.empty()) {
      ReportError("a design document was given with an empty path");
      return E_INVALIDARG;
    }
    size_t index = DocFor(std::move(key));
    if (_docs[index].mark == _epoch) continue;
    _docs[index].mark = _epoch;
    _docs[index].queued = _epoch;
    outputs.push_back(index);
  }
  return S_OK;
}

bool DocLinksFinder::ExamineOnce(size_t index, FirstFailure& failure) {
  Doc& doc = _docs[index];
  if (doc.state != DocState::kUnknown) return true;
  if (doc.broken == _epoch) return false;
  HRESULT hr = Examine(index);
  if (SUCCEEDED(hr)) return true;
  doc.broken = _epoch;
  failure.Note(hr);
  return false;
}

bool DocLinksFinder::OpenReachable(const std::vector<size_t>& outputs, FirstFailure& failure) {
  std::vector<size_t> work(outputs);
  for (size_t w = 0; w < work.size(); ++w) {
    if (ProgressStopped()) return false;
    const size_t index = work[w];
    if (!ExamineOnce(index, failure) || !IsOpen(_docs[index], failure)) continue;
    ResolvePlacements(_docs[index], work, failure);
  }
  return true;
}

bool DocLinksFinder::IsOpen(const Doc& doc, FirstFailure& failure) {
  switch (doc.state) {
    case DocState::kLoaded:
      return true;
    case DocState::kMissing: {
      std::string probable;
      if (ProbableFile(doc.key, probable))
        ReportError(doc.key, 0,
                    "design document not found; " + probable +
                        " differs from it only in letter case, and file names "
                        "are told apart by their letter case here");
      else
        ReportError(doc.key, 0, "design document not found");
      failure.Note(E_MOR_NOTFOUND);
      return false;
    }
    case DocState::kRefused:
      ReportError(doc.key, 0, doc.otherReason);
      failure.Note(E_FAIL);
      return false;
    case DocState::kFolder:
      ReportError(doc.key, 0, "is a folder, not a design document");
      failure.Note(E_FAIL);
      return false;
    default:
      ReportError(doc.key, 0, doc.otherReason);
      failure.Note(E_FAIL);
      return false;
  }
}

void DocLinksFinder::ResolvePlacements(Doc& doc, std::vector<size_t>& work, FirstFailure& failure) {
  // Placements are resolved once; one that fails stays unresolved (and so do
  // those after it), so that a later collect tries it again.
  bool resolving = true;
  for (size_t p = 0; p < doc.placements.size(); ++p) {
    Placement& placement = doc.placements[p];
    Doc& target = _docs[placement.target];
    if (p >= doc.resolved) {
      if (!ExamineOnce(placement.target, failure)) {
        resolving = false;
        continue;
      }
      if (!Place(doc, placement, target)) {
        failure.Note(E_FAIL);
        resolving = false;
        continue;
      }
      if (resolving) doc.resolved = p + 1;
    }
    if (target.state == DocState::kLoaded && target.mark != _epoch) {
      target.mark = _epoch;
      work.push_back(placement.target);
    }
  }
}

bool DocLinksFinder::Place(const Doc& doc, Placement& placement, const Doc& target) {
  const int line = placement.line;
  std::string where = "instance '" + placement.instance->name + "' places '" + placement.reference + "'";
  switch (target.state) {
    case DocState::kLoaded:
      placement.instance->target = target.root;
      return true;
    case DocState::kMissing: {
      placement.instance->target = nullptr;
      std::string probable;
      if (ProbableFile(target.key, probable)) {
        // Not taken in its place: where two files may differ in letter case
        // alone, taking one would be a guess, and the document would hold
        // what no other program here reads under that name.
        ReportWarning(MessageKind::CaseMismatch, doc.key, line,
                      where + ", which does not exist (" + target.key + "): the instance is left out; " + probable +
                          " differs from it only in letter case (file names are told apart by their letter case "
                          "here, as they are not on Windows): correct the reference or rename the file");
        return true;
      }
      ReportWarning(MessageKind::MissingDocument, doc.key, line,
                    where + ", which does not exist (" + target.key + "): the instance is left out");
      return true;
    }
    case DocState::kRefused:
      ReportError(doc.key, line, where + " (" + target.key + "), " + target.otherReason);
      return false;
    case DocState::kFolder:
      ReportError(doc.key, line, where + ", which is a folder (" + target.key + "), not a design document");
      return false;
    default:
      ReportError(doc.key, line, where + " (" + target.key + "), which is " + target.otherReason);
      return false;
  }
}

bool DocLinksFinder::ProbableFile(const std::string& key, std::string& probable) {
  if (_naming != FileNaming::kPosix) return false;  // there, a spelling that differs is the same file
  std::string spelled;
  if (!_names.Spell(key, spelled) || spelled == key) return false;
  probable = std::move(spelled);
  return true;
}

bool DocLinksFinder::RefuseCycles(const std::vector<size_t>& outputs) {
  std::vector<ModelReference*> starts;
  for (size_t index : outputs) {
    const Doc& doc = _docs[index];
    if (doc.state != DocState::kLoaded) continue;
    starts.push_back(doc.root);
    starts.insert(starts.end(), doc.components.begin(), doc.components.end());
  }
  return _cycles.Refuse(starts, _session->ReferenceCount());
}

void DocLinksFinder::HandOver(const std::vector<size_t>& outputs, MOROmxList& references) {
  MOROmxList result(references);
  for (size_t index : outputs) {
    const Doc& doc = _docs[index];
    result.Append(doc.root);
    for (ModelReference* component : doc.components) result.Append(component);
  }
  references.Swap(result);
}

}  // namespace

HRESULT CreateDocLinksFinder(MORIUnknown_var& finder) {
  try {
    finder = MORIUnknown_var(static_cast<MORIDocDocLinksFinder*>(new DocLinksFinder()));
    return S_OK;
  } catch (...) {
    finder = nullptr;
    return E_OUTOFMEMORY;
  }
}

}  // namespace tarnxml
