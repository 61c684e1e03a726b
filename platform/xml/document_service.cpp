// The XML document service on pugixml.
//
// A document owns one pugixml document. pugixml cannot hold a node outside a
// tree, so nodes are made in pugixml as late as they can be: a text node
// keeps its value until it is attached and is created in its parent then; an
// element keeps its name (and a first text child) until it is attached, and
// is created in its parent then, unless it needs its node before (an
// attribute, an element child, a second child, the write), when it is made
// below a hidden holding element of the document and appendChild moves it.
// The builder's items (an element, its text, appended to a node element) are
// so made in place, never moved. A detached tree that nothing can reach any more moves to a
// hidden garbage element and is freed a few nodes at a time as new nodes are
// made, or with the document: a node created and released without being
// attached does not pile up.
//
// The objects behind the handles exist only while a handle (or a handle of a
// node below) exists: a node's memory is pugixml's own, nothing is kept per
// node beside it. Every node object keeps its document alive, and, once
// attached, its parent's object, so that the detached tree it belongs to stays
// alive while any handle into it is held; a detached tree is given up when the
// object of its top node goes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <typeinfo>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/text/utf8.h"
#include "platform/xml/MORXMLDOM.h"
#include "platform/xml/xml_writer.h"

const MORCLSID CLSID_XML4C5_DOM = {"CLSID_XML4C5_DOM"};

namespace {

// How many discarded nodes are freed each time a node is made: more than one,
// so that discarded trees shrink faster than new ones grow.
constexpr int kCollectBudget = 8;

// How much of an offending name or value a message shows.
constexpr size_t kExcerptBytes = 40;

// Length of the UTF-8 sequence that `lead` starts, 0 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A short, printable form of `text` for a message: characters that cannot be
// shown (control characters, bytes that are not UTF-8, characters XML cannot
// hold) as \xNN, cut after a few dozen bytes.
std::string Excerpt(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t i = 0;
  while (i < text.size() && i < kExcerptBytes) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = SequenceLength(c);
    bool printable = false;
    if (length == 1) {
      printable = c >= 0x20 && c < 0x7F;
    } else if (length > 1 && i + length <= text.size()) {
      printable = tarnxml::FindInvalidXmlChar(text.data() + i, length) == std::string::npos;
    }
    if (printable) {
      if (c == '"' || c == '\\') out += '\\';
      out.append(text, i, length);
      i += length;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

// Which ASCII characters may start an XML name, and which may follow.
struct AsciiNameTable {
  enum : unsigned char { kStart = 1, kFollow = 2 };
  unsigned char flags[128] = {};
  constexpr AsciiNameTable() {
    for (int c = 0; c < 128; ++c) {
      bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
      bool follow = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
      flags[c] = static_cast<unsigned char>((start ? kStart : 0) | (follow ? kFollow : 0));
    }
  }
};
constexpr AsciiNameTable kAsciiNames;

// The names given to this service are nearly always plain ASCII, and are
// checked here without decoding; a name with any other character goes to
// tarnxml::IsXmlName.
bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  unsigned char need = AsciiNameTable::kStart;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return tarnxml::IsXmlName(name);
    if (!(kAsciiNames.flags[c] & need)) return false;
    need = AsciiNameTable::kFollow;
  }
  return true;
}

bool CheckName(const std::string& name, const char* what) {
  if (IsXmlName(name)) return true;
  tarnxml::ReportError(std::string(what) + " \"" + Excerpt(name) + "\" is not an XML name");
  return false;
}

bool CheckText(const std::string& text, const std::string& what) {
  size_t bad = tarnxml::FindInvalidXmlChar(text.data(), text.size());
  if (bad == std::string::npos) return true;
  size_t badUtf8 = tarnxml::FindInvalidUtf8(text.data(), text.size());
  const char* reason = "holds a character that XML cannot hold";
  if (badUtf8 != std::string::npos && badUtf8 <= bad) {
    reason = "is not valid UTF-8";
    bad = badUtf8;
  }
  tarnxml::ReportError(what + " \"" + Excerpt(text) + "\" " + reason + " (at byte " + std::to_string(bad) + ")");
  return false;
}

// The element and attribute names a document is given are few and come
// again for every node: the names found good are remembered, so that nearly
// every check is one comparison.
class NameMemo {
 public:
  bool Check(const std::string& name, const char* what) {
    if (name.empty()) return CheckName(name, what);
    std::string& slot = _slots[Slot(name)];
    if (slot.size() == name.size() && std::memcmp(slot.data(), name.data(), name.size()) == 0) return true;
    if (!CheckName(name, what)) return false;
    try {
      slot = name;
    } catch (...) {
      slot.clear();  // not remembered; the name is good all the same
    }
    return true;
  }

