// The document and node objects of the XML document service: the objects
// behind the host's handles.
//
// A document keeps its nodes in a NodeStore; the objects behind the handles
// only name a node by its number. A node is made at the top of its own tree;
// appending it links it below its parent, so a detached element can be
// filled and appended later without anything being copied or moved. The top
// record of every tree counts the node objects alive in that tree: when the
// last one goes and the document does not hold the tree, nothing can reach
// it any more and its records and values are given back for reuse. While the
// document is written as it is made (a DocumentStream), the nodes appended
// to the frame go to the stream instead.
#ifndef TARNXML_PLATFORM_XML_XML_DOCUMENT_H
#define TARNXML_PLATFORM_XML_XML_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/objects/MORObjectModeler.h"
#include "platform/xml/MORXMLDOM.h"
#include "platform/xml/document_stream.h"
#include "platform/xml/node_store.h"
#include "platform/xml/xml_checks.h"
#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"

namespace tarnxml::dom {

class XmlDocument final : public RefCounted<MORIDOMDocument> {
 public:
  XmlDocument() = default;
  ~XmlDocument() override {
    _stream.reset();
    while (_blocks) {
      Block* next = _blocks->next;
      ::operator delete(_blocks);
      _blocks = next;
    }
  }

  HRESULT QueryInterface(const MORIID& iid, void** out) override;
  HRESULT appendChild(MORIDOMNode* child) override;
  HRESULT createElement(const MORUnicodeString& name, MORIDOMElement_var& element) override;
  HRESULT createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) override;

  // Appends the tree of `child` below element `parent`; the checks and
  // messages of appendChild.
  HRESULT Attach(uint32_t parent, MORIDOMNode* child);
  HRESULT SetAttribute(uint32_t element, const std::string& name, const std::string& value);
  // A new element `name` below `parent`, holding the text `value` or (with
  // `attrName`) carrying the attribute with `value`, made with no object.
  HRESULT AppendItem(uint32_t parent, const std::string& name, const std::string* attrName, const std::string& value);
  HRESULT SetText(uint32_t text, const std::string& value) {
    return _store.SetText(text, value) ? S_OK : E_OUTOFMEMORY;
  }
  // A node object of `node` went: the node's tree is given back when it
  // was the last one of that tree and the document does not hold the tree.
  void ObjectGone(uint32_t node);
  bool IsText(uint32_t node) const { return _store.nodes[node].name == kTextName; }
  bool IsAttached(uint32_t node) const {
    uint32_t parent = _store.nodes[node].parent;
    return !(parent & kTopBit) || (parent & (kHeldBit | kStreamBit));
  }
  std::string Describe(uint32_t node) const {
    return IsText(node) ? std::string("text node") : "element \"" + _store.names.Name(_store.nodes[node].name) + "\"";
  }
  const NodeStore& store() const { return _store; }

  // The write while the document is made (see MORIXMLDOMDocumentBuilder).
  HRESULT BeginStream(uint32_t root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                      const MORListValMORUnicodeString* values);
  DocumentStream* stream() { return _stream.get(); }
  // Whether no node object is alive outside the frame of the stream but
  // `going` ones whose last release is under way.
  bool Alone(unsigned long going) const {
    return !_documentElementSinceStream && _nodeObjects - going == (_store.nodes[_stream->root()].parent & kCountMask);
  }
  HRESULT CompleteStream();

  // Node objects' storage; their count holds one reference on the document.
  void* TakeBlock(size_t size);
  void GiveBlock(void* block);
  void AddNodeObject() {
    if (_nodeObjects++ == 0) AddRef();
  }
  void RemoveNodeObject() {
    if (--_nodeObjects == 0) Release();  // may delete the document
  }

 private:
  // The checks appendChild makes of every node it is given to append: one
  // of this document's, at the top of its own tree. Its number in `index`.
  HRESULT CheckDetached(MORIDOMNode* child, uint32_t& index) const;
  // A new node, its value `text` (for a text node), and its object.
  template <class Object>
  Object* MakeNode(uint32_t name, const std::string& text);

  struct Block {
    Block* next;
  };
  NodeStore _store;
  std::unique_ptr<DocumentStream> _stream;
  // Options of beginWrite that write() refuses, with their messages.
  HRESULT _optionsFailure = S_OK;
  std::vector<tarnxml::Message> _optionsMessages;
  bool _hasDocumentElement = false;
  // A document element was set after the stream began: the store is never
  // rewound, since that element lives above the mark.
  bool _documentElementSinceStream = false;
  unsigned long _nodeObjects = 0;
  Block* _blocks = nullptr;
};

// IID_MORIUnknown, answered by every object of this service.
HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out);

// The object behind a handle: the document and the node's number. A node has
// one object at most, made with the node.
template <class Interface>
class NodeObject : public Interface {
 public:
  NodeObject(XmlDocument* document, uint32_t index) : _document(document), _index(index) { _document->AddNodeObject(); }
  virtual ~NodeObject() = default;
  NodeObject(const NodeObject&) = delete;
  NodeObject& operator=(const NodeObject&) = delete;

  XmlDocument* document() const { return _document; }
  uint32_t index() const { return _index; }

  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }
  // A plain count: a document and its nodes are used by one thread at a time.
  unsigned long AddRef() override { return ++_refs; }
  unsigned long Release() override {
    unsigned long left = --_refs;
    if (left == 0) {
      XmlDocument* document = _document;
      document->ObjectGone(_index);
      this->~NodeObject();
      document->GiveBlock(this);
      document->RemoveNodeObject();
    }
    return left;
  }

 private:
  XmlDocument* _document;
  uint32_t _index;
  unsigned long _refs = 0;
};

class XmlElement final : public NodeObject<MORIDOMElement> {
 public:
  using NodeObject::NodeObject;

  HRESULT appendChild(MORIDOMNode* child) override {
    return Guarded(Call::kXmlAppendChild, [&] { return document()->Attach(index(), child); });
  }

  HRESULT setAttribute(const MORUnicodeString& name, const MORUnicodeString& value) override {
    return Guarded(Call::kXmlSetAttribute, [&] { return document()->SetAttribute(index(), name.str(), value.str()); });
  }

  HRESULT appendTextElement(const MORUnicodeString& name, const MORUnicodeString& text) override {
    return Guarded(Call::kXmlAppendItem,
                   [&] { return document()->AppendItem(index(), name.str(), nullptr, text.str()); });
  }

  HRESULT appendAttributeElement(const MORUnicodeString& name, const MORUnicodeString& attrName,
                                 const MORUnicodeString& value) override {
    return Guarded(Call::kXmlAppendItem,
                   [&] { return document()->AppendItem(index(), name.str(), &attrName.str(), value.str()); });
  }
};

class XmlText final : public NodeObject<MORIDOMText> {
 public:
  using NodeObject::NodeObject;

  HRESULT appendChild(MORIDOMNode*) override {
    return Guarded(Call::kXmlAppendChild, [] {
      try {
        ReportError("XML appendChild: a text node cannot hold children");
      } catch (...) {
        // The refusal stands without its message.
      }
      return E_FAIL;
    });
  }

  HRESULT setNodeValue(const MORUnicodeString& value) override {
    return Guarded(Call::kXmlSetNodeValue, [&] {
      if (!CheckText(value.str(), "XML text value")) return E_INVALIDARG;
      return document()->SetText(index(), value.str());
    });
  }
};

}  // namespace tarnxml::dom

#endif
