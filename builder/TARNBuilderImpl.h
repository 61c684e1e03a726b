// TARNBuilderImpl: the builder's state and the steps of a build. The public
// MORConverterTARNBuilder holds one and forwards its calls to it; each step is
// defined in the builder source named for what it does. Everything here is
// open to the build steps and to the tests, which drive one step at a time.
#ifndef TARNXML_BUILDER_TARNBUILDERIMPL_H
#define TARNXML_BUILDER_TARNBUILDERIMPL_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "builder/TARNNodeAttr.h"
#include "platform/design/MORProductStructure.h"
#include "platform/system/MORSystem.h"
#include "platform/xml/MORXMLDOM.h"
#include "tarnxml/DocumentCounts.h"
#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Progress.h"
#include "tarnxml/tarnGen_Param.h"

class TARNIdentifierTexts;
class TARNIdentityLedger;
class TARNReferenceWalk;
class TARNWalkPath;

class TARNBuilderImpl {
 public:
  TARNBuilderImpl(const MORUnicodeString& folder, const tarnGen_Param& param);
  ~TARNBuilderImpl();

  TARNBuilderImpl(const TARNBuilderImpl&) = delete;
  TARNBuilderImpl& operator=(const TARNBuilderImpl&) = delete;

  // MORConverterTARNBuilder::Build.
  HRESULT Build();

  // Discovery: native design files and other kept files of the folder.
  HRESULT _GetFiles(MORListValMORUnicodeString& nativeFiles, MORListValMORUnicodeString& otherFiles);
  // Extraction and filtering of the product structure.
  HRESULT _ExtractProductStructure(MORListValMORUnicodeString& nativeFiles, MOROmxList& references);
  HRESULT _FilterReferenceList(MOROmxList& references);
  void _GetPointedRootRef(MORIPrdASMReference* reference, MOROmxList& pointed);
  // Skeleton.
  HRESULT _InitDOM();
  void _SetGlobalParam();
  // Emitters.
  int32_t _AddXMLAttr_TXT(MORIDOMElement_var& parent, const MORUnicodeString& itemName,
                          const MORUnicodeString& attrName, MORUnicodeString value);
  int32_t _AddXMLSubAttr_TXT(MORIDOMElement_var& parent, const MORUnicodeString& itemName, MORUnicodeString value);
  HRESULT _NewPSNode(const TARNNodeAttr& record, MORIDOMElement_var& element);
  HRESULT _NewFileNode(const TARNNodeAttr& record, MORIDOMElement_var& element);
  void _setProductNodeParam(MORIDOMElement_var& element, const TARNNodeAttr& record);
  // The copy of an identifier value an item operation takes, and its text
  // handed back afterwards (emitters.cpp).
  MORUnicodeString _ItemCopy(const MORUnicodeString& value);
  void _KeepItemCopy(MORUnicodeString& value);
  // Identifiers.
  MORUnicodeString _GetUniqueId(const MORUnicodeString& seed, const MORUnicodeString& tail);
  // The texts a node's identifiers are made from (TARNIdentifierTexts): the
  // seed from a UUID (its lower-case text), the tail from a name and a kind
  // word ("ref", "inst", "rep"). Each stays valid until the next call of its
  // kind.
  const MORUnicodeString& _IdentifierSeed(const MORUuid& uuid);
  const MORUnicodeString& _IdentifierTail(const MORUnicodeString& name, const char* kind);
  // RevisionFamily of a record whose UniqueID is set: "fam_" and the UniqueID.
  static void _SetRevisionFamily(TARNNodeAttr& record);
  // Nodes.
  HRESULT _AddReferenceToXML(MORIPrdASMReference* reference);
  HRESULT _GetReferenceAttributes(MORIPrdASMReference* reference, TARNNodeAttr& record);
  HRESULT _GetRepReferenceAttributes(const TARNNodeAttr& referenceRecord, TARNNodeAttr& repRecord);
  HRESULT _AddInstanceToXML(MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord);
  HRESULT _GetInstanceAttributes(MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord, TARNNodeAttr& record);
  HRESULT _AddNonVemraFileToXML(const MORUnicodeString& path);
  MORUnicodeString _RemoveExtension(MORUnicodeString fileName);
  // Steps of the node walk. The walk recurses once per level of the product
  // structure, so everything that does not have to live across the recursion
  // is done in these non-recursive steps and the recursive frames stay small.
  HRESULT _EnterWalk(MORIPrdASMReference* reference);
  HRESULT _AddReferenceNode(MORIPrdASMReference* reference, TARNNodeAttr& record, bool& built);
  HRESULT _AddReferenceFiles(const TARNNodeAttr& record, HRESULT result);
  HRESULT _AddRepresentationToXML(const TARNNodeAttr& referenceRecord);
  HRESULT _AddInstanceNode(MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord,
                           MORIPrdASMReference*& childReference);
  HRESULT _AppendPSNode(const TARNNodeAttr& record, MORIDOMElement_var& container, bool productParams,
                        const MORUnicodeString& where, bool* built = nullptr);
  HRESULT _AddFileNodeToXML(const TARNNodeAttr& record, const MORUnicodeString& where);
  void _CountNode(const TARNNodeAttr& record);
  void _WarnIfOutsideFolder(const MORUnicodeString& documentPath, const MORUnicodeString& fileName);

