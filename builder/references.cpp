// Reference nodes: one product, part, drawing or process definition and, in
// structure mode, the whole product structure below it, depth first.
//
// _AddReferenceToXML and _AddInstanceToXML (instances.cpp) call each other once
// per level of the structure. The walk keeps the references of its current
// path so that a structure reaching itself, or one nested deeper than
// kMaxStructureDepth, fails with a message instead of recursing without end.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNNodeAttr.h"
#include "builder/TARNWalkPath.h"
#include "engine/static_services.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/cycle_message.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/diag/thread_slot.h"
#include "platform/system/MORSystem.h"
#include "platform/system/file_names.h"
#include "platform/xml/MORXMLDOM.h"
#include "tarnxml/MORConverterXWOLDEngine.h"

#define TARNXML_NOINLINE __attribute__((noinline))

namespace {

const char kAddReferenceTrace[] = "MORConverterTARNBuilder::_AddReferenceToXML";

TARNXML_NOINLINE void ReportQueryFailure(const MORUnicodeString& where, const char* what) {
  if (where.IsEmpty())
    tarnxml::ReportError(std::string("a reference: cannot read ") + what);
  else
    tarnxml::ReportError(where.str(), 0, std::string("cannot read ") + what);
}

// Lexical form of a folder for comparing two folders: "/" separators, "." and
// ".." resolved, no trailing separator, "." for the current folder.
std::string ComparableFolder(const MORUnicodeString& folder) {
  std::string text = tarnxml::NormalizePath(tarnxml::ToSystemPath(folder));
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty()) text = ".";
  return text;
}

// Whether a folder is the build folder (`b`, in its comparable form) by its
// lexical form. Asked for every reference, nearly always about the same two
// folders (the documents' and the build's): the last answer, a pure
// function of the two texts, is kept.
bool SameFolder(std::string_view a, const std::string& b) {
  struct LastAnswer {
    std::string a;
    std::string b;
    bool known = false;
    bool same = false;
  };
  static tarnxml::ThreadSlot<LastAnswer> slot;
  LastAnswer* last = slot.Get();
  if (last && last->known && last->a == a && last->b == b) return last->same;
  const bool same = ComparableFolder(MORUnicodeString(std::string(a))) == b;
  if (!last) return same;
  last->known = false;
  last->a.assign(a.data(), a.size());
  last->b = b;
  last->same = same;
  last->known = true;
  return same;
}

// The path of `folder` below the build folder (`outer`, in its comparable
// form), with a trailing "/", when it lies below it (lexically); empty
// otherwise.
std::string SubfolderOf(std::string_view folder, const std::string& outer) {
  const std::string inner = ComparableFolder(MORUnicodeString(std::string(folder)));
  std::string rest;
  if (outer == ".") {
    if (inner.empty() || inner[0] == '/' || inner == ".." || inner.compare(0, 3, "../") == 0) return std::string();
    rest = inner;
  } else {
    const std::string prefix = outer == "/" ? outer : outer + "/";
    if (inner.size() <= prefix.size() || inner.compare(0, prefix.size(), prefix) != 0) return std::string();
    rest = inner.substr(prefix.size());
  }
  return rest + "/";
}

// Out of line, so that the recursive frame of the walk holds none of their
// temporaries.
TARNXML_NOINLINE TARNNodeAttr* NewRecord() { return new TARNNodeAttr; }

TARNXML_NOINLINE bool IsProduct(const TARNNodeAttr& record) { return record.Format.Compare("MORProduct") != 0; }

TARNXML_NOINLINE HRESULT ListInstances(MORIPrdASMReference* reference, const TARNNodeAttr& record,
                                       MORListOfMORIPrdASMInstance& instances) {
  if (SUCCEEDED(reference->ListInstances(instances))) return S_OK;
  ReportQueryFailure(record.FileName, "the instances of a product");
  return E_FAIL;
}

}  // namespace