 private:
  // A slot for each of a few hundred names, picked by the length and the
  // first eight bytes of the name.
  static constexpr int kSlotBits = 8;
  static constexpr size_t kSlots = size_t(1) << kSlotBits;
  static size_t Slot(const std::string& name) {
    uint64_t head = 0;
    std::memcpy(&head, name.data(), name.size() < 8 ? name.size() : 8);
    const uint64_t length = name.size();
    return static_cast<size_t>(((head ^ (length << 56) ^ length) * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
  }
  std::string _slots[kSlots];
};

// The message that names the attribute is only made for a refused value:
// attributes are set for every node.
bool CheckAttributeValue(const std::string& name, const std::string& value) {
  if (tarnxml::FindInvalidXmlChar(value.data(), value.size()) == std::string::npos) return true;
  return CheckText(value, "XML attribute \"" + Excerpt(name) + "\" value");
}

// Storage of the node objects: one or two are made and dropped for every
// element of a document, so each thread keeps the blocks of the node objects
// it dropped and hands them out again, instead of going to the general
// allocator twice per object. A few hundred blocks at most are kept; they are
// given back when the thread ends.
// Under AddressSanitizer the blocks go straight back to the allocator, so
// that a node object used after it went is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TARNXML_NODE_STORAGE_KEEPS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNXML_NODE_STORAGE_KEEPS 0
#endif
#endif
#ifndef TARNXML_NODE_STORAGE_KEEPS
#define TARNXML_NODE_STORAGE_KEEPS 256
#endif

template <class T>
class NodeStorage {
 public:
  static void* Take() {
    Pool& pool = Local();
    if (pool.head) {
      Block* block = pool.head;
      pool.head = block->next;
      --pool.count;
      return block;
    }
    return ::operator new(sizeof(T));
  }
  static void Give(void* memory) {
    Pool& pool = Local();
    if (!pool.alive || pool.count >= kKeep) {
      ::operator delete(memory);
      return;
    }
    Block* block = static_cast<Block*>(memory);
    block->next = pool.head;
    pool.head = block;
    ++pool.count;
  }

 private:
  static constexpr size_t kKeep = TARNXML_NODE_STORAGE_KEEPS;
  struct Block {
    Block* next;
  };
  static_assert(sizeof(T) >= sizeof(Block), "a node object holds a block link");
  struct Pool {
    Block* head = nullptr;
    size_t count = 0;
    bool alive = true;
    ~Pool() {
      alive = false;  // a node object dropped later goes to the allocator
      while (head) {
        Block* next = head->next;
        ::operator delete(head);
        head = next;
      }
      count = 0;
    }
  };
  static Pool& Local() {
    thread_local Pool pool;
    return pool;
  }
};

// Gives a node class its storage: every object of the class is made whole
// (the classes are final), so a block of the class's size serves any of them.
#define TARNXML_NODE_STORAGE(Class)                                                   \
  static void* operator new(size_t size) {                                            \
    return size == sizeof(Class) ? NodeStorage<Class>::Take() : ::operator new(size); \
  }                                                                                   \
  static void operator delete(void* memory, size_t size) {                            \
    if (size == sizeof(Class)) {                                                      \
      NodeStorage<Class>::Give(memory);                                               \
    } else {                                                                          \
      ::operator delete(memory);                                                      \
    }                                                                                 \
  }

// Reference counting for the node objects. A document and its nodes are used
// by one thread at a time, so a plain count does (an atomic one costs a
// locked instruction on every handle copy, several per element made).
template <class Impl>
class NodeRefCounted : public Impl {
 public:
  unsigned long AddRef() override { return ++_refs; }
  unsigned long Release() override {
    unsigned long left = --_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  unsigned long _refs = 0;
};

class XmlDocument;
class XmlText;

// The part every node object shares: its pugixml node and what keeps that
// node alive.
class NodeBase {
 public:
  NodeBase(XmlDocument* document, XmlText* text);
  virtual ~NodeBase();
  NodeBase(const NodeBase&) = delete;
  NodeBase& operator=(const NodeBase&) = delete;

  XmlDocument* document() const { return _document; }
  // Null for an element.
  XmlText* text() const { return _text; }
  // Empty for a text node that is not attached yet.
  const pugi::xml_node& node() const { return _node; }
  void SetNode(const pugi::xml_node& node) { _node = node; }
  // A node has one object at most, and only that object can attach it: the
  // object knows whether it is attached without asking pugixml.
  bool attached() const { return _attached; }
  // Called once the node is attached below `parent`'s node.
  void Attached(MORIUnknown* parent) {
    _anchor = MORIUnknown_var(parent);
    _attached = true;
  }
  // What a message calls the node.
  std::string Describe() const;

 private:
  XmlDocument* _document;  // held through XmlDocument::AddNodeObject
  XmlText* _text;
  MORIUnknown_var _anchor;  // the parent's object, while this one lives
  pugi::xml_node _node;
  bool _attached = false;
};

class XmlDocument final : public tarnxml::RefCounted<MORIDOMDocument> {
 public:
  XmlDocument() = default;

  // False when pugixml has no memory for the hidden elements.
  bool Init() {
    _holding = _xml.append_child(pugi::node_element);
    _garbage = _xml.append_child(pugi::node_element);
    return _holding && _garbage;
  }

  // Gives up a detached tree (a child of the holding element) that nothing
  // can reach any more. Its memory is given back a few nodes at a time as
  // new nodes are made (Collect), or all at once with the document: dropping
  // a whole document's tree just before the document goes costs nothing.
  void Discard(const pugi::xml_node& top) {
    if (_garbage.append_move(top)) _hasGarbage = true;
  }
  // Frees up to `budget` nodes of the discarded trees.
  void Collect(int budget);

  NameMemo& names() { return _names; }
  const pugi::xml_node& holding() const { return _holding; }
  pugi::xml_node documentNode() { return _xml; }

  HRESULT QueryInterface(const MORIID& iid, void** out) override;
  HRESULT appendChild(MORIDOMNode* child) override;
  HRESULT createElement(const MORUnicodeString& name, MORIDOMElement_var& element) override;
  HRESULT createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) override;

 private:
  // The node objects together hold one reference on the document: a plain
  // count is enough, since one document is only ever used by one thread at a
  // time (pugixml's trees are not safe otherwise).
  void AddNodeObject() {
    if (_nodeObjects++ == 0) AddRef();
  }
  void RemoveNodeObject() {
    if (--_nodeObjects == 0) Release();  // may delete the document
  }
  pugi::xml_document _xml;
  pugi::xml_node _holding;  // the detached trees that handles can still reach
  pugi::xml_node _garbage;  // the detached trees that nothing can reach
  pugi::xml_node _sweep;    // where Collect goes on, inside _garbage
  bool _hasGarbage = false;
  bool _hasDocumentElement = false;
  unsigned long _nodeObjects = 0;
  NameMemo _names;

  friend class NodeBase;
};

NodeBase::NodeBase(XmlDocument* document, XmlText* text) : _document(document), _text(text) {
  _document->AddNodeObject();
}

NodeBase::~NodeBase() {
  // Nothing can reach a detached tree whose top node object goes: every
  // object of a node below holds this one through its anchor.
  if (_node && !_attached) _document->Discard(_node);
  _anchor = nullptr;
  _document->RemoveNodeObject();
}

void XmlDocument::Collect(int budget) {
  if (!_hasGarbage) return;
  // Leaves first, so that pugixml never frees a subtree recursively (a deep
  // tree cannot exhaust the stack); every node is gone down to once and
  // removed once.
  pugi::xml_node node = _sweep ? _sweep : _garbage;
  while (budget > 0) {
    pugi::xml_node child = node.first_child();
    if (child) {
      node = child;
      continue;
    }
    if (node == _garbage) {
      _hasGarbage = false;
      break;
    }
    pugi::xml_node parent = node.parent();
    parent.remove_child(node);
    node = parent;
    --budget;
  }
  _sweep = node == _garbage ? pugi::xml_node() : node;
}

class XmlElement;

// Attaches `child` as the last child of `parentElement`, or of the document
// node when that is null. `parentObject` is the object of the parent, which
// the child's object then holds.
HRESULT AttachChild(XmlDocument* document, MORIUnknown* parentObject, XmlElement* parentElement, MORIDOMNode* child);

HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!(iid == IID_MORIUnknown)) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

class XmlElement final : public NodeRefCounted<MORIDOMElement>, public NodeBase {
 public:
  XmlElement(XmlDocument* document, const std::string& name) : NodeBase(document, nullptr), _name(name) {}
  ~XmlElement() override;
  TARNXML_NODE_STORAGE(XmlElement)

