// The document of the XML document service: appending, attributes, items
// made with no object, node objects and their storage, and the start and
// end of a write while the document is made.
#include "platform/xml/xml_document.h"

#include <new>
#include <typeinfo>
#include <utility>

#include "platform/xml/serialiser.h"
#include "platform/xml/xml_writer.h"

namespace tarnxml::dom {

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

HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!(iid == IID_MORIUnknown)) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

namespace {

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

}  // namespace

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
}  // namespace tarnxml::dom
