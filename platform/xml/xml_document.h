// The document and node objects of the XML document service, the objects
// behind the host's handles (xml_document.cpp), as the document builder
// reaches them: a new document, and where an element of this service stands
// for a write of the tree below it.
#ifndef TARNXML_PLATFORM_XML_XML_DOCUMENT_H
#define TARNXML_PLATFORM_XML_XML_DOCUMENT_H

#include <cstdint>

#include "platform/objects/MORObjectModeler.h"
#include "platform/xml/MORXMLDOM.h"
#include "platform/xml/document_stream.h"
#include "platform/xml/node_store.h"
#include "tarnxml/MORTypes.h"

namespace tarnxml::dom {

// IID_MORIUnknown, answered by every object of this service.
HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out);

// A new, empty document of this service. Throws std::bad_alloc.
MORIDOMDocument* NewXmlDocument();

// Where an element of this service stands: its document's store, its node
// number, and the document's write while it is made (null when none began).
struct ElementPlace {
  const NodeStore* store = nullptr;
  uint32_t index = 0;
  DocumentStream* stream = nullptr;
};
// False for null or an element of another implementation.
bool PlaceOf(MORIDOMElement* element, ElementPlace& place);

// The write of `root`'s document while it is made (beginWrite, beginDiscard
// with `names` null), and its completion. E_INVALIDARG for an element that
// is not of this service (and, for the completion, without a write begun).
HRESULT BeginDocumentWrite(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                           const MORListValMORUnicodeString* values);
HRESULT CompleteDocumentWrite(MORIDOMElement* root);

}  // namespace tarnxml::dom

#endif