  // No node in pugixml yet.
  bool pending() const { return !node(); }
  const char* name() const { return pending() ? _name.c_str() : node().name(); }
  bool hasPendingText() const { return _hasPendingText; }

  // Makes the node as the last child of `parent`, with the text child it
  // kept; E_OUTOFMEMORY, and nothing changed, when pugixml has no memory.
  HRESULT Materialize(pugi::xml_node parent);
  // The node, made below the holding element if there is none yet.
  HRESULT EnsureNode() { return pending() ? Materialize(document()->holding()) : S_OK; }
  // Keeps `text`, appended while there is no node, as the first child.
  void AdoptText(XmlText* text);
  // The kept text child's value, or its object going.
  void SetPendingValue(const std::string& value) { _pendingValue = value; }
  void ForgetText() { _pendingText = nullptr; }

  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT appendChild(MORIDOMNode* child) override {
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlAppendChild);
      if (FAILED(hr)) return hr;
      return AttachChild(document(), this, this, child);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT setAttribute(const MORUnicodeString& name, const MORUnicodeString& value) override {
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlSetAttribute);
      if (FAILED(hr)) return hr;
      if (!document()->names().Check(name.str(), "XML attribute name")) return E_INVALIDARG;
      if (!CheckAttributeValue(name.str(), value.str())) return E_INVALIDARG;
      hr = EnsureNode();
      if (FAILED(hr)) return hr;
      pugi::xml_node element = node();
      pugi::xml_attribute attribute = element.attribute(name.CastToCharPtr());
      // The checked value holds no zero byte, so its length is the one
      // pugixml would count.
      const std::string& text = value.str();
      if (attribute) return attribute.set_value(text.data(), text.size()) ? S_OK : E_OUTOFMEMORY;
      attribute = element.append_attribute(name.CastToCharPtr());
      if (!attribute) return E_OUTOFMEMORY;
      if (!attribute.set_value(text.data(), text.size())) {
        element.remove_attribute(attribute);
        return E_OUTOFMEMORY;
      }
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::string _name;                // while there is no node
  XmlText* _pendingText = nullptr;  // the kept text child's object, while it lives
  std::string _pendingValue;        // the kept text child's value
  bool _hasPendingText = false;
};

// A text node is created in its parent when it is attached, from the value
// it holds until then: most text nodes are made, given their value and
// attached at once, and so never have to be moved.
class XmlText final : public NodeRefCounted<MORIDOMText>, public NodeBase {
 public:
  XmlText(XmlDocument* document, const std::string& value) : NodeBase(document, this), _pending(value) {}
  ~XmlText() override {
    if (_pendingParent) _pendingParent->ForgetText();
  }
  TARNXML_NODE_STORAGE(XmlText)