HRESULT TARNBuilderImpl::_GetReferenceAttributes(MORIPrdASMReference* reference, TARNNodeAttr& record) {
  if (!reference) return E_FAIL;

  MORUnicodeString documentPath;
  if (FAILED(reference->GetDocumentPath(documentPath))) {
    ReportQueryFailure(MORUnicodeString(), "the path of its document");
    return E_FAIL;
  }
  if (FAILED(MORSplitPath(documentPath, nullptr, record.FileName))) {
    ReportQueryFailure(documentPath, "the file name of the document");
    return E_FAIL;
  }
  MORWoldImportFileDocumentServices::GetFileExtension(documentPath, record.Format);

  int isRoot = 0;
  if (FAILED(reference->IsDocumentRoot(isRoot))) {
    ReportQueryFailure(documentPath, "whether a reference is the root of its document");
    return E_FAIL;
  }
  const bool product = record.Format.Compare("MORProduct") != 0;
  const bool part = record.Format.Compare("MORPart") != 0;
  const bool drawing = record.Format.Compare("MORDrawing") != 0;
  const bool process = record.Format.Compare("MORProcess") != 0;

  if (drawing || (isRoot && (product || process))) record.FileRef = _DrawFileRef();

  if (drawing)
    record.Tag = "Drawing";
  else if (process)
    record.Tag = "ManufacturingContext";
  else
    record.Tag = "Product";

  record.NodeId = _DrawNodeId();

  if (FAILED(reference->GetNameText(record.Name))) {
    ReportQueryFailure(documentPath, "the name of a reference");
    return E_FAIL;
  }
  if (record.Name.IsEmpty()) record.Name = record.FileName;
  record.ID = record.Name;

  MORUuid uuid = MORUuid::Nil();
  if (FAILED(reference->GetUuid(uuid))) {
    ReportQueryFailure(documentPath, "the UUID of a reference");
    return E_FAIL;
  }
  const MORUnicodeString& uuidText = _IdentifierSeed(uuid);
  record.UniqueID = _GetUniqueId(uuidText, _IdentifierTail(isRoot ? record.FileName : record.Name, "ref"));

  if (isRoot && part) _currentRootContUuid = uuidText;
  _NoteReference(record.UniqueID, uuidText, reference);
  if (isRoot) _HintDerivedUuid(reference, documentPath);

  if (FAILED(reference->GetDescriptionText(record.Description))) {
    ReportQueryFailure(documentPath, "the description of a reference");
    return E_FAIL;
  }
  record.Lifecycle = "HOXA_SMB_Definition";
  record.RevisionIndex = "1";
  _SetRevisionFamily(record);
  record.RevisionName = "---";
  record.SecurityLevel = "0";
  // The time the build found when it read the document, if the reference
  // knows it: the one the content of the node is from, without another look
  // at the file per reference.
  int64_t documentTime = 0;
  HRESULT timeKnown = reference->GetDocumentModificationTime(documentTime);
  if (timeKnown == S_OK) {
    record.TimeModified = tarnxml::TimeModifiedText(documentTime);
  } else if (timeKnown == S_FALSE) {
    record.TimeModified = MORConverterXWOLDEngine::GetTimeModified(documentPath);
  } else {
    record.TimeModified = MORUnicodeString();
  }
  // The service gives an empty text when it cannot read the time; asked to
  // write it, the node fails rather than go without it.
  if (_param.writeTimeModified != 0 && record.TimeModified.IsEmpty()) {
    ReportQueryFailure(documentPath, "the modification time of the document");
    return E_FAIL;
  }

  // The document gets a "File" node (its own, or its representation's).
  if (!record.FileRef.IsEmpty() || part) _WarnIfOutsideFolder(documentPath, record.FileName);
  return S_OK;
}

