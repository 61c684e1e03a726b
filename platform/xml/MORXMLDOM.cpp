// The XML document service, made for documents that are built once, in
// order, and written once: the document, element and text objects behind the
// host's handles, and the document builder.
//
// The document and its nodes are in xml_document, the write of a document
// while it is made in document_stream, and the serialiser writes straight
// from the store into the file writer's pieces.
#include "platform/xml/MORXMLDOM.h"

#include <new>
#include <string>

#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/xml/serialiser.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_writer.h"

const MORCLSID CLSID_XML4C5_DOM = {"CLSID_XML4C5_DOM"};

namespace tarnxml::dom {
namespace {

class XmlBuilder final : public RefCounted<MORIXMLDOMDocumentBuilder> {
 public:
  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT createDocument(MORIDOMDocument_var& document) override {
    document = nullptr;
    return Guarded(Call::kXmlCreateDocument, [&] {
      document = MORIDOMDocument_var(NewXmlDocument());
      return S_OK;
    });
  }

  HRESULT write(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString& optionNames,
                const MORListValMORUnicodeString& optionValues) override {
    return Guarded(Call::kXmlWrite, [&] {
      ElementPlace place;
      if (!PlaceOf(root, place)) {
        ReportError("cannot write the XML document \"" + path.str() +
                    "\": " + (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      if (DocumentStream* stream = place.stream) {
        if (stream->root() == place.index && stream->writes() && stream->open()) {
          if (!(stream->path().str() == path.str())) {
            ReportError("cannot write the XML document \"" + path.str() + "\": it is being written to \"" +
                        stream->path().str() + "\"");
            return E_INVALIDARG;
          }
          return CompleteDocumentWrite(root);
        }
        if (stream->root() == place.index || stream->open()) {
          ReportError("cannot write the XML document \"" + path.str() +
                      "\": " + (stream->open() ? "it is being checked, not written" : "it was written already"));
          return E_FAIL;
        }
      }
      XmlWriteOptions options;
      HRESULT hr = ParseXmlWriteOptions(optionNames, optionValues, options);
      if (FAILED(hr)) return hr;
      const NodeStore& store = *place.store;
      const uint32_t top = place.index;
      return WriteXmlFile([&](XmlPieceSink& out) { Serialise(store, top, out, options.indent); }, path);
    });
  }

  HRESULT beginWrite(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString& optionNames,
                     const MORListValMORUnicodeString& optionValues) override {
    return Begin(root, path, &optionNames, &optionValues);
  }
  HRESULT beginDiscard(MORIDOMElement* root) override { return Begin(root, MORUnicodeString(), nullptr, nullptr); }

  void cancelWrite(MORIDOMElement* root) override {
    ElementPlace place;
    if (!PlaceOf(root, place)) return;
    try {
      if (place.stream && place.stream->root() == place.index) place.stream->Cancel();
    } catch (...) {
      // Cancelling gives back and removes; a message that cannot be made is dropped.
    }
  }

 private:
  HRESULT Begin(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                const MORListValMORUnicodeString* values) {
    try {
      ElementPlace place;
      if (!PlaceOf(root, place)) {
        ReportError(std::string("cannot begin the XML document's write: ") +
                    (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      return BeginDocumentWrite(root, path, names, values);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

}  // namespace
}  // namespace tarnxml::dom

HRESULT CreateMORIXMLDOMDocumentBuilder(MORIXMLDOMDocumentBuilder_var& builder, const MORCLSID& clsid) {
  builder = nullptr;
  return tarnxml::Guarded(tarnxml::Call::kXmlCreateBuilder, [&] {
    if (&clsid != &CLSID_XML4C5_DOM && !(clsid.name && std::string(clsid.name) == CLSID_XML4C5_DOM.name)) {
      tarnxml::ReportError(std::string("no XML document service for the class id \"") + (clsid.name ? clsid.name : "") +
                           "\"");
      return E_INVALIDARG;
    }
    builder = MORIXMLDOMDocumentBuilder_var(new tarnxml::dom::XmlBuilder());
    return S_OK;
  });
}