  const std::string& pending() const { return _pending; }
  // Attached to an element that has no node yet, which takes the value over.
  std::string& GivePending(XmlElement* parent) {
    _pendingParent = parent;
    return _pending;
  }
  // The value now lives in the node. Its copy is only emptied here: its
  // memory goes with the object, which nearly always goes right after the
  // append.
  void SetCreated(const pugi::xml_node& node) {
    SetNode(node);
    _pending.clear();
    _pendingParent = nullptr;
  }
  void ParentGone() { _pendingParent = nullptr; }

  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT appendChild(MORIDOMNode*) override {
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlAppendChild);
      if (FAILED(hr)) return hr;
      tarnxml::ReportError("XML appendChild: a text node cannot hold children");
    } catch (...) {
    }
    return E_FAIL;
  }

  HRESULT setNodeValue(const MORUnicodeString& value) override {
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlSetNodeValue);
      if (FAILED(hr)) return hr;
      if (!CheckText(value.str(), "XML text value")) return E_INVALIDARG;
      if (_pendingParent) {
        _pendingParent->SetPendingValue(value.str());
        return S_OK;
      }
      if (!node()) {
        _pending = value.str();
        return S_OK;
      }
      pugi::xml_node text = node();
      return text.set_value(value.str().data(), value.str().size()) ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::string _pending;                  // the value, until the node is attached
  XmlElement* _pendingParent = nullptr;  // the element that keeps the value instead
};