void TARNBuilderImpl::_WarnIfOutsideFolder(const MORUnicodeString& documentPath, const MORUnicodeString& fileName) {
  // The folder part of the path (as MORSplitPath cuts it), taken in place:
  // this runs for every reference.
  const std::string& path = documentPath.str();
  const size_t cut = path.find_last_of("/\\");
  const std::string_view folder = cut == std::string::npos ? std::string_view() : std::string_view(path.data(), cut);
  // The finder spells documents' paths as their folders list them where
  // names compare without regard to letter case: the build folder is
  // compared in that spelling too, found once per build.
  if (_comparableFolder.empty()) _comparableFolder = tarnxml::ListedSpelling(ComparableFolder(_folderPath));
  if (SameFolder(folder, _comparableFolder)) return;
  // A document reached several times is told about once.
  const std::string sub = SubfolderOf(folder, _comparableFolder);
  if (!sub.empty()) {
    tarnxml::ReportWarningOnce(tarnxml::MessageKind::Subfolder, documentPath.str(), 0,
                               "lies in the subfolder " + sub +
                                   " of the build folder; the import looks for it in the build folder as \"" +
                                   fileName.str() + "\"");
    return;
  }
  tarnxml::ReportWarningOnce(tarnxml::MessageKind::OutsideFolder, documentPath.str(), 0,
                             "lies outside the build folder " + _folderPath.str() +
                                 "; the import will look for it in the build folder as \"" + fileName.str() + "\"");
}

// Null tests, then the cycle and depth guard. On success the reference is
// pushed on the walk path; the caller pops it.
TARNXML_NOINLINE HRESULT TARNBuilderImpl::_EnterWalk(MORIPrdASMReference* reference) {
  if (!reference) return E_FAIL;
  if (!_productStructureElement || !_multiStructureElement) {
    tarnxml::ReportError(_DescribeReference(reference).str() +
                         ": the document has no \"ProductStructure\" or \"MultiStructure\" element");
    return E_FAIL;
  }
  const std::vector<tarnxml::CycleStep> cycle = _walk->CycleTo(reference);
  if (!cycle.empty()) {
    tarnxml::ReportError(tarnxml::CycleMessage(cycle));
    return E_FAIL;
  }
  if (_walk->Depth() >= static_cast<size_t>(kMaxStructureDepth)) {
    tarnxml::ReportError("the product structure of " + _DescribeReference(_walk->Outermost()).str() +
                         " is nested deeper than " + std::to_string(kMaxStructureDepth) + " levels, at " +
                         _DescribeReference(reference).str());
    return E_FAIL;
  }
  _walk->Enter(reference);
  return S_OK;
}

// Gathers the record and appends the reference's own node to its container.
// `built` tells whether the node was made, also when it could not be added.
TARNXML_NOINLINE HRESULT TARNBuilderImpl::_AddReferenceNode(MORIPrdASMReference* reference, TARNNodeAttr& record,
                                                            bool& built) {
  built = false;
  if (FAILED(_GetReferenceAttributes(reference, record))) return E_FAIL;
  const bool process = record.Format.Compare("MORProcess") != 0;
  return _AppendPSNode(record, process ? _multiStructureElement : _productStructureElement, true, record.FileName,
                       &built);
}

// What follows a reference's node and its children: the "File" node of a
// product, drawing or process document, or a part's representation. A part's
// representation is added also when the part's node could not be, so that it
// takes the UUID the part handed over; the failure stays the result.
TARNXML_NOINLINE HRESULT TARNBuilderImpl::_AddReferenceFiles(const TARNNodeAttr& record, HRESULT result) {
  if (record.Format.Compare("MORPart")) {
    const HRESULT represented = _AddRepresentationToXML(record);
    return FAILED(result) ? result : represented;
  }
  if (record.Format.Compare("MORProduct") || record.Format.Compare("MORDrawing") ||
      record.Format.Compare("MORProcess")) {
    if (FAILED(result) || record.FileRef.IsEmpty()) return result;
    return _AddFileNodeToXML(record, record.FileName);
  }
  return result;
}

