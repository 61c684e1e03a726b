// The product-structure model and the linked-document finder.
//
// A reference is the definition of a product, part, drawing or process held in
// a design document; an instance places a reference inside a product. Model
// objects are kept alive by the lists that hold them (MOROmxList,
// MORListOfMORIPrdASMInstance); the pointer that an instance gives for its
// reference is lent and valid while the instance is.
//
// Every query returns a result code; a negative code means the query failed
// and its out-argument is unchanged.
#ifndef TARNXML_PLATFORM_DESIGN_MORPRODUCTSTRUCTURE_H
#define TARNXML_PLATFORM_DESIGN_MORPRODUCTSTRUCTURE_H

#include "platform/objects/MORObjectModeler.h"
#include "platform/system/MORSystem.h"
#include "tarnxml/MORTypes.h"

class MORIPrdASMReference;
class MORIPrdASMInstance;
typedef MORObjectList<MORIPrdASMReference> MOROmxList;
typedef MORObjectList<MORIPrdASMInstance> MORListOfMORIPrdASMInstance;

class MORIPrdASMReference : public MORIUnknown {
 public:
  // Full (lexically normalised) path of the design file that holds the reference.
  virtual HRESULT GetDocumentPath(MORUnicodeString& path) = 0;
  virtual HRESULT GetUuid(MORUuid& uuid) = 0;
  // The direct children, in stored order (appended to `instances`).
  virtual HRESULT ListInstances(MORListOfMORIPrdASMInstance& instances) = 0;
  // isRoot becomes non-zero when this is the root reference of its own document.
  virtual HRESULT IsDocumentRoot(int& isRoot) = 0;
  virtual HRESULT GetNameText(MORUnicodeString& name) = 0;
  virtual HRESULT GetDescriptionText(MORUnicodeString& description) = 0;
  // The modification time of the document (seconds since the epoch) as the
  // build found it when it read the document, so that the time describes the
  // content the build used; S_FALSE from a reference that does not know it.
  virtual HRESULT GetDocumentModificationTime(int64_t& seconds) {
    seconds = 0;
    return S_FALSE;
  }
  // Whether the reference's UUID is written in its document (given is 1) or
  // derived from the document's file name (given is 0). S_FALSE when the
  // model does not know.
  virtual HRESULT IsUuidGiven(int& given) {
    given = 0;
    return S_FALSE;
  }
};
extern const MORIID IID_MORIPrdASMReference;

class MORIPrdASMInstance : public MORIUnknown {
 public:
  virtual HRESULT GetUuid(MORUuid& uuid) = 0;
  virtual HRESULT GetNameText(MORUnicodeString& name) = 0;
  virtual HRESULT GetDescriptionText(MORUnicodeString& description) = 0;
  // The reference this instance places: S_OK with a lent pointer, or S_OK with
  // null when it cannot be resolved (the target document does not exist).
  virtual HRESULT GetReferenceInstanceOf(MORIPrdASMReference*& reference) = 0;
  // Where the instance is written, for messages: the line of its element in
  // the document that holds it, from 1. S_FALSE with 0 when the model does not
  // know (a model made in memory); messages then name the document alone.
  virtual HRESULT GetSourceLine(int& line) {
    line = 0;
    return S_FALSE;
  }
};
extern const MORIID IID_MORIPrdASMInstance;

// The linked-document finder, the component of type "PELD_DocDocLinks_Finder".
class MORIDocDocLinksFinder : public MORIUnknown {
 public:
  // Queues one design document.
  virtual HRESULT AddDocument(const MORUnicodeString& path) = 0;
  // Opens the queued documents (and, transitively, the documents their
  // instances place) and appends, for each queued document in order, its root
  // reference and then its components. A document that cannot be opened, or a
  // structure that reaches itself, fails the collect with a message naming the
  // file (and line) or the cycle, and leaves `references` as it was. A
  // document queued more than once (under any spelling of its path) is
  // returned once, at its first place in the queue.
  virtual HRESULT CollectReferences(MOROmxList& references) = 0;
};
extern const MORIID IID_MORIDocDocLinksFinder;
typedef MORHandle<MORIDocDocLinksFinder> MORIDocDocLinksFinder_var;

#define MOR_FINDER_TYPE_NAME "PELD_DocDocLinks_Finder"

#endif