XmlElement::~XmlElement() {
  // A kept text's object holds this one, so it has gone by now; should it
  // not have, it no longer points here.
  if (_pendingText) _pendingText->ParentGone();
}

HRESULT XmlElement::Materialize(pugi::xml_node parent) {
  pugi::xml_node created = parent.append_child(pugi::node_element);
  if (!created) return E_OUTOFMEMORY;
  if (!created.set_name(_name.c_str())) {
    parent.remove_child(created);
    return E_OUTOFMEMORY;
  }
  if (_hasPendingText) {
    pugi::xml_node text = created.append_child(pugi::node_pcdata);
    if (!text || (!_pendingValue.empty() && !text.set_value(_pendingValue.data(), _pendingValue.size()))) {
      parent.remove_child(created);
      return E_OUTOFMEMORY;
    }
    if (_pendingText) _pendingText->SetCreated(text);
    _pendingText = nullptr;
    _hasPendingText = false;
    _pendingValue.clear();
  }
  SetNode(created);
  _name.clear();
  return S_OK;
}

void XmlElement::AdoptText(XmlText* text) {
  _pendingValue = std::move(text->GivePending(this));
  _pendingText = text;
  _hasPendingText = true;
}

std::string NodeBase::Describe() const {
  if (_text) return "text node";
  return std::string("element \"") + static_cast<const XmlElement*>(this)->name() + "\"";
}

// The node object behind an interface pointer of this service, or null for
// anything else (a node of another implementation, a document).
NodeBase* AsNode(MORIDOMNode* node) {
  if (!node) return nullptr;
  const std::type_info& type = typeid(*node);
  if (type == typeid(XmlElement)) return static_cast<XmlElement*>(node);
  if (type == typeid(XmlText)) return static_cast<XmlText*>(node);
  return nullptr;
}

HRESULT AttachChild(XmlDocument* document, MORIUnknown* parentObject, XmlElement* parentElement, MORIDOMNode* child) {
  if (!child) {
    tarnxml::ReportError("XML appendChild: no node to append");
    return E_INVALIDARG;
  }
  NodeBase* base = AsNode(child);
  if (!base) {
    tarnxml::ReportError("XML appendChild: the node to append is not an element or text node of this service");
    return E_INVALIDARG;
  }
  if (base->document() != document) {
    tarnxml::ReportError("XML appendChild: " + base->Describe() + " belongs to another document");
    return E_INVALIDARG;
  }
  if (base->attached()) {
    tarnxml::ReportError("XML appendChild: " + base->Describe() + " is already attached");
    return E_FAIL;
  }
  XmlText* text = base->text();
  if (!text && static_cast<XmlElement*>(base) == parentElement) {
    tarnxml::ReportError("XML appendChild: " + base->Describe() + " cannot be appended below itself");
    return E_INVALIDARG;
  }
  // The first child of an element without a node, a text, waits in it.
  if (text && parentElement && parentElement->pending() && !parentElement->hasPendingText()) {
    parentElement->AdoptText(text);
    base->Attached(parentObject);
    return S_OK;
  }
  if (parentElement) {
    HRESULT hr = parentElement->EnsureNode();
    if (FAILED(hr)) return hr;
  }
  pugi::xml_node target = parentElement ? parentElement->node() : document->documentNode();
  if (text) {
    document->Collect(kCollectBudget);
    pugi::xml_node created = target.append_child(pugi::node_pcdata);
    if (!created) return E_OUTOFMEMORY;
    if (!text->pending().empty() && !created.set_value(text->pending().data(), text->pending().size())) {
      target.remove_child(created);
      return E_OUTOFMEMORY;
    }
    text->SetCreated(created);
  } else {
    XmlElement* element = static_cast<XmlElement*>(base);
    if (element->pending()) {
      // Made where it belongs: nothing to move.
      HRESULT hr = element->Materialize(target);
      if (FAILED(hr)) return hr;
    } else if (!target.append_move(element->node())) {
      // pugixml refuses to move a node below itself; only then is it worth
      // walking up the parent's ancestors to tell why.
      for (pugi::xml_node up = target; up; up = up.parent()) {
        if (up == element->node()) {
          tarnxml::ReportError("XML appendChild: " + base->Describe() + " cannot be appended below itself");
          return E_INVALIDARG;
        }
      }
      tarnxml::ReportError("XML appendChild: " + base->Describe() + " could not be moved");
      return E_FAIL;
    }
  }
  base->Attached(parentObject);
  return S_OK;
}

