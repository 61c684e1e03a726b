// The document skeleton: the XML document service, the root element with its
// namespace and schema attributes, the two containers every node goes into,
// the global update modes, and the options of the final write.
#include <string>

#include "builder/TARNBuilderImpl.h"
#include "builder/update_modes.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/xml/MORXMLDOM.h"

namespace {

const char kInitDOM[] = "MORConverterTARNBuilder::_InitDOM";

// The exchange document's namespace; the schema (TARNXML.xsd) is written
// against this same text.
const char kNamespace[] = "http://www.tarnxml.org/xsd/TARNXML";
const char kSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace

HRESULT TARNBuilderImpl::_InitDOM() {
  WOLD_ENTREE(10, kInitDOM);
  HRESULT result = E_FAIL;

  do {
    if (FAILED(CreateMORIXMLDOMDocumentBuilder(_domBuilder, CLSID_XML4C5_DOM)) || !_domBuilder) break;

    _writerOptionNames.Append("MOREncoding");
    _writerOptionValues.Append("UTF-8");
    _writerOptionNames.Append("MORIndentation");
    _writerOptionValues.Append("2");

    if (FAILED(_domBuilder->createDocument(_domDocument)) || !_domDocument) break;

    // The root is never appended to the document: the writer takes it as
    // the document element.
    if (FAILED(_domDocument->createElement("TARNXML", _rootElement)) || !_rootElement) break;
    if (FAILED(_rootElement->setAttribute("xsi:schemaLocation",
                                          MORUnicodeString(kNamespace) + MORUnicodeString(" TARNXML.xsd"))))
      break;
    if (FAILED(_rootElement->setAttribute("xmlns:xsi", kSchemaInstance))) break;
    if (FAILED(_rootElement->setAttribute("schemaVersion", "2"))) break;
    if (FAILED(_rootElement->setAttribute("xmlns", kNamespace))) break;

    if (FAILED(_domDocument->createElement("ProductStructure", _productStructureElement)) || !_productStructureElement)
      break;
    _SetGlobalParam();
    if (FAILED(_rootElement->appendChild(_productStructureElement))) break;

    if (FAILED(_domDocument->createElement("MultiStructure", _multiStructureElement)) || !_multiStructureElement) break;
    if (FAILED(_rootElement->appendChild(_multiStructureElement))) break;

    result = S_OK;
  } while (false);

  WOLD_SORTIE_HRESULT(10, kInitDOM, result);
  return result;
}

void TARNBuilderImpl::_SetGlobalParam() {
  if (!_productStructureElement) return;
  // Nothing is reported to the caller; a mode that cannot be set is
  // remembered, so that the build fails instead of writing a document in
  // which the import would silently apply its default mode.
  auto set = [&](const char* name, const char* value) {
    if (!value) return;
    if (FAILED(_productStructureElement->setAttribute(name, value))) {
      tarnxml::ReportError(std::string("cannot set the global mode ") + name + " on ProductStructure");
      _attributeLost = true;
    }
  };
  set("updateChildMode", tarnxml::ChildModeText(_param.updateChildMode));
  set("updateParameterRelationMode", tarnxml::ChildModeText(_param.updateParameterRelationMode));
  set("updateDocumentRelationMode", tarnxml::DocumentRelationModeText(_param.updateDocumentRelationMode));
}