  // The deepest product structure the node walk accepts: a root reference is
  // level 1 and every instance adds a level. Far above any real assembly; a
  // deeper structure fails the build instead of exhausting the stack.
  static constexpr int kMaxStructureDepth = 2000;

  // Numbering for the node builders: draw the next node or file number and
  // give its identifier text ("ID_n", "File_n"). _PeekNextNodeId gives the
  // node identifier that the next draw will give, without drawing.
  MORUnicodeString _DrawNodeId();
  MORUnicodeString _DrawFileRef();
  MORUnicodeString _PeekNextNodeId() const;
  // A reference as a user recognises it in a message: its document path, and
  // its name when it is not the root reference of that document.
  static MORUnicodeString _DescribeReference(MORIPrdASMReference* reference);
  // The instance walk behind _GetPointedRootRef and the filter: appends to
  // `pointed` every document root reached below `start`, once per walk, and
  // fails with a message when the structure reaches itself or a query fails.
  HRESULT _CollectPointedRootRefs(MORIPrdASMReference* start, MOROmxList& pointed, TARNReferenceWalk& walk);

  // Identity clashes: each node's global identifier (and each reference's
  // UUID) is noted with the thing it stands for; one that stands for two
  // different things gets a warning naming both.
  // `what`: 0 the reference `holder`, 1 its representation, 2 `instance`
  // (held by `holder`).
  void _NoteIdentity(const MORUnicodeString& uniqueId, int what, MORIPrdASMReference* holder,
                     MORIPrdASMInstance* instance);
  void _NoteReference(const MORUnicodeString& uniqueId, const MORUnicodeString& uuidText,
                      MORIPrdASMReference* reference);
  // Check mode: the hint for a design document whose uuid is derived.
  void _HintDerivedUuid(MORIPrdASMReference* reference, const MORUnicodeString& documentPath);
  // Flat mode: counts the instance nodes structure mode would write below
  // `roots`; -1 when a query fails.
  int64_t _CountInstancesNotWritten(MOROmxList& roots);

  MORUnicodeString _folderPath;
  // The build folder as _WarnIfOutsideFolder compares it; empty until asked.
  std::string _comparableFolder;
  MORUnicodeString _outputPath;
  tarnGen_Param _param;
  MORUnicodeString _currentRootContUuid;
  MORUnicodeString _itemCopy;
  // What the identifier step keeps from node to node (identifiers.h).
  std::unique_ptr<TARNIdentifierTexts> _identifierTexts;
  MORListValMORUnicodeString _writerOptionNames;
  MORListValMORUnicodeString _writerOptionValues;
  MORIXMLDOMDocumentBuilder_var _domBuilder;
  MORIDOMDocument_var _domDocument;
  MORIDOMElement_var _rootElement;
  MORIDOMElement_var _productStructureElement;
  MORIDOMElement_var _multiStructureElement;
  int32_t _nodeCounter;
  int32_t _fileCounter;
  // Set once Build() has started: a builder builds once.
  bool _built = false;
  // Set when an attribute whose setting reports nothing to its caller (the
  // global update modes, the product-node parameters) could not be set, or a
  // global identifier could not be computed, so that the build fails instead
  // of writing a document without it.
  bool _attributeLost = false;
  // Where the node walk stands, across its recursion (TARNWalkPath.h).
  std::unique_ptr<TARNWalkPath> _walk;
  std::vector<tarnxml::Message> _messages;
  tarnxml::ProgressSink* _progressSink = nullptr;
  // Set by Stop(), from any thread; the build's progress points read it.
  std::atomic<bool> _stopRequested{false};
  bool _checkOnly = false;
  bool _strict = false;
  int64_t _instancesNotWritten = -1;
  // The nodes added to the document so far, by kind (emitters).
  tarnxml::DocumentCounts _counts;
  // The same, once per global identifier: the identifiers met so far, by
  // kind, and their counts.
  tarnxml::DistinctCounts _distinct;
  std::unordered_set<std::string> _distinctSeen[4];
  // The exclusion globs, and the names of the files they left out.
  std::vector<std::string> _exclusions;
  std::vector<std::string> _excluded;
  // The severity set for each kind of warning, by the kind's number; kinds
  // past its end are warnings.
  std::vector<tarnxml::WarningSeverity> _severities;
  tarnxml::WarningSeverity _SeverityOf(tarnxml::MessageKind kind) const {
    const size_t at = static_cast<size_t>(kind);
    return at < _severities.size() ? _severities[at] : tarnxml::WarningSeverity::kWarning;
  }
  // What each global identifier and UUID stands for (TARNIdentityLedger.cpp).
  std::unique_ptr<TARNIdentityLedger> _identities;
  // The access tests of the design documents' files answered while they were
  // read: made by the extraction, taken by the filter (extraction.cpp).
  std::unique_ptr<tarnxml::FileAccessAnswers> _accessAnswers;
};

#endif