HRESULT XmlDocument::QueryInterface(const MORIID& iid, void** out) { return AnswerUnknown(this, iid, out); }

HRESULT XmlDocument::appendChild(MORIDOMNode* child) {
  try {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlAppendChild);
    if (FAILED(hr)) return hr;
    NodeBase* base = AsNode(child);
    if (base && base->text()) {
      tarnxml::ReportError("XML appendChild: a document holds only an element");
      return E_INVALIDARG;
    }
    if (_hasDocumentElement) {
      tarnxml::ReportError("XML appendChild: the document already has its document element");
      return E_FAIL;
    }
    hr = AttachChild(this, this, nullptr, child);
    if (SUCCEEDED(hr)) _hasDocumentElement = true;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT XmlDocument::createElement(const MORUnicodeString& name, MORIDOMElement_var& element) {
  element = nullptr;
  try {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlCreateElement);
    if (FAILED(hr)) return hr;
    if (!_names.Check(name.str(), "XML element name")) return E_INVALIDARG;
    Collect(kCollectBudget);
    // The node itself is made when it is attached, or when it is needed.
    element = MORIDOMElement_var(new XmlElement(this, name.str()));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT XmlDocument::createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) {
  textNode = nullptr;
  try {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlCreateTextNode);
    if (FAILED(hr)) return hr;
    if (!CheckText(text.str(), "XML text value")) return E_INVALIDARG;
    textNode = MORIDOMText_var(new XmlText(this, text.str()));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

class XmlBuilder final : public tarnxml::RefCounted<MORIXMLDOMDocumentBuilder> {
 public:
  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT createDocument(MORIDOMDocument_var& document) override {
    document = nullptr;
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlCreateDocument);
      if (FAILED(hr)) return hr;
      MORIDOMDocument_var created(new XmlDocument());
      if (!static_cast<XmlDocument*>(created.get())->Init()) return E_OUTOFMEMORY;
      document = created;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT write(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString& optionNames,
                const MORListValMORUnicodeString& optionValues) override {
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlWrite);
      if (FAILED(hr)) return hr;
      XmlElement* element = root && typeid(*root) == typeid(XmlElement) ? static_cast<XmlElement*>(root) : nullptr;
      if (element) {
        hr = element->EnsureNode();
        if (FAILED(hr)) return hr;
      }
      if (!element || !element->node()) {
        tarnxml::ReportError("cannot write the XML document \"" + path.str() + "\": " +
                             (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      tarnxml::XmlWriteOptions options;
      hr = tarnxml::ParseXmlWriteOptions(optionNames, optionValues, options);
      if (FAILED(hr)) return hr;
      return tarnxml::WriteXmlFile(element->node(), path, options);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

}  // namespace

HRESULT CreateMORIXMLDOMDocumentBuilder(MORIXMLDOMDocumentBuilder_var& builder, const MORCLSID& clsid) {
  builder = nullptr;
  try {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlCreateBuilder);
    if (FAILED(hr)) return hr;
    if (&clsid != &CLSID_XML4C5_DOM && !(clsid.name && std::string(clsid.name) == CLSID_XML4C5_DOM.name)) {
      tarnxml::ReportError(std::string("no XML document service for the class id \"") + (clsid.name ? clsid.name : "") +
                           "\"");
      return E_INVALIDARG;
    }
    builder = MORIXMLDOMDocumentBuilder_var(new XmlBuilder());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
