// The builder object and the build run: construction, release of the DOM
// handles, and Build, which runs the steps of the build (kBuildSteps) in
// their fixed order until one fails.
#include "builder/TARNBuilderImpl.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "builder/TARNIdentityLedger.h"
#include "builder/TARNNodeAttr.h"
#include "builder/TARNWalkPath.h"
#include "builder/identifiers.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/components.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/diag/progress.h"
#include "platform/system/MORSystem.h"
#include "platform/xml/MORXMLDOM.h"
#include "platform/xml/temporary_name.h"

namespace {

const char kBuild[] = "MORConverterTARNBuilder::Build";

// Records `text` as the reason of a failure unless a step already told why it
// failed since `errorsBefore` was taken.
void ExplainFailure(size_t errorsBefore, const std::string& text) {
  if (tarnxml::CountErrors() == errorsBefore) tarnxml::ReportError(text);
}

// What the steps of one build hand on to each other.
struct BuildRun {
  MORListValMORUnicodeString nativeFiles;
  MORListValMORUnicodeString otherFiles;
  MOROmxList references;
  // The errors of the log when the build began: a step that fails without a
  // message of its own gets the failure text of the table.
  size_t errorsBefore = 0;
  // The warnings about temporary files other builds left in the folder:
  // housekeeping, which fails no strict build.
  size_t leftovers = 0;
};

// A stopped build fails with one error that says so: what the steps
// reported while they gave up is dropped, what they found before stays.
void TellStopped(std::vector<tarnxml::Message>& messages) {
  size_t before = 0;
  if (!tarnxml::ProgressStopped(&before)) return;
  if (before < messages.size()) messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end());
  tarnxml::ReportError("the build was stopped");
}

// The severities set for the kinds of warnings, once the build is over: a
// warning of an ignored kind is dropped, one of a kind that counts as an
// error becomes an error.
void ApplySeverities(TARNBuilderImpl& b) {
  if (b._severities.empty()) return;
  std::vector<tarnxml::Message>& messages = b._messages;
  size_t kept = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    tarnxml::Message& message = messages[i];
    if (message.severity == tarnxml::Severity::Warning) {
      const tarnxml::WarningSeverity severity = b._SeverityOf(message.kind);
      if (severity == tarnxml::WarningSeverity::kIgnore) continue;
      if (severity == tarnxml::WarningSeverity::kError) message.severity = tarnxml::Severity::Error;
    }
    if (kept != i) messages[kept] = std::move(message);
    ++kept;
  }
  messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(kept), messages.end());
}

// A step's result that ends the build successfully before its last step.
constexpr HRESULT kBuildDone = 2;

// The identity ledger, and whether identifiers hang on the seed variable.
HRESULT Prepare(TARNBuilderImpl& b, BuildRun&) {
  b._identities.reset(new TARNIdentityLedger);
  MORUnicodeString custom;
  MORGetEnv("tarnGen_CustomUuid", &custom);
  b._identities->customSeed = !custom.IsEmpty();
  return S_OK;
}

// What unfinished builds left in the folder: a build removes the files of
// those provably gone, a check only names them.
HRESULT Leftovers(TARNBuilderImpl& b, BuildRun& run) {
  run.leftovers = tarnxml::TidyTemporaryFiles(tarnxml::ToSystemPath(b._folderPath), "TARNXML.xml", !b._checkOnly);
  return S_OK;
}

// The folder's files. When the listing fails, the design documents that were
// listed are still read, so that one run reports every problem of the
// folder; the build fails all the same.
HRESULT List(TARNBuilderImpl& b, BuildRun& run) {
  if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kListing)) return E_FAIL;
  if (SUCCEEDED(b._GetFiles(run.nativeFiles, run.otherFiles))) return S_OK;
  ExplainFailure(run.errorsBefore, "folder " + b._folderPath.str() + " cannot be converted");
  if (run.nativeFiles.Size() > 0 && tarnxml::ProgressBegin(tarnxml::ProgressPhase::kReadingDesignDocuments))
    b._ExtractProductStructure(run.nativeFiles, run.references);
  return E_FAIL;
}

