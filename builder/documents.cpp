// Non-native document nodes: every other kept file of the folder becomes a
// plain document node, whose kind follows from its extension, and a "File"
// node that describes the file. The file's content is never opened.
#include <string>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNNodeAttr.h"
#include "platform/diag/messages.h"
#include "platform/system/MORSystem.h"

namespace {

bool IsDefinitionFormat(const MORUnicodeString& format) {
  for (const char* kind : {"xls", "xlsm", "xlsx", "txt", "MORMaterial"})
    if (format.Compare(kind)) return true;
  return false;
}

}  // namespace

// The name without its extension: cut before the last dot; a name without a
// dot stays whole. Agrees with GetFileExtension, which takes the text after
// the last dot.
MORUnicodeString TARNBuilderImpl::_RemoveExtension(MORUnicodeString fileName) {
  MORUnicodeString result;
  const int dot = fileName.SearchSubString(".", 0, 1);
  // Not found gives -1, which SubString reads as "to the end".
  result = fileName.SubString(0, dot);
  return result;
}

HRESULT TARNBuilderImpl::_AddNonVemraFileToXML(const MORUnicodeString& path) {
  if (!_multiStructureElement || !_productStructureElement) {
    tarnxml::ReportError(tarnxml::ToSystemPath(path), 0,
                         "the document has no \"ProductStructure\" or \"MultiStructure\" element");
    return E_FAIL;
  }
  TARNNodeAttr record;
  if (FAILED(MORSplitPath(path, nullptr, record.FileName))) {
    tarnxml::ReportError(tarnxml::ToSystemPath(path), 0, "cannot take the file name of the path");
    return E_FAIL;
  }
  MORWoldImportFileDocumentServices::GetFileExtension(path, record.Format);
  record.FileRef = _DrawFileRef();

  bool document = false;
  if (IsDefinitionFormat(record.Format)) {
    record.Tag = "DefinitionForCADDoc";
  } else if (record.Format.Compare("catalog")) {
    record.Tag = "ClassificationForCADDoc";
  } else {
    record.Tag = "Document";
    document = true;
  }
  record.NodeId = _DrawNodeId();
  record.Name = _RemoveExtension(record.FileName);
  record.ID = record.Name;

  // Each document node gets a UUID of its own.
  const MORUuid uuid;
  if (uuid.IsNil()) {
    tarnxml::ReportError(tarnxml::ToSystemPath(path), 0, "cannot make a UUID for the document node");
    return E_FAIL;
  }
  record.UniqueID = _GetUniqueId(_IdentifierSeed(uuid), _IdentifierTail(record.FileName, "rep"));

  _currentRootContUuid = MORUnicodeString();
  _SetRevisionFamily(record);
  record.SecurityLevel = "0";
  record.Lifecycle = "HOXA_SMB_Definition";
  record.RevisionIndex = "1";

  // The "File" node first, then the document node that points to it, also
  // when the "File" node failed; either one that cannot be built or added
  // fails the call.
  const HRESULT filed = _AddFileNodeToXML(record, record.FileName);
  const HRESULT placed =
      _AppendPSNode(record, document ? _multiStructureElement : _productStructureElement, true, record.FileName);
  return FAILED(filed) ? filed : placed;
}
