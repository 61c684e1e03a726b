// Instance nodes: one "ProductInst" node per placement of a child inside a
// product, followed at once by the nodes of the child's reference. "Owned"
// names the product's node, "Instancing" the node the child's reference is
// about to get: the next node number, since nothing else draws one before the
// child's reference node.
#include <string>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNNodeAttr.h"
#include "builder/TARNWalkPath.h"
#include "platform/design/MORProductStructure.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/system/MORSystem.h"
#include "platform/xml/MORXMLDOM.h"

namespace {

const char kAddInstanceTrace[] = "MORConverterTARNBuilder::_AddInstanceToXML";

void ReportInstanceQueryFailure(const TARNNodeAttr& parentRecord, const char* what) {
  tarnxml::ReportError(parentRecord.FileName.str(), 0,
                       std::string("cannot read ") + what + " of an instance of \"" + parentRecord.Name.str() + "\"");
}

}  // namespace

HRESULT TARNBuilderImpl::_GetInstanceAttributes(MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord,
                                                TARNNodeAttr& record) {
  if (!instance) return E_FAIL;
  record.Tag = "ProductInst";
  record.NodeId = _DrawNodeId();
  if (FAILED(instance->GetNameText(record.Name)) || FAILED(instance->GetNameText(record.ID))) {
    ReportInstanceQueryFailure(parentRecord, "the name");
    return E_FAIL;
  }
  MORUuid uuid = MORUuid::Nil();
  if (FAILED(instance->GetUuid(uuid))) {
    ReportInstanceQueryFailure(parentRecord, "the UUID");
    return E_FAIL;
  }
  record.UniqueID = _GetUniqueId(_IdentifierSeed(uuid), _IdentifierTail(record.Name, "inst"));
  if (MORIPrdASMReference* holder = _walk->Innermost()) _NoteIdentity(record.UniqueID, 2, holder, instance);
  if (FAILED(instance->GetDescriptionText(record.Description))) {
    ReportInstanceQueryFailure(parentRecord, "the description");
    return E_FAIL;
  }
  record.RevisionIndex = "1";
  _SetRevisionFamily(record);
  record.RevisionName = "---";
  record.SecurityLevel = "0";
  record.TimeModified = parentRecord.TimeModified;
  record.Owned = parentRecord.NodeId;
  record.Instancing = _PeekNextNodeId();
  return S_OK;
}

// Everything of one instance but the visit of its reference: S_FALSE for an
// instance without a reference (no node, no number), S_OK with the instance
// node appended and `childReference` set, or a failure.
__attribute__((noinline)) HRESULT TARNBuilderImpl::_AddInstanceNode(MORIPrdASMInstance* instance,
                                                                    const TARNNodeAttr& parentRecord,
                                                                    MORIPrdASMReference*& childReference) {
  childReference = nullptr;
  if (!instance) return E_FAIL;
  MORIPrdASMReference* reference = nullptr;
  if (FAILED(instance->GetReferenceInstanceOf(reference))) {
    ReportInstanceQueryFailure(parentRecord, "the reference");
    return E_FAIL;
  }
  if (!reference) return S_FALSE;

  TARNNodeAttr record;
  if (FAILED(_GetInstanceAttributes(instance, parentRecord, record))) return E_FAIL;
  if (FAILED(_AppendPSNode(record, _productStructureElement, true, parentRecord.FileName))) return E_FAIL;
  childReference = reference;
  return S_OK;
}

HRESULT TARNBuilderImpl::_AddInstanceToXML(MORIPrdASMInstance* instance, const TARNNodeAttr& parentRecord) {
  WOLD_ENTREE(10, kAddInstanceTrace);
  MORIPrdASMReference* childReference = nullptr;
  HRESULT result = _AddInstanceNode(instance, parentRecord, childReference);
  if (result == S_OK) {
    // The walk's path remembers which instance leads to the child, so that
    // a cycle's message can name it.
    _walk->Through(instance);
    result = _AddReferenceToXML(childReference);
    _walk->Back();
  }
  WOLD_SORTIE_HRESULT(10, kAddInstanceTrace, result);
  return result;
}