HRESULT Read(TARNBuilderImpl& b, BuildRun& run) {
  if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kReadingDesignDocuments)) return E_FAIL;
  return FAILED(b._ExtractProductStructure(run.nativeFiles, run.references)) ? E_FAIL : S_OK;
}

HRESULT Filter(TARNBuilderImpl& b, BuildRun& run) {
  if (FAILED(b._FilterReferenceList(run.references))) return E_FAIL;
  // Every root reference gets its uuid noted, at the least. The instances
  // are not counted yet: their table grows as they are noted (a flat build
  // notes none).
  b._identities->byUuid.Reserve(static_cast<size_t>(run.references.Size()));
  return S_OK;
}

HRESULT Skeleton(TARNBuilderImpl& b, BuildRun&) {
  if (FAILED(b._InitDOM()) || !b._domBuilder || !b._domDocument || !b._rootElement) return E_FAIL;
  return S_OK;
}

// From here on each node is written out as it is made; a check lets each
// node go instead, and makes no file. What fails in the writing is told by
// the write step.
HRESULT BeginWrite(TARNBuilderImpl& b, BuildRun&) {
  const HRESULT hr = b._checkOnly ? b._domBuilder->beginDiscard(b._rootElement)
                                  : b._domBuilder->beginWrite(b._rootElement, b._outputPath, b._writerOptionNames,
                                                              b._writerOptionValues);
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT AnyRoot(TARNBuilderImpl& b, BuildRun& run) {
  if (run.references.Size() > 0) return S_OK;
  tarnxml::ReportError("no design document in folder " + b._folderPath.str() + " yields a root reference");
  return E_FAIL;
}

// Every root reference gets its call, also after a failure, so that all the
// reasons are reported; the build fails when any call failed and keeps the
// first failure's code. A list that holds no reference at all builds nothing
// and fails.
HRESULT Nodes(TARNBuilderImpl& b, BuildRun& run) {
  if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kBuildingNodes)) return E_FAIL;
  HRESULT firstFailure = S_OK;
  bool called = false;
  for (int i = 0; i < run.references.Size() && !tarnxml::ProgressStopped(); ++i) {
    MORIPrdASMReference* reference = run.references[i];
    if (!reference) continue;
    called = true;
    const size_t errorsBeforeCall = tarnxml::CountErrors();
    const HRESULT hr = b._AddReferenceToXML(reference);
    if (FAILED(hr)) {
      ExplainFailure(errorsBeforeCall,
                     "the nodes of " + TARNBuilderImpl::_DescribeReference(reference).str() + " cannot be built");
      if (SUCCEEDED(firstFailure)) firstFailure = hr;
    }
  }
  if (!called || tarnxml::ProgressStopped()) return E_FAIL;
  return FAILED(firstFailure) ? firstFailure : S_OK;
}

// The other files stop at the first one whose node cannot be added.
HRESULT OtherFiles(TARNBuilderImpl& b, BuildRun& run) {
  for (int i = 1; i <= run.otherFiles.Size(); ++i) {
    if (tarnxml::ProgressStopped()) return E_FAIL;
    MORUnicodeString path = run.otherFiles[i];
    const size_t errorsBeforeCall = tarnxml::CountErrors();
    const HRESULT hr = b._AddNonVemraFileToXML(path);
    if (FAILED(hr)) {
      ExplainFailure(errorsBeforeCall, "the document node of " + tarnxml::ToSystemPath(path) + " cannot be built");
      return hr;
    }
  }
  return S_OK;
}

// An attribute whose setting reports nothing to its caller was lost; the
// reason is in the message log already.
HRESULT NothingLost(TARNBuilderImpl& b, BuildRun&) { return b._attributeLost ? E_FAIL : S_OK; }