HRESULT TARNBuilderImpl::_AddReferenceToXML(MORIPrdASMReference* reference) {
  WOLD_ENTREE(10, kAddReferenceTrace);
  HRESULT result = _EnterWalk(reference);
  if (SUCCEEDED(result)) {
    // On the heap: this frame lives across the recursion.
    std::unique_ptr<TARNNodeAttr> record(NewRecord());
    bool built = false;
    result = _AddReferenceNode(reference, *record, built);
    if (SUCCEEDED(result) && _param.structureMode == 1 && IsProduct(*record)) {
      MORListOfMORIPrdASMInstance instances;
      result = ListInstances(reference, *record, instances);
      for (int i = 0; SUCCEEDED(result) && i < instances.Size(); ++i) {
        if (MORIPrdASMInstance* instance = instances[i]) result = _AddInstanceToXML(instance, *record);
      }
    }
    if (built) result = _AddReferenceFiles(*record, result);
    _walk->Leave();
  }
  WOLD_SORTIE_HRESULT(10, kAddReferenceTrace, result);
  return result;
}

// Builds a product-structure node from `record` and appends it to `container`.
// A node that cannot be built or added fails with a message: the document
// never silently lacks a node it should hold.
TARNXML_NOINLINE HRESULT TARNBuilderImpl::_AppendPSNode(const TARNNodeAttr& record, MORIDOMElement_var& container,
                                                        bool productParams, const MORUnicodeString& where,
                                                        bool* built) {
  MORIDOMElement_var element;
  if (FAILED(_NewPSNode(record, element)) || !element) {
    tarnxml::ReportError(where.str(), 0,
                         "the \"" + record.Tag.str() + "\" node of \"" + record.Name.str() + "\" cannot be built");
    return E_FAIL;
  }
  if (built) *built = true;
  if (productParams) _setProductNodeParam(element, record);
  const HRESULT appended = container ? container->appendChild(element) : E_FAIL;
  if (FAILED(appended)) {
    tarnxml::ReportError(
        where.str(), 0,
        "the \"" + record.Tag.str() + "\" node of \"" + record.Name.str() + "\" cannot be added to the document");
  } else {
    _CountNode(record);
  }
  return appended;
}

// Builds the "File" node of `record` and appends it to the root element.
TARNXML_NOINLINE HRESULT TARNBuilderImpl::_AddFileNodeToXML(const TARNNodeAttr& record, const MORUnicodeString& where) {
  MORIDOMElement_var element;
  if (FAILED(_NewFileNode(record, element)) || !element) {
    tarnxml::ReportError(where.str(), 0, "the \"File\" node " + record.FileRef.str() + " cannot be built");
    return E_FAIL;
  }
  const HRESULT appended = _rootElement ? _rootElement->appendChild(element) : E_FAIL;
  if (FAILED(appended))
    tarnxml::ReportError(where.str(), 0,
                         "the \"File\" node " + record.FileRef.str() + " cannot be added to the document");
  else
    ++_counts.files;
  return appended;
}

// Counts a node added to the document by its element name.
void TARNBuilderImpl::_CountNode(const TARNNodeAttr& record) {
  // A thing placed along several paths is written once per path with one
  // global identifier: the first copy counts as a distinct thing.
  auto distinct = [this, &record](int kind, int64_t& count) {
    if (record.UniqueID.IsEmpty() || _distinctSeen[kind].insert(record.UniqueID.str()).second) ++count;
  };
  if (record.Tag.Compare("Product")) {
    const bool part = record.Format.Compare("MORPart");
    ++(part ? _counts.parts : _counts.products);
    if (part)
      distinct(0, _distinct.parts);
    else
      distinct(1, _distinct.products);
  } else if (record.Tag.Compare("ProductInst")) {
    ++_counts.instances;
  } else if (record.Tag.Compare("Drawing")) {
    ++_counts.drawings;
    distinct(2, _distinct.drawings);
  } else if (record.Tag.Compare("ManufacturingContext")) {
    ++_counts.processes;
    distinct(3, _distinct.processes);
  } else if (record.Tag.Compare("DefinitionForCADDoc") || record.Tag.Compare("ClassificationForCADDoc") ||
             record.Tag.Compare("Document"))
    ++_counts.documents;
}
