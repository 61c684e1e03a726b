// MORConverterTARNBuilderTestAccess: the tests' way into the builder's private
// operations and members. Every private member function has a static
// forwarder taking the builder first; every member has an accessor returning
// a reference, so that a test can set up a state (a counter, a remembered
// UUID, a null handle) before calling one operation.
#ifndef TARNXML_TESTS_SUPPORT_BUILDER_ACCESS_H
#define TARNXML_TESTS_SUPPORT_BUILDER_ACCESS_H

#include "builder/TARNNodeAttr.h"
#include "platform/design/MORProductStructure.h"
#include "platform/xml/MORXMLDOM.h"
#include "tarnxml/MORConverterTARNBuilder.h"

// Holds no state or logic of its own: each function passes its arguments to the builder and hands
// back the result, so checks and the order of calls stay with the test. As the targets are
// private, the builder has to befriend this class, and a changed signature there must be followed
// here.
class MORConverterTARNBuilderTestAccess {
 public:
  using B = MORConverterTARNBuilder;

  // The deepest product structure the node walk accepts.
  static constexpr int kMaxStructureDepth = B::kMaxStructureDepth;

  // Discovery, extraction, filtering.
  static HRESULT GetFiles(B& b, MORListValMORUnicodeString& nativeFiles, MORListValMORUnicodeString& otherFiles) {
    // Both lists are passed by reference and filled by the builder, so one call gives the test the
    // two groups to check separately.
    return b._GetFiles(nativeFiles, otherFiles);
  }
  static HRESULT ExtractProductStructure(B& b, MORListValMORUnicodeString& nativeFiles, MOROmxList& references) {
    // Works on a list of files the test supplies, so extraction can be tried without running the
    // discovery above first.
    return b._ExtractProductStructure(nativeFiles, references);
  }
  static HRESULT FilterReferenceList(B& b, MOROmxList& references) { return b._FilterReferenceList(references); }
  static void GetPointedRootRef(B& b, MORIPrdASMReference* reference, MOROmxList& pointed) {
    // Returns no status, so a test can judge the outcome only by what is in the pointed list
    // afterwards.
    b._GetPointedRootRef(reference, pointed);
  }
  // Takes no builder because the target is static, which lets a test describe a reference without
  // setting one up.
  static MORUnicodeString DescribeReference(MORIPrdASMReference* reference) { return B::_DescribeReference(reference); }

  // Skeleton.
  static HRESULT InitDOM(B& b) { return b._InitDOM(); }
  // Has no result either: its effect has to be looked for in the builder's state or document.
  static void SetGlobalParam(B& b) { b._SetGlobalParam(); }

  // Emitters.
  static int32_t AddXMLAttr_TXT(B& b, MORIDOMElement_var& parent, const MORUnicodeString& itemName,
                                const MORUnicodeString& attrName, MORUnicodeString value) {
    // The value is taken by copy and then moved on, so the caller's own string stays unchanged
    // while the builder receives one it may alter.
    return b._AddXMLAttr_TXT(parent, itemName, attrName, std::move(value));
  }
  static int32_t AddXMLSubAttr_TXT(B& b, MORIDOMElement_var& parent, const MORUnicodeString& itemName,
                                   MORUnicodeString value) {
    return b._AddXMLSubAttr_TXT(parent, itemName, std::move(value));
  }
  static HRESULT NewPSNode(B& b, const TARNNodeAttr& record, MORIDOMElement_var& element) {
    // The new element comes back through the last argument, and the HRESULT tells whether it may
    // be used.
    return b._NewPSNode(record, element);
  }
  static HRESULT NewFileNode(B& b, const TARNNodeAttr& record, MORIDOMElement_var& element) {
    return b._NewFileNode(record, element);
  }
  static void setProductNodeParam(B& b, MORIDOMElement_var& element, const TARNNodeAttr& record) {
    b._setProductNodeParam(element, record);
  }

  // Identifiers.
  static MORUnicodeString GetUniqueId(B& b, const MORUnicodeString& seed, const MORUnicodeString& tail) {
    return b._GetUniqueId(seed, tail);
  }
  static MORUnicodeString DrawNodeId(B& b) { return b._DrawNodeId(); }
  static MORUnicodeString DrawFileRef(B& b) { return b._DrawFileRef(); }
  // Takes the builder as const, unlike the two draws above, so a test can compare the text peeked
  // at with the one the next draw returns.
  static MORUnicodeString PeekNextNodeId(const B& b) { return b._PeekNextNodeId(); }

  // Nodes.
  static HRESULT AddReferenceToXML(B& b, MORIPrdASMReference* reference) { return b._AddReferenceToXML(reference); }
  static HRESULT GetReferenceAttributes(B& b, MORIPrdASMReference* reference, TARNNodeAttr& record) {
    // The record is an output here but a const input of the calls that take a parent or reference
    // record, so a test can either chain the calls or fill a record by hand.
    return b._GetReferenceAttributes(reference, record);
  }
  static HRESULT GetRepReferenceAttributes(B& b, const TARNNodeAttr& referenceRecord, TARNNodeAttr& repRecord) {
    return b._GetRepReferenceAttributes(referenceRecord, repRecord);
  }
  static HRESULT AddInstanceToXML(B& b, MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord) {
    // The parent's record is passed in, so an instance can be added without first adding its
    // parent through the builder.
    return b._AddInstanceToXML(instance, parentRecord);
  }
  static HRESULT GetInstanceAttributes(B& b, MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord,
                                       TARNNodeAttr& record) {
    return b._GetInstanceAttributes(instance, parentRecord, record);
  }
  static HRESULT AddNonVemraFileToXML(B& b, const MORUnicodeString& path) { return b._AddNonVemraFileToXML(path); }
  static MORUnicodeString RemoveExtension(B& b, MORUnicodeString fileName) {
    return b._RemoveExtension(std::move(fileName));
  }

  // Members.
  static MORUnicodeString& folderPath(B& b) { return b._folderPath; }
  // This and the accessors around it return the live member, not a copy: an assignment takes
  // effect in the builder at once, and the reference must not be used after the builder is gone.
  static MORUnicodeString& outputPath(B& b) { return b._outputPath; }
  static tarnGen_Param& param(B& b) { return b._param; }
  static MORUnicodeString& currentRootContUuid(B& b) { return b._currentRootContUuid; }
  static MORListValMORUnicodeString& writerOptionNames(B& b) { return b._writerOptionNames; }
  // Names and values sit in two separate lists, so a change made through one accessor leaves the
  // other list as it was.
  static MORListValMORUnicodeString& writerOptionValues(B& b) { return b._writerOptionValues; }
  static MORIXMLDOMDocumentBuilder_var& domBuilder(B& b) { return b._domBuilder; }
  // Gives the handle itself and not the object behind it, so a test can replace or empty what the
  // builder holds.
  static MORIDOMDocument_var& domDocument(B& b) { return b._domDocument; }
  static MORIDOMElement_var& rootElement(B& b) { return b._rootElement; }
  static MORIDOMElement_var& productStructureElement(B& b) { return b._productStructureElement; }
  static MORIDOMElement_var& multiStructureElement(B& b) { return b._multiStructureElement; }
  // Being writable, the counter can be put close to the int32_t limit of 2147483647 without
  // drawing that many identifiers.
  static int32_t& nodeCounter(B& b) { return b._nodeCounter; }
  static int32_t& fileCounter(B& b) { return b._fileCounter; }
  static bool& built(B& b) { return b._built; }
  // Can be read after an operation or set before one, like the other flag.
  static bool& attributeLost(B& b) { return b._attributeLost; }
};

#endif
