// Product-structure extraction and root filtering: the native files go
// through the linked-document finder, and only the root references from which
// the document is built are kept. In structure mode a root that another kept
// root reaches through its instances is dropped, since it is written below
// its user.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNInstanceWalk.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/cycle_message.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/objects/MORObjectModeler.h"
#include "platform/system/MORSystem.h"

namespace {

const char kExtract[] = "MORConverterTARNBuilder::_ExtractProductStructure";
const char kFilter[] = "MORConverterTARNBuilder::_FilterReferenceList";

}  // namespace

// The state of the instance walk over one product structure. A reference is
// walked at most once per walk object, however many paths reach it, so one
// filter run stays linear in the size of the structure.
class TARNReferenceWalk {
 public:
  // References whose children are being walked or have been.
  std::unordered_set<MORIPrdASMReference*> entered;
  // Document roots already appended to the pointed list.
  std::unordered_set<MORIPrdASMReference*> pointed;
};

MORUnicodeString TARNBuilderImpl::_DescribeReference(MORIPrdASMReference* reference) {
  return MORUnicodeString(tarnxml::DescribeReference(reference));
}

HRESULT TARNBuilderImpl::_CollectPointedRootRefs(MORIPrdASMReference* start, MOROmxList& pointed,
                                                 TARNReferenceWalk& walk) {
  if (!start || walk.entered.count(start)) return S_OK;

  // Appends each document root met to `pointed`, once per walk object, and
  // fails with a message when the structure reaches itself or a query fails.
  struct Visitor {
    MOROmxList& pointed;
    TARNReferenceWalk& walk;

    HRESULT Listed(MORIPrdASMReference* reference, HRESULT listed) {
      walk.entered.insert(reference);
      if (SUCCEEDED(listed)) return S_OK;
      tarnxml::ReportError("cannot read the instances of " + _DescribeReference(reference).str());
      return E_FAIL;
    }
    HRESULT Unresolved(MORIPrdASMReference* holder) {
      tarnxml::ReportError("cannot resolve an instance of " + _DescribeReference(holder).str());
      return E_FAIL;
    }
    HRESULT Child(MORIPrdASMReference* child, TARNInstanceWalk& instances, bool& enter) {
      int isRoot = 0;
      if (FAILED(child->IsDocumentRoot(isRoot))) {
        tarnxml::ReportError("cannot tell whether " + _DescribeReference(child).str() + " is the root of its document");
        return E_FAIL;
      }
      if (isRoot && walk.pointed.insert(child).second) pointed.Append(child);
      const long cycleStart = instances.IndexOnPath(child);
      if (cycleStart >= 0) {
        std::vector<tarnxml::CycleStep> steps;
        for (size_t i = static_cast<size_t>(cycleStart); i < instances.path().size(); ++i) {
          const TARNInstanceWalk::Frame& frame = instances.path()[i];
          steps.push_back(tarnxml::StepThrough(frame.reference, frame.instances[frame.next - 1]));
        }
        tarnxml::ReportError(tarnxml::CycleMessage(steps));
        return E_FAIL;
      }
      // Walked already, along another path, or to be walked now.
      enter = walk.entered.count(child) == 0;
      return S_OK;
    }
    void Left(TARNInstanceWalk::Frame&, TARNInstanceWalk::Frame*) {}
  };
  Visitor visitor{pointed, walk};
  TARNInstanceWalk instances;
  return instances.Walk(start, visitor);
}

void TARNBuilderImpl::_GetPointedRootRef(MORIPrdASMReference* reference, MOROmxList& pointed) {
  // A cycle or a failed query has been reported by the walk; the list keeps
  // the references found until then.
  TARNReferenceWalk walk;
  _CollectPointedRootRefs(reference, pointed, walk);
}

