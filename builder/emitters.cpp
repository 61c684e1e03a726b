// The element emitters: turn a node record into the elements of a
// product-structure node or of a "File" node, and set the product-node
// attributes that depend on the build parameters. The callers append the
// elements they get to their containers.
#include <cstring>
#include <string>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNNodeAttr.h"
#include "builder/update_modes.h"
#include "platform/diag/messages.h"
#include "platform/diag/progress.h"
#include "platform/xml/MORXMLDOM.h"

namespace {

// Appended to identifier values so that the import tells them from texts it
// has to make unique itself.
const char kIdSuffix[] = "_BRV_KSQ_UUID";

}  // namespace

// Identifier items carry the suffix in the document; the record keeps the
// bare value. "ID" carries it only when the parameters ask for it.
// Whole-text comparison with a literal, length first (this runs for every item).
template <size_t N>
static bool Is(const std::string& name, const char (&literal)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

static void ApplyIdSuffix(const MORUnicodeString& itemName, unsigned char suffixIdValues, MORUnicodeString& value) {
  const std::string& name = itemName.str();
  if (suffixIdValues != 0 && Is(name, "ID")) {
    value.Append(kIdSuffix);
  } else if (Is(name, "UniqueID") || Is(name, "RevisionFamily")) {
    value.Append(kIdSuffix);
  }
}

// The copy of an identifier value that an item operation takes, made with
// room for the suffix it appends, in the builder's own text: the operation
// hands the text back when it is done (_KeepItemCopy), so that no text is
// allocated for it node after node.
MORUnicodeString TARNBuilderImpl::_ItemCopy(const MORUnicodeString& value) {
  MORUnicodeString copy(std::move(_itemCopy));
  copy.str().reserve(value.str().size() + sizeof kIdSuffix - 1);
  copy.str().assign(value.str());
  return copy;
}

void TARNBuilderImpl::_KeepItemCopy(MORUnicodeString& value) {
  if (value.str().capacity() > _itemCopy.str().capacity()) _itemCopy = std::move(value);
}

int32_t TARNBuilderImpl::_AddXMLAttr_TXT(MORIDOMElement_var& parent, const MORUnicodeString& itemName,
                                         const MORUnicodeString& attrName, MORUnicodeString value) {
  ApplyIdSuffix(itemName, _param.suffixIdValues, value);
  int32_t written;
  if (!_domDocument || !parent || itemName.IsEmpty() || attrName.IsEmpty() || value.IsEmpty())
    written = value.IsEmpty() ? 1 : 0;
  else  // One call of the service: the item needs no handle of its own.
    written = SUCCEEDED(parent->appendAttributeElement(itemName, attrName, value)) ? 1 : 0;
  _KeepItemCopy(value);
  return written;
}

namespace {

// The item names, made once: every node has a dozen items.
const MORUnicodeString kName("Name");
const MORUnicodeString kDescription("Description");
const MORUnicodeString kMaturity("Maturity");
const MORUnicodeString kLifecycle("Lifecycle");
const MORUnicodeString kRevisionIndex("RevisionIndex");
const MORUnicodeString kRevisionName("RevisionName");
const MORUnicodeString kTimeModified("TimeModified");
const MORUnicodeString kSecurityLevel("SecurityLevel");
const MORUnicodeString kOwned("Owned");
const MORUnicodeString kInstancing("Instancing");
const MORUnicodeString kFileRef("FileRef");
const MORUnicodeString kLocation("Location");
const MORUnicodeString kFormat("Format");

// An item <itemName>value</itemName> appended to `parent`, its value taken
// as it is (no identifier suffix): 1 when it was added.
int32_t AddTextItem(MORIDOMDocument* document, MORIDOMElement_var& parent, const MORUnicodeString& itemName,
                    const MORUnicodeString& value) {
  if (!document || !parent || itemName.IsEmpty()) return 0;
  // One call of the service: the item needs no handles of its own.
  return SUCCEEDED(parent->appendTextElement(itemName, value)) ? 1 : 0;
}

}  // namespace

int32_t TARNBuilderImpl::_AddXMLSubAttr_TXT(MORIDOMElement_var& parent, const MORUnicodeString& itemName,
                                            MORUnicodeString value) {
  ApplyIdSuffix(itemName, _param.suffixIdValues, value);
  const int32_t written = AddTextItem(_domDocument, parent, itemName, value);
  _KeepItemCopy(value);
  return written;
}

HRESULT TARNBuilderImpl::_NewPSNode(const TARNNodeAttr& record, MORIDOMElement_var& element) {
  if (!tarnxml::ProgressStep()) return E_FAIL;
  if (!_domDocument) return E_FAIL;
  if (FAILED(_domDocument->createElement(record.Tag, element)) || !element) return E_FAIL;
  if (FAILED(element->setAttribute("id", record.NodeId))) return E_FAIL;

  // Every item is attempted, also after one failed.
  int32_t ok = 1;
  ok &= _AddXMLAttr_TXT(element, "UniqueID", "External", _ItemCopy(record.UniqueID));
  ok &= _AddXMLSubAttr_TXT(element, "ID", _param.suffixIdValues != 0 ? _ItemCopy(record.ID) : record.ID);
  // The items without an identifier suffix take the record's values in place.
  MORIDOMDocument* document = _domDocument;
  ok &= AddTextItem(document, element, kName, record.Name);
  ok &= AddTextItem(document, element, kDescription, record.Description);
  ok &= AddTextItem(document, element, kMaturity, record.Maturity);
  ok &= AddTextItem(document, element, kLifecycle, record.Lifecycle);
  ok &= AddTextItem(document, element, kRevisionIndex, record.RevisionIndex);
  ok &= _AddXMLSubAttr_TXT(element, "RevisionFamily", _ItemCopy(record.RevisionFamily));
  ok &= AddTextItem(document, element, kRevisionName, record.RevisionName);
  if (!record.TimeModified.IsEmpty() && _param.writeTimeModified != 0)
    ok &= AddTextItem(document, element, kTimeModified, record.TimeModified);
  // The schema wants the security level before the links to other nodes.
  ok &= AddTextItem(document, element, kSecurityLevel, record.SecurityLevel);
  if (!record.Owned.IsEmpty()) ok &= AddTextItem(document, element, kOwned, record.Owned);
  if (!record.Instancing.IsEmpty()) ok &= AddTextItem(document, element, kInstancing, record.Instancing);
  if (!record.FileRef.IsEmpty()) ok &= AddTextItem(document, element, kFileRef, record.FileRef);
  return ok == 1 ? S_OK : E_FAIL;
}

HRESULT TARNBuilderImpl::_NewFileNode(const TARNNodeAttr& record, MORIDOMElement_var& element) {
  if (!_domDocument) return E_FAIL;
  if (FAILED(_domDocument->createElement("File", element)) || !element) return E_FAIL;
  if (FAILED(element->setAttribute("id", record.FileRef))) return E_FAIL;

  // The import finds the file by its bare name in the build folder, so the
  // location is the name too.
  int32_t ok = 1;
  ok &= AddTextItem(_domDocument, element, kName, record.FileName);
  ok &= AddTextItem(_domDocument, element, kLocation, record.FileName);
  ok &= AddTextItem(_domDocument, element, kFormat, record.Format);
  return ok == 1 ? S_OK : E_FAIL;
}

void TARNBuilderImpl::_setProductNodeParam(MORIDOMElement_var& element, const TARNNodeAttr& record) {
  if (!element) return;

  // The operation reports nothing to its caller; an attribute that cannot be
  // set is remembered so that the build does not write a document without it.
  // The names are made once: a text longer than a few letters would be
  // allocated for every node.
  static const MORUnicodeString kComponentName("VemraV5ComponentName");
  static const MORUnicodeString kReconciliationMode("ReconciliationMode");
  static const MORUnicodeString kObjectMode("updateObjectMode");
  static const MORUnicodeString kChildMode("updateChildMode");
  auto set = [&](const MORUnicodeString& name, const MORUnicodeString& value) {
    if (FAILED(element->setAttribute(name, value))) {
      tarnxml::ReportError("cannot set attribute " + name.str() + " on node " + record.NodeId.str());
      _attributeLost = true;
    }
  };

  if (_param.structureMode == 1) {
    set(kComponentName, record.Name);
    if (record.Tag.Compare("Product") && record.Format.Compare("MORProduct") && !record.FileRef.IsEmpty())
      set(kReconciliationMode, "tarnMaster");
  }
  if (record.Tag.Compare("Product") && record.Format.Compare("MORProduct")) {
    if (const char* mode = tarnxml::ObjectModeText(_param.updateObjectMode)) set(kObjectMode, mode);
    if (const char* mode = tarnxml::ChildModeText(_param.updateChildMode)) set(kChildMode, mode);
  }
}
