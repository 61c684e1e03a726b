// The builder object and the build run: construction, release of the DOM
// handles, and Build, which calls the steps of the build in their fixed order
// and folds their results into one result code.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "builder/TARNIdentityLedger.h"
#include "builder/TARNNodeAttr.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/components.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/diag/progress.h"
#include "platform/system/MORSystem.h"
#include "platform/xml/MORXMLDOM.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

const char kBuild[] = "MORConverterTARNBuilder::Build";

// Records `text` as the reason of a failure unless a step already told why it
// failed since `errorsBefore` was taken.
void ExplainFailure(size_t errorsBefore, const std::string& text) {
  if (tarnxml::CountErrors() == errorsBefore) tarnxml::ReportError(text);
}

// A stopped build fails with one error that says so: what the steps
// reported while they gave up is dropped, what they found before stays.
void TellStopped(std::vector<tarnxml::Message>& messages) {
  size_t before = 0;
  if (!tarnxml::ProgressStopped(&before)) return;
  if (before < messages.size()) messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end());
  tarnxml::ReportError("the build was stopped");
}

}  // namespace

MORConverterTARNBuilder::MORConverterTARNBuilder(const MORUnicodeString& folder, const tarnGen_Param& param)
    : _folderPath(folder),
      _outputPath(folder + MORUnicodeString("\\TARNXML.xml")),
      _param(param),
      _nodeCounter(0),
      _fileCounter(0) {
  // The finder the extraction creates by type name. Should the table not
  // grow, the extraction reports the finder as not available.
  tarnxml::RegisterDesignComponents();
}

MORConverterTARNBuilder::~MORConverterTARNBuilder() {
  // Elements before the document that made them, the document before its
  // builder; the lists and strings go afterwards, with the object.
  _multiStructureElement = nullptr;
  _productStructureElement = nullptr;
  _rootElement = nullptr;
  _domDocument = nullptr;
  _domBuilder = nullptr;
}

const std::vector<tarnxml::Message>& MORConverterTARNBuilder::Messages() const { return _messages; }

void MORConverterTARNBuilder::SetProgressSink(tarnxml::ProgressSink* sink) { _progressSink = sink; }

void MORConverterTARNBuilder::Stop() { _stopRequested.store(true, std::memory_order_relaxed); }

