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
#include "platform/xml/xml_document.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/xml/serialiser.h"
#include "platform/xml/xml_checks.h"
#include "platform/xml/xml_writer.h"
#include "tarnxml/Messages.h"

namespace tarnxml::dom {

HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!(iid == IID_MORIUnknown)) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

// Everything else here is this file's own, so that the calls of a node's
// making and appending stay within it and are made inline.
namespace {

// Storage of the node objects (the handles' targets): one or two are made
// and dropped for every element, so a document keeps the blocks of the node
// objects that went and hands them out again. Under AddressSanitizer they go
// straight back to the allocator, so that a node object used after it went is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TARNXML_NODE_BLOCKS_KEPT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNXML_NODE_BLOCKS_KEPT 0
#endif
#endif
#ifndef TARNXML_NODE_BLOCKS_KEPT
#define TARNXML_NODE_BLOCKS_KEPT 1
#endif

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

void* XmlDocument::TakeBlock(size_t size) {
  if (TARNXML_NODE_BLOCKS_KEPT && _blocks) {
    Block* block = _blocks;
    _blocks = block->next;
    return block;
  }
  return ::operator new(size);
}

void XmlDocument::GiveBlock(void* memory) {
  if (!TARNXML_NODE_BLOCKS_KEPT) {
    ::operator delete(memory);
    return;
  }
  Block* block = static_cast<Block*>(memory);
  block->next = _blocks;
  _blocks = block;
}

void XmlDocument::ObjectGone(uint32_t node) {
  uint32_t top = _store.Top(node);
  Node& t = _store.nodes[top];
  --t.parent;
  if ((t.parent & kCountMask) != 0 || (t.parent & kHeldBit)) return;
  if (t.parent & kStreamBit) {
    // Called as a handle goes: nothing may escape. The stream keeps what
    // went wrong for its write.
    try {
      _stream->Ready(top, Alone(1));
    } catch (...) {
    }
    return;
  }
  // The last node object of a document without a document element: every
  // other tree went when its last object did, so this tree holds every
  // record left, and the stores are emptied whole instead of record by
  // record (the end of every build, just before the document goes).
  if (_nodeObjects == 1 && !_hasDocumentElement) {
    _store.Clear();
    return;
  }
  _store.FreeTree(top);
}

// The document and node of an interface pointer of this service; false for
// anything else (a node of another implementation, a document).
template <class Object>
bool AsObject(MORIDOMNode* node, XmlDocument*& document, uint32_t& index) {
  if (typeid(*node) != typeid(Object)) return false;
  auto* object = static_cast<Object*>(node);
  document = object->document();
  index = object->index();
  return true;
}
bool AsNode(MORIDOMNode* node, XmlDocument*& document, uint32_t& index) {
  return node && (AsObject<XmlElement>(node, document, index) || AsObject<XmlText>(node, document, index));
}

HRESULT XmlDocument::CheckDetached(MORIDOMNode* child, uint32_t& index) const {
  if (!child) {
    ReportError("XML appendChild: no node to append");
    return E_INVALIDARG;
  }
  XmlDocument* owner = nullptr;
  if (!AsNode(child, owner, index)) {
    ReportError("XML appendChild: the node to append is not an element or text node of this service");
    return E_INVALIDARG;
  }
  if (owner != this) {
    ReportError("XML appendChild: " + owner->Describe(index) + " belongs to another document");
    return E_INVALIDARG;
  }
  if (IsAttached(index)) {
    ReportError("XML appendChild: " + Describe(index) + " is already attached");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT XmlDocument::Attach(uint32_t parent, MORIDOMNode* child) {
  uint32_t index = kNone;
  HRESULT hr = CheckDetached(child, index);
  if (FAILED(hr)) return hr;
  // The child is the top of its own tree: below itself means the parent is
  // in that tree.
  uint32_t top = _store.Top(parent);
  if (top == index) {
    ReportError("XML appendChild: " + Describe(index) + " cannot be appended below itself");
    return E_INVALIDARG;
  }
  Node& c = _store.nodes[index];
  if (_stream) {
    const int channel = _stream->ChannelOf(parent);
    if (channel >= 0) {
      if (!_stream->open()) {
        ReportError("XML appendChild: the document was written already");
        return E_FAIL;
      }
      // The node stays the top of its own tree until it is written.
      c.parent |= kStreamBit;
      c.next = static_cast<uint32_t>(channel);
      _stream->Add(channel, index);
      return S_OK;
    }
  }
  const uint32_t objects = c.parent & kCountMask;
  c.parent = parent;
  _store.Link(parent, index);
  _store.nodes[top].parent += objects;  // the child's objects now keep the parent's tree
  return S_OK;
}

HRESULT XmlDocument::SetAttribute(uint32_t element, const std::string& name, const std::string& value) {
  if (_stream && _stream->ChannelOf(element) >= 0) {
    ReportError("XML setAttribute: element \"" + _store.names.Name(_store.nodes[element].name) +
                "\" is being written and takes no more attributes");
    return E_FAIL;
  }
  uint32_t id = _store.names.Intern(name, "XML attribute name");
  if (id == kNone) return E_INVALIDARG;
  if (!CheckAttributeValue(name, value)) return E_INVALIDARG;
  return _store.SetAttribute(element, id, value) ? S_OK : E_OUTOFMEMORY;
}

HRESULT XmlDocument::AppendItem(uint32_t parent, const std::string& name, const std::string* attrName,
                                const std::string& value) {
  const uint32_t id = _store.names.Intern(name, "XML element name");
  if (id == kNone) return E_INVALIDARG;
  uint32_t attrId = kNone;
  bool plain = false;
  if (attrName) {
    attrId = _store.names.Intern(*attrName, "XML attribute name");
    if (attrId == kNone || !CheckAttributeValue(*attrName, value)) return E_INVALIDARG;
  } else {
    // A plain text is checked and made ready to write in one pass.
    plain = IsPlainText(value.data(), value.size());
    if (!plain && !CheckText(value, "XML text value")) return E_INVALIDARG;
    if (value.size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  }
  int channel = -1;
  if (_stream) {
    channel = _stream->ChannelOf(parent);
    if (channel >= 0 && !_stream->open()) {
      ReportError("XML appendChild: the document was written already");
      return E_FAIL;
    }
  }
  uint32_t element;
  if (attrName) {
    element = _store.NewNode(id);
    _store.nodes[element].parent = kTopBit;  // no object: nothing holds it but its parent
    try {
      if (!_store.SetAttribute(element, attrId, value)) {
        _store.FreeTree(element);
        return E_OUTOFMEMORY;
      }
    } catch (...) {
      _store.FreeTree(element);
      throw;
    }
  } else {
    // The text is kept in the element's own record.
    element = _store.NewItem(id, value, plain);
    if (element == kNone) return E_OUTOFMEMORY;
  }
  if (channel >= 0) {
    _store.nodes[element].parent |= kStreamBit;
    _store.nodes[element].next = static_cast<uint32_t>(channel);
    _stream->Add(channel, element);
    _stream->Ready(element, Alone(0));
    return S_OK;
  }
  _store.nodes[element].parent = parent;
  _store.Link(parent, element);
  return S_OK;
}

template <class Object>
Object* XmlDocument::MakeNode(uint32_t name, const std::string& text) {
  uint32_t node = _store.NewNode(name);
  void* block;
  try {
    if (!text.empty()) _store.SetText(node, text);
    block = TakeBlock(sizeof(Object));
  } catch (...) {
    _store.FreeTree(node);
    throw;
  }
  return ::new (block) Object(this, node);
}

HRESULT XmlDocument::BeginStream(uint32_t root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                                 const MORListValMORUnicodeString* values) {
  if (_stream) {
    ReportError("XML write: the document is being written already");
    return E_FAIL;
  }
  const Node& r = _store.nodes[root];
  if (!(r.parent & kTopBit) || (r.parent & kStreamBit)) {
    ReportError("XML write: the root to write is attached to another element");
    return E_INVALIDARG;
  }
  for (uint32_t c = r.first; c != kNone; c = _store.nodes[c].next) {
    if (_store.nodes[c].name == kTextName || _store.nodes[c].first != kNone) {
      ReportError("XML write: the root's children must be elements without children when the write begins");
      return E_INVALIDARG;
    }
  }
  std::unique_ptr<XmlFileWrite> write;
  XmlWriteOptions options;
  if (names) {
    write.reset(new XmlFileWrite(path));
    std::vector<tarnxml::Message> held;
    HRESULT parsed;
    {
      MessageLog log(held);
      ScopedMessageLog hold(&log);
      parsed = ParseXmlWriteOptions(*names, *values, options);
    }
    if (FAILED(parsed)) {
      // Told by write(), with nothing made.
      _stream.reset(new DocumentStream(_store, root, options.indent, path, nullptr));
      _store.SetMark();
      _optionsFailure = parsed;
      _optionsMessages.swap(held);
      return S_OK;
    }
  }
  _stream.reset(new DocumentStream(_store, root, options.indent, path, std::move(write)));
  _store.SetMark();
  return S_OK;
}

HRESULT XmlDocument::CompleteStream() {
  if (FAILED(_optionsFailure)) {
    _stream->Cancel();
    for (const tarnxml::Message& m : _optionsMessages) ReportError(m.file, m.line, m.text);
    _optionsMessages.clear();
    return _optionsFailure;
  }
  return _stream->Complete();
}

HRESULT XmlDocument::QueryInterface(const MORIID& iid, void** out) { return AnswerUnknown(this, iid, out); }

HRESULT XmlDocument::appendChild(MORIDOMNode* child) {
  return Guarded(Call::kXmlAppendChild, [&] {
    XmlDocument* owner = nullptr;
    uint32_t index = kNone;
    if (AsNode(child, owner, index) && owner->IsText(index)) {
      ReportError("XML appendChild: a document holds only an element");
      return E_INVALIDARG;
    }
    if (_hasDocumentElement) {
      ReportError("XML appendChild: the document already has its document element");
      return E_FAIL;
    }
    HRESULT hr = CheckDetached(child, index);
    if (FAILED(hr)) return hr;
    _store.nodes[index].parent |= kHeldBit;  // the document's element lives as long as the document
    _hasDocumentElement = true;
    if (_stream) _documentElementSinceStream = true;
    return S_OK;
  });
}

HRESULT XmlDocument::createElement(const MORUnicodeString& name, MORIDOMElement_var& element) {
  element = nullptr;
  return Guarded(Call::kXmlCreateElement, [&] {
    uint32_t id = _store.names.Intern(name.str(), "XML element name");
    if (id == kNone) return E_INVALIDARG;
    element = MORIDOMElement_var(MakeNode<XmlElement>(id, std::string()));
    return S_OK;
  });
}

HRESULT XmlDocument::createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) {
  textNode = nullptr;
  return Guarded(Call::kXmlCreateTextNode, [&] {
    if (!CheckText(text.str(), "XML text value")) return E_INVALIDARG;
    if (text.str().size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    textNode = MORIDOMText_var(MakeNode<XmlText>(kTextName, text.str()));
    return S_OK;
  });
}
}  // namespace

MORIDOMDocument* NewXmlDocument() { return new XmlDocument(); }

namespace {

XmlElement* ElementOfService(MORIDOMElement* element) {
  return element && typeid(*element) == typeid(XmlElement) ? static_cast<XmlElement*>(element) : nullptr;
}

}  // namespace

bool PlaceOf(MORIDOMElement* element, ElementPlace& place) {
  XmlElement* object = ElementOfService(element);
  if (!object) return false;
  place.store = &object->document()->store();
  place.index = object->index();
  place.stream = object->document()->stream();
  return true;
}

HRESULT BeginDocumentWrite(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                           const MORListValMORUnicodeString* values) {
  XmlElement* object = ElementOfService(root);
  if (!object) return E_INVALIDARG;
  return object->document()->BeginStream(object->index(), path, names, values);
}

HRESULT CompleteDocumentWrite(MORIDOMElement* root) {
  XmlElement* object = ElementOfService(root);
  if (!object || !object->document()->stream()) return E_INVALIDARG;
  return object->document()->CompleteStream();
}

}  // namespace tarnxml::dom