// What a flat build leaves out, for the caller's summary.
HRESULT CountLeftOut(TARNBuilderImpl& b, BuildRun& run) {
  b._instancesNotWritten = b._param.structureMode == 1 ? 0 : b._CountInstancesNotWritten(run.references);
  return S_OK;
}

// The warnings of the kinds set to be errors fail the build: each becomes
// an error (ApplySeverities), and the build writes nothing.
HRESULT WarningsThatFail(TARNBuilderImpl& b, BuildRun&) {
  size_t failing = 0;
  for (const tarnxml::Message& message : b._messages)
    if (message.severity == tarnxml::Severity::Warning &&
        b._SeverityOf(message.kind) == tarnxml::WarningSeverity::kError)
      ++failing;
  if (failing == 0) return S_OK;
  tarnxml::ReportError(
      "the build gave " + std::to_string(failing) +
      (failing == 1 ? " warning of a kind that counts as an error" : " warnings of kinds that count as errors") +
      ": nothing is written");
  return E_FAIL;
}

// A strict build fails on a warning. The check-mode hints are told, not
// warned about: they fail nothing; nor do the warnings of ignored kinds.
HRESULT StrictAboutWarnings(TARNBuilderImpl& b, BuildRun& run) {
  if (!b._strict) return S_OK;
  size_t warnings = 0;
  size_t hints = b._identities->hints;
  for (const tarnxml::Message& message : b._messages) {
    if (message.severity != tarnxml::Severity::Warning) continue;
    if (b._SeverityOf(message.kind) == tarnxml::WarningSeverity::kIgnore) {
      if (message.kind == tarnxml::MessageKind::NoUuid && hints > 0) --hints;
      continue;
    }
    ++warnings;
  }
  warnings -= std::min(warnings, hints + run.leftovers);
  if (warnings == 0) return S_OK;
  tarnxml::ReportError("the build is strict and gave " + std::to_string(warnings) +
                       (warnings == 1 ? " warning" : " warnings") + ": nothing is written");
  return E_FAIL;
}

// A check takes everything but the write: the folder stays as it is. It
// asks the system whether the write would be allowed, so that it fails
// where the build would fail to write.
HRESULT StopIfChecking(TARNBuilderImpl& b, BuildRun&) {
  if (!b._checkOnly) return S_OK;
  return FAILED(MORWriteAccess(b._outputPath)) ? E_FAIL : kBuildDone;
}

HRESULT Write(TARNBuilderImpl& b, BuildRun&) {
  if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kWriting)) return E_FAIL;
  const size_t errorsBeforeWrite = tarnxml::CountErrors();
  if (SUCCEEDED(b._domBuilder->write(b._rootElement, b._outputPath, b._writerOptionNames, b._writerOptionValues)))
    return S_OK;
  WOLD_PASSAGE(10, "MORConverterTARNBuilder::Build - XML writing failed, make sure you have access rights");
  ExplainFailure(errorsBeforeWrite, "cannot write " + tarnxml::ToSystemPath(b._outputPath));
  return E_FAIL;
}

// The steps of a build in their order. A step that fails ends the build; its
// failure text (`why`, when it has one) is the reason recorded when the step
// gave none of its own.
struct BuildStep {
  HRESULT (*run)(TARNBuilderImpl& b, BuildRun& run);
  std::string (*why)(const TARNBuilderImpl& b);
};
const BuildStep kBuildSteps[] = {
    {Prepare, nullptr},
    {Leftovers, nullptr},
    {List, nullptr},
    {Read,
     [](const TARNBuilderImpl& b) {
       return "the product structure of folder " + b._folderPath.str() + " cannot be read";
     }},
    {Filter,
     [](const TARNBuilderImpl& b) {
       return "the root references of folder " + b._folderPath.str() + " cannot be sorted out";
     }},
    {Skeleton, [](const TARNBuilderImpl&) { return std::string("the XML document cannot be set up in memory"); }},
    {AnyRoot, nullptr},
    {BeginWrite, [](const TARNBuilderImpl&) { return std::string("the XML document's write cannot begin"); }},
    {Nodes,
     [](const TARNBuilderImpl& b) {
       return "the product structure of folder " + b._folderPath.str() + " cannot be written";
     }},
    {OtherFiles, nullptr},
    {NothingLost, nullptr},
    {CountLeftOut, nullptr},
    {WarningsThatFail, nullptr},
    {StrictAboutWarnings, nullptr},
    {StopIfChecking, nullptr},
    {Write, nullptr},
};

}  // namespace