HRESULT MORConverterTARNBuilder::Build() {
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

  MOROmxList references;
  try {
    // The variables that shape the document are read once, now: every
    // identifier and time of the build sees the same values.
    const tarnxml::ScopedVariableSnapshot variables({"tarnGen_Date", "tarnGen_NoSha256", "tarnGen_CustomUuid"});
    const size_t errorsBefore = tarnxml::CountErrors();
    _identities.reset(new TARNIdentityLedger);
    {
      MORUnicodeString custom;
      MORGetEnv("tarnGen_CustomUuid", &custom);
      _identities->customSeed = !custom.IsEmpty();
    }
    MORListValMORUnicodeString nativeFiles;
    MORListValMORUnicodeString otherFiles;

    if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kListing) || FAILED(_GetFiles(nativeFiles, otherFiles))) {
      ExplainFailure(errorsBefore, "folder " + _folderPath.str() + " cannot be converted");
      // The design documents that were listed are still read, so that one
      // run reports every problem of the folder; the build fails all the same.
      if (nativeFiles.Size() > 0 && tarnxml::ProgressBegin(tarnxml::ProgressPhase::kReadingDesignDocuments))
        _ExtractProductStructure(nativeFiles, references);
      references.RemoveAll();
      TellStopped(_messages);
      WOLD_SORTIE_HRESULT(10, kBuild, E_FAIL);
      return E_FAIL;
    }

    do {
      if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kReadingDesignDocuments) ||
          FAILED(_ExtractProductStructure(nativeFiles, references))) {
        ExplainFailure(errorsBefore, "the product structure of folder " + _folderPath.str() + " cannot be read");
        result = E_FAIL;
        break;
      }
      if (FAILED(_FilterReferenceList(references))) {
        ExplainFailure(errorsBefore, "the root references of folder " + _folderPath.str() + " cannot be sorted out");
        result = E_FAIL;
        break;
      }
      // Every root reference gets its uuid noted, at the least. The instances
      // are not counted yet: their table grows as they are noted (a flat
      // build notes none).
      _identities->byUuid.Reserve(static_cast<size_t>(references.Size()));
      if (FAILED(_InitDOM())) {
        ExplainFailure(errorsBefore, "the XML document cannot be set up in memory");
        result = E_FAIL;
        break;
      }
      if (!_domBuilder || !_domDocument || !_rootElement) {
        ExplainFailure(errorsBefore, "the XML document cannot be set up in memory");
        result = E_FAIL;
        break;
      }
      if (references.Size() == 0) {
        tarnxml::ReportError("no design document in folder " + _folderPath.str() + " yields a root reference");
        result = E_FAIL;
        break;
      }

      // Every root reference gets its call, also after a failure, so that all
      // the reasons are reported; the build fails when any call failed and
      // keeps the first failure's code.
      HRESULT running = E_FAIL;
      HRESULT firstFailure = tarnxml::ProgressBegin(tarnxml::ProgressPhase::kBuildingNodes) ? S_OK : E_FAIL;
      for (int i = 0; i < references.Size() && !tarnxml::ProgressStopped(); ++i) {
        MORIPrdASMReference* reference = references[i];
        if (!reference) continue;
        const size_t errorsBeforeCall = tarnxml::CountErrors();
        running = _AddReferenceToXML(reference);
        if (FAILED(running)) {
          ExplainFailure(errorsBeforeCall, "the nodes of " + _DescribeReference(reference).str() + " cannot be built");
          if (SUCCEEDED(firstFailure)) firstFailure = running;
        }
      }
      if (FAILED(firstFailure)) running = firstFailure;
      if (FAILED(running)) {
        ExplainFailure(errorsBefore, "the product structure of folder " + _folderPath.str() + " cannot be written");
        result = running;
        break;
      }

      // The other files stop at the first one whose node cannot be added.
      for (int i = 1; i <= otherFiles.Size(); ++i) {
        if (FAILED(running) || tarnxml::ProgressStopped()) break;
        MORUnicodeString path = otherFiles[i];
        const size_t errorsBeforeCall = tarnxml::CountErrors();
        running = _AddNonVemraFileToXML(path);
        if (FAILED(running))
          ExplainFailure(errorsBeforeCall, "the document node of " + tarnxml::ToSystemPath(path) + " cannot be built");
      }
      if (FAILED(running)) {
        result = running;
        break;
      }

      if (_attributeLost || tarnxml::ProgressStopped()) {
        // The reason is in the message log already, or the build was stopped.
        result = E_FAIL;
        break;
      }

      // What a flat build leaves out, for the caller's summary.
      _instancesNotWritten = _param.structureMode == 1 ? 0 : _CountInstancesNotWritten(references);

      if (_strict) {
        // The check-mode hints are told, not warned about: they fail nothing.
        size_t warnings = 0;
        for (const tarnxml::Message& message : _messages)
          if (message.severity == tarnxml::Severity::Warning) ++warnings;
        warnings -= std::min(warnings, _identities->hints);
        if (warnings > 0) {
          tarnxml::ReportError("the build is strict and gave " + std::to_string(warnings) +
                               (warnings == 1 ? " warning" : " warnings") + ": nothing is written");
          result = E_FAIL;
          break;
        }
      }

      if (_checkOnly) {
        // Everything but the write: the folder stays as it is.
        result = tarnxml::ProgressStopped() ? E_FAIL : S_OK;
        break;
      }

      const size_t errorsBeforeWrite = tarnxml::CountErrors();
      if (!tarnxml::ProgressBegin(tarnxml::ProgressPhase::kWriting)) {
        result = E_FAIL;
      } else if (FAILED(_domBuilder->write(_rootElement, _outputPath, _writerOptionNames, _writerOptionValues))) {
        WOLD_PASSAGE(10, "MORConverterTARNBuilder::Build - XML writing failed, make sure you have access rights");
        ExplainFailure(errorsBeforeWrite, "cannot write " + tarnxml::ToSystemPath(_outputPath));
        result = E_FAIL;
      } else {
        result = S_OK;
      }
    } while (false);
  } catch (const std::bad_alloc&) {
    tarnxml::ReportError("out of memory while building folder " + _folderPath.str());
    result = E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    tarnxml::ReportError("building folder " + _folderPath.str() + " failed: " + error.what());
    result = E_FAIL;
  }

  if (FAILED(result)) TellStopped(_messages);
  // The counts stand for a document that was, or would be, written: a failed
  // build (a strict one included) has none, and no count of what it left out.
  if (FAILED(result)) {
    _counts = tarnxml::DocumentCounts();
    _instancesNotWritten = -1;
  }
  references.RemoveAll();
  WOLD_SORTIE_HRESULT(10, kBuild, result);
  return result;
}