HRESULT TARNBuilderImpl::_ExtractProductStructure(MORListValMORUnicodeString& nativeFiles, MOROmxList& references) {
  WOLD_ENTREE(10, kExtract);
  HRESULT result = E_FAIL;
  // The finder notes here which documents' files its reading threads found
  // accessible, for the filter.
  _accessAnswers.reset(new tarnxml::FileAccessAnswers);
  tarnxml::ScopedFileAccessAnswers accessAnswers(_accessAnswers.get());

  MORObject component(MOR_FINDER_TYPE_NAME);
  MORIDocDocLinksFinder* rawFinder = nullptr;
  HRESULT queried = component.QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&rawFinder));
  MORIDocDocLinksFinder_var finder;
  finder.Attach(rawFinder);

  if (FAILED(queried) || !finder) {
    tarnxml::ReportError("the linked-document finder (" MOR_FINDER_TYPE_NAME ") is not available");
  } else {
    // A document that cannot be queued would silently be missing from the
    // exchange document, so it fails the extraction.
    HRESULT added = S_OK;
    for (int i = 1; i <= nativeFiles.Size(); ++i) {
      MORUnicodeString path = nativeFiles[i];
      const size_t errorsBefore = tarnxml::CountErrors();
      added = finder->AddDocument(path);
      if (FAILED(added)) {
        if (tarnxml::CountErrors() == errorsBefore)
          tarnxml::ReportError(tarnxml::ToSystemPath(path), 0, "cannot be handed to the finder");
        break;
      }
    }
    if (FAILED(added)) {
      result = added;
    } else {
      const size_t errorsBefore = tarnxml::CountErrors();
      result = finder->CollectReferences(references);
      if (FAILED(result) && tarnxml::CountErrors() == errorsBefore)
        tarnxml::ReportError("the finder cannot read the product structure of folder " + _folderPath.str());
    }
    finder = nullptr;
  }

  WOLD_SORTIE_HRESULT(10, kExtract, result);
  return result;
}

HRESULT TARNBuilderImpl::_FilterReferenceList(MOROmxList& references) {
  WOLD_ENTREE(10, kFilter);
  HRESULT result = S_OK;
  MOROmxList kept;
  // The access test of a file the finder's reading threads found accessible
  // takes their answer; the answers serve this filter once, and go with it.
  // Without an extraction before it, every file is asked of the system.
  struct AnswersOfThisFilter {
    std::unique_ptr<tarnxml::FileAccessAnswers> answers;
    tarnxml::ScopedFileAccessAnswers scope;
    explicit AnswersOfThisFilter(std::unique_ptr<tarnxml::FileAccessAnswers> a)
        : answers(std::move(a)), scope(answers.get()) {}
  } accessAnswers(std::move(_accessAnswers));

  // First pass: document roots whose file is still there.
  for (int i = 0; i < references.Size(); ++i) {
    MORIPrdASMReference* reference = references[i];
    if (!reference) {
      tarnxml::ReportError("the finder gave an empty reference at position " + std::to_string(i + 1));
      result = E_FAIL;
      continue;
    }
    int isRoot = 0;
    if (FAILED(reference->IsDocumentRoot(isRoot))) {
      tarnxml::ReportError("cannot tell whether " + _DescribeReference(reference).str() +
                           " is the root of its document");
      result = E_FAIL;
      break;
    }
    if (!isRoot) continue;
    MORUnicodeString path;
    if (FAILED(reference->GetDocumentPath(path))) {
      tarnxml::ReportError("cannot read the document path of a reference returned by the finder");
      result = E_FAIL;
      break;
    }
    const size_t errorsBefore = tarnxml::CountErrors();
    HRESULT access = _MORFileAccess(path, 0, 0);
    if (access == E_MOR_NOTFOUND) continue;  // removed since it was read
    if (FAILED(access)) {
      // Dropping a document that is there but cannot be checked would give a
      // complete-looking but incomplete exchange document.
      if (tarnxml::CountErrors() == errorsBefore)
        tarnxml::ReportError(tarnxml::ToSystemPath(path), 0, "cannot be accessed");
      result = E_FAIL;
      break;
    }
    kept.Append(reference);
  }

  // Second pass, structure mode: drop every root that a kept root reaches.
  if (SUCCEEDED(result) && _param.structureMode == 1) {
    TARNReferenceWalk walk;
    MOROmxList pointed;
    for (int i = 0; i < kept.Size() && SUCCEEDED(result); ++i)
      if (FAILED(_CollectPointedRootRefs(kept[i], pointed, walk))) result = E_FAIL;
    if (SUCCEEDED(result)) {
      MOROmxList remaining;
      for (int i = 0; i < kept.Size(); ++i)
        if (!walk.pointed.count(kept[i])) remaining.Append(kept[i]);
      kept.Swap(remaining);
    }
  }

  if (SUCCEEDED(result)) references.Swap(kept);

  WOLD_SORTIE_HRESULT(10, kFilter, result);
  return result;
}
