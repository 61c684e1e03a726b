// PLACEHOLDER, NOT AN IMPLEMENTATION: the node builders (references,
// representations, instances, documents) are being written on their own
// branch, which deletes this file when it lands. Until then every node
// operation fails, so that no build can pass for a complete one.
#include "builder/TARNNodeAttr.h"
#include "tarnxml/MORConverterTARNBuilder.h"

HRESULT MORConverterTARNBuilder::_AddReferenceToXML(MORIPrdASMReference*) { return E_FAIL; }
HRESULT MORConverterTARNBuilder::_GetReferenceAttributes(MORIPrdASMReference*, TARNNodeAttr&) { return E_FAIL; }
HRESULT MORConverterTARNBuilder::_GetRepReferenceAttributes(const TARNNodeAttr&, TARNNodeAttr&) { return E_FAIL; }
HRESULT MORConverterTARNBuilder::_AddInstanceToXML(MORIPrdASMInstance*, const TARNNodeAttr&) { return E_FAIL; }
HRESULT MORConverterTARNBuilder::_GetInstanceAttributes(MORIPrdASMInstance*, const TARNNodeAttr&, TARNNodeAttr&) {
  return E_FAIL;
}
HRESULT MORConverterTARNBuilder::_AddNonVemraFileToXML(const MORUnicodeString&) { return E_FAIL; }
MORUnicodeString MORConverterTARNBuilder::_RemoveExtension(MORUnicodeString fileName) { return fileName; }
