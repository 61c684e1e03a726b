// Representation nodes: a part document is described by its reference node,
// the "Rep3DAggr" node right after it and the part document's "File" node.
// The representation's global identifier is seeded with the UUID of the part's
// root reference, handed over in _currentRootContUuid.
#include <string>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNNodeAttr.h"
#include "platform/diag/messages.h"

HRESULT TARNBuilderImpl::_GetRepReferenceAttributes(const TARNNodeAttr& referenceRecord, TARNNodeAttr& repRecord) {
  // Everything of the reference's record but its identifiers, which the
  // representation gets of its own (copied too when it gets none).
  repRecord.Tag = referenceRecord.Tag;
  repRecord.NodeId = referenceRecord.NodeId;
  repRecord.ID = referenceRecord.ID;
  repRecord.Name = referenceRecord.Name;
  repRecord.Description = referenceRecord.Description;
  repRecord.Maturity = referenceRecord.Maturity;
  repRecord.Lifecycle = referenceRecord.Lifecycle;
  repRecord.RevisionIndex = referenceRecord.RevisionIndex;
  repRecord.RevisionName = referenceRecord.RevisionName;
  repRecord.TimeModified = referenceRecord.TimeModified;
  repRecord.Owned = referenceRecord.Owned;
  repRecord.Instancing = referenceRecord.Instancing;
  repRecord.SecurityLevel = referenceRecord.SecurityLevel;
  repRecord.FileRef = referenceRecord.FileRef;
  repRecord.FileName = referenceRecord.FileName;
  repRecord.Format = referenceRecord.Format;
  repRecord.FileRef = _DrawFileRef();
  repRecord.Tag = "Rep3DAggr";
  repRecord.NodeId = _DrawNodeId();
  // Only a part that is the root reference of its own document leaves its
  // UUID here. Any other part reference cannot get a representation.
  if (_currentRootContUuid.IsEmpty()) {
    repRecord.UniqueID = referenceRecord.UniqueID;
    repRecord.RevisionFamily = referenceRecord.RevisionFamily;
    tarnxml::ReportError(referenceRecord.FileName.str(), 0,
                         "part \"" + referenceRecord.Name.str() +
                             "\" is not the root reference of its document and cannot get a representation");
    return E_FAIL;
  }
  repRecord.UniqueID = _GetUniqueId(_currentRootContUuid, _IdentifierTail(referenceRecord.FileName, "rep"));
  // Not noted in the identity ledger: the representation's identifier is
  // made from the same UUID and file name as its part's, so the two clash
  // together, and the part's clash is told.
  _currentRootContUuid = MORUnicodeString();
  _SetRevisionFamily(repRecord);
  repRecord.SecurityLevel = "0";
  repRecord.Owned = referenceRecord.NodeId;
  return S_OK;
}

// The representation node under "ProductStructure", then the part's "File"
// node under the root element. Either one that cannot be built fails the
// part's reference.
__attribute__((noinline)) HRESULT TARNBuilderImpl::_AddRepresentationToXML(const TARNNodeAttr& referenceRecord) {
  TARNNodeAttr repRecord;
  if (FAILED(_GetRepReferenceAttributes(referenceRecord, repRecord))) return E_FAIL;
  HRESULT result = _AppendPSNode(repRecord, _productStructureElement, false, repRecord.FileName);
  if (FAILED(result)) return result;
  return _AddFileNodeToXML(repRecord, repRecord.FileName);
}