TARNBuilderImpl::TARNBuilderImpl(const MORUnicodeString& folder, const tarnGen_Param& param)
    : _folderPath(folder),
      _outputPath(folder + MORUnicodeString("\\TARNXML.xml")),
      _param(param),
      _identifierTexts(new TARNIdentifierTexts),
      _nodeCounter(0),
      _fileCounter(0),
      _walk(new TARNWalkPath) {
  // The finder the extraction creates by type name. Should the table not
  // grow, the extraction reports the finder as not available.
  tarnxml::RegisterDesignComponents();
}

TARNBuilderImpl::~TARNBuilderImpl() {
  // Elements before the document that made them, the document before its
  // builder; the lists and strings go afterwards, with the object.
  _multiStructureElement = nullptr;
  _productStructureElement = nullptr;
  _rootElement = nullptr;
  _domDocument = nullptr;
  _domBuilder = nullptr;
}

HRESULT TARNBuilderImpl::Build() {
  // The build's messages and progress are its own: whatever the thread had
  // installed is put back when the build returns.
  tarnxml::MessageLog log(_messages);
  tarnxml::ScopedMessageLog installedLog(&log);
  tarnxml::ScopedProgressSink installedSink(_progressSink, &_stopRequested);
  WOLD_ENTREE(10, kBuild);
  HRESULT result = E_FAIL;

  if (_built) {
    // The counters and the document of the first run stay as they are: a
    // second document from this object would be numbered wrongly.
    tarnxml::ReportError("a builder builds once: make a new one to build " + _folderPath.str() + " again");
    WOLD_SORTIE_HRESULT(10, kBuild, result);
    return result;
  }
  _built = true;

  BuildRun run;
  try {
    // The variables that shape the document are read once, now: every
    // identifier and time of the build sees the same values.
    const tarnxml::ScopedVariableSnapshot variables({"tarnGen_Date", "tarnGen_NoSha256", "tarnGen_CustomUuid"});
    run.errorsBefore = tarnxml::CountErrors();
    for (const BuildStep& step : kBuildSteps) {
      // A stop seen at a progress point ends the build before its next step;
      // never after the write, whose document then stands.
      if (tarnxml::ProgressStopped()) {
        result = E_FAIL;
        break;
      }
      result = step.run(*this, run);
      if (result == kBuildDone) {
        result = S_OK;
        break;
      }
      if (FAILED(result)) {
        if (step.why) ExplainFailure(run.errorsBefore, step.why(*this));
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    tarnxml::ReportError("out of memory while building folder " + _folderPath.str());
    result = E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    tarnxml::ReportError("building folder " + _folderPath.str() + " failed: " + error.what());
    result = E_FAIL;
  }
  MOROmxList& references = run.references;
  if (FAILED(result)) TellStopped(_messages);
  // A failed build leaves no temporary file: what was written goes.
  if (FAILED(result) && _domBuilder && _rootElement) _domBuilder->cancelWrite(_rootElement);
  ApplySeverities(*this);

  // The counts stand for a document that was, or would be, written: a failed
  // build (a strict one included) has none, and no count of what it left out.
  if (FAILED(result)) {
    _counts = tarnxml::DocumentCounts();
    _distinct = tarnxml::DistinctCounts();
    _instancesNotWritten = -1;
  }
  references.RemoveAll();
  WOLD_SORTIE_HRESULT(10, kBuild, result);
  return result;
}
