// The XML document service on pugixml.
//
// A document owns one pugixml document. pugixml cannot hold a node outside a
// tree, so a node that is created but not yet attached lives below a hidden
// holding element of the document; appendChild moves it to its parent. A tree
// below the holding element is dropped as soon as nothing can reach it any
// more, so a node created and released without being attached costs nothing
// afterwards.
//
// The objects behind the handles exist only while a handle (or a handle of a
// node below) exists: a node's memory is pugixml's own, nothing is kept per
// node beside it. Every node object keeps its document alive, and, once
// attached, its parent's object, so that the detached tree it belongs to stays
// alive while any handle into it is held; a detached tree is dropped when the
// object of its top node goes.
#include "platform/MORXMLDOM.h"

#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <typeinfo>

#include "platform/MOREnv.h"
#include "platform/MORMessages.h"
#include "platform/MORUtf8.h"
#include "platform/MORXMLWriter.h"

const MORCLSID CLSID_XML4C5_DOM = {"CLSID_XML4C5_DOM"};

namespace {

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
      printable = MORFindInvalidXmlChar(text.data() + i, length) == std::string::npos;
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

bool CheckName(const std::string& name, const char* what) {
  if (MORIsXmlName(name)) return true;
  MORReportError(std::string(what) + " \"" + Excerpt(name) + "\" is not an XML name");
  return false;
}

bool CheckText(const std::string& text, const std::string& what) {
  size_t bad = MORFindInvalidXmlChar(text.data(), text.size());
  if (bad == std::string::npos) return true;
  size_t badUtf8 = MORFindInvalidUtf8(text.data(), text.size());
  const char* reason = "holds a character that XML cannot hold";
  if (badUtf8 != std::string::npos && badUtf8 <= bad) {
    reason = "is not valid UTF-8";
    bad = badUtf8;
  }
  MORReportError(what + " \"" + Excerpt(text) + "\" " + reason + " (at byte " + std::to_string(bad) + ")");
  return false;
}

// What a message calls a node.
std::string Describe(const pugi::xml_node& node) {
  if (node.type() == pugi::node_element) return std::string("element \"") + node.name() + "\"";
  return "text node";
}

class XmlDocument;

// The part every node object shares: its pugixml node and what keeps that
// node alive.
class NodeBase {
 public:
  explicit NodeBase(XmlDocument* document);
  virtual ~NodeBase();
  NodeBase(const NodeBase&) = delete;
  NodeBase& operator=(const NodeBase&) = delete;

  XmlDocument* document() const { return _document.get(); }
  const pugi::xml_node& node() const { return _node; }
  void SetNode(const pugi::xml_node& node) { _node = node; }
  // Called once the node is attached below `parent`'s node.
  void Anchor(MORIUnknown* parent) { _anchor = MORIUnknown_var(parent); }

 private:
  MORHandle<XmlDocument> _document;
  MORIUnknown_var _anchor;  // the parent's object, while this one lives
  pugi::xml_node _node;
};

class XmlDocument final : public MORRefCounted<MORIDOMDocument> {
 public:
  XmlDocument() = default;

  // False when pugixml has no memory for the holding element.
  bool Init() {
    _holding = _xml.append_child(pugi::node_element);
    return static_cast<bool>(_holding);
  }
  const pugi::xml_node& holding() const { return _holding; }

  // Removes a detached tree (a child of the holding element) and everything
  // below it.
  void DropDetached(const pugi::xml_node& top);

  HRESULT QueryInterface(const MORIID& iid, void** out) override;
  HRESULT appendChild(MORIDOMNode* child) override;
  HRESULT createElement(const MORUnicodeString& name, MORIDOMElement_var& element) override;
  HRESULT createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) override;

 private:
  // True when nothing but one node object still holds this document: its
  // memory is about to go as a whole, so there is no point in freeing a tree.
  bool HeldOnlyByOneNode() {
    unsigned long refs = AddRef();
    Release();
    return refs == 2;
  }

  pugi::xml_document _xml;
  pugi::xml_node _holding;

  friend class NodeBase;
};

NodeBase::NodeBase(XmlDocument* document) : _document(document) {}

NodeBase::~NodeBase() {
  // Nothing can reach a detached tree whose top node object goes: every
  // object of a node below holds this one through its anchor.
  if (_node && _node.parent() == _document->holding() && !_document->HeldOnlyByOneNode()) {
    _document->DropDetached(_node);
  }
}

void XmlDocument::DropDetached(const pugi::xml_node& top) {
  // Leaves first, so that pugixml never has a subtree to free recursively:
  // a deep tree cannot exhaust the stack.
  pugi::xml_node node = top;
  for (;;) {
    pugi::xml_node child = node.first_child();
    if (child) {
      node = child;
      continue;
    }
    if (node == top) break;
    pugi::xml_node parent = node.parent();
    parent.remove_child(node);
    node = parent;
  }
  _holding.remove_child(top);
}

HRESULT AttachChild(XmlDocument* document, MORIUnknown* parentObject, const pugi::xml_node& parent,
                    MORIDOMNode* child);

HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!(iid == IID_MORIUnknown)) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

class XmlElement final : public MORRefCounted<MORIDOMElement>, public NodeBase {
 public:
  explicit XmlElement(XmlDocument* document) : NodeBase(document) {}

  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT appendChild(MORIDOMNode* child) override {
    HRESULT hr = MORPlatformCall(MORCall::kXmlAppendChild);
    if (FAILED(hr)) return hr;
    try {
      return AttachChild(document(), this, node(), child);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT setAttribute(const MORUnicodeString& name, const MORUnicodeString& value) override {
    HRESULT hr = MORPlatformCall(MORCall::kXmlSetAttribute);
    if (FAILED(hr)) return hr;
    try {
      if (!CheckName(name.str(), "XML attribute name")) return E_INVALIDARG;
      if (!CheckText(value.str(), "XML attribute \"" + name.str() + "\" value")) return E_INVALIDARG;
      pugi::xml_node element = node();
      pugi::xml_attribute attribute = element.attribute(name.CastToCharPtr());
      if (attribute) return attribute.set_value(value.CastToCharPtr()) ? S_OK : E_OUTOFMEMORY;
      attribute = element.append_attribute(name.CastToCharPtr());
      if (!attribute) return E_OUTOFMEMORY;
      if (!attribute.set_value(value.CastToCharPtr())) {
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
};

class XmlText final : public MORRefCounted<MORIDOMText>, public NodeBase {
 public:
  explicit XmlText(XmlDocument* document) : NodeBase(document) {}

  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT appendChild(MORIDOMNode*) override {
    HRESULT hr = MORPlatformCall(MORCall::kXmlAppendChild);
    if (FAILED(hr)) return hr;
    try {
      MORReportError("XML appendChild: a text node cannot hold children");
    } catch (...) {
    }
    return E_FAIL;
  }

  HRESULT setNodeValue(const MORUnicodeString& value) override {
    HRESULT hr = MORPlatformCall(MORCall::kXmlSetNodeValue);
    if (FAILED(hr)) return hr;
    try {
      if (!CheckText(value.str(), "XML text value")) return E_INVALIDARG;
      pugi::xml_node text = node();
      return text.set_value(value.CastToCharPtr()) ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

// The node object behind an interface pointer of this service, or null for
// anything else (a node of another implementation, a document).
NodeBase* AsNode(MORIDOMNode* node) {
  if (!node) return nullptr;
  const std::type_info& type = typeid(*node);
  if (type == typeid(XmlElement)) return static_cast<XmlElement*>(node);
  if (type == typeid(XmlText)) return static_cast<XmlText*>(node);
  return nullptr;
}

// Moves `child` from the holding element to the end of `parent`'s children.
// `parentObject` is the object of `parent`, which the child's object then
// holds.
HRESULT AttachChild(XmlDocument* document, MORIUnknown* parentObject, const pugi::xml_node& parent,
                    MORIDOMNode* child) {
  if (!child) {
    MORReportError("XML appendChild: no node to append");
    return E_INVALIDARG;
  }
  NodeBase* base = AsNode(child);
  if (!base || !base->node()) {
    MORReportError("XML appendChild: the node to append is not an element or text node of this service");
    return E_INVALIDARG;
  }
  const pugi::xml_node& moving = base->node();
  if (base->document() != document) {
    MORReportError("XML appendChild: " + Describe(moving) + " belongs to another document");
    return E_INVALIDARG;
  }
  if (moving.parent() != document->holding()) {
    MORReportError("XML appendChild: " + Describe(moving) + " is already attached");
    return E_FAIL;
  }
  // pugixml refuses to move a node below itself; only then is it worth
  // walking up the parent's ancestors to tell why.
  pugi::xml_node moved = pugi::xml_node(parent).append_move(moving);
  if (!moved) {
    for (pugi::xml_node up = parent; up; up = up.parent()) {
      if (up == moving) {
        MORReportError("XML appendChild: " + Describe(moving) + " cannot be appended below itself");
        return E_INVALIDARG;
      }
    }
    MORReportError("XML appendChild: " + Describe(moving) + " could not be moved");
    return E_FAIL;
  }
  base->Anchor(parentObject);
  return S_OK;
}

HRESULT XmlDocument::QueryInterface(const MORIID& iid, void** out) { return AnswerUnknown(this, iid, out); }

HRESULT XmlDocument::appendChild(MORIDOMNode* child) {
  HRESULT hr = MORPlatformCall(MORCall::kXmlAppendChild);
  if (FAILED(hr)) return hr;
  try {
    NodeBase* base = AsNode(child);
    if (base && base->node() && base->node().type() != pugi::node_element) {
      MORReportError("XML appendChild: a document holds only an element");
      return E_INVALIDARG;
    }
    if (_holding.next_sibling()) {
      MORReportError("XML appendChild: the document already has its document element");
      return E_FAIL;
    }
    return AttachChild(this, this, _xml, child);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT XmlDocument::createElement(const MORUnicodeString& name, MORIDOMElement_var& element) {
  element = nullptr;
  HRESULT hr = MORPlatformCall(MORCall::kXmlCreateElement);
  if (FAILED(hr)) return hr;
  try {
    if (!CheckName(name.str(), "XML element name")) return E_INVALIDARG;
    std::unique_ptr<XmlElement> object(new XmlElement(this));
    pugi::xml_node node = _holding.append_child(pugi::node_element);
    if (!node) return E_OUTOFMEMORY;
    object->SetNode(node);  // from here on the object drops the node if it goes
    if (!node.set_name(name.CastToCharPtr())) return E_OUTOFMEMORY;
    element = MORIDOMElement_var(object.release());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT XmlDocument::createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) {
  textNode = nullptr;
  HRESULT hr = MORPlatformCall(MORCall::kXmlCreateTextNode);
  if (FAILED(hr)) return hr;
  try {
    if (!CheckText(text.str(), "XML text value")) return E_INVALIDARG;
    std::unique_ptr<XmlText> object(new XmlText(this));
    pugi::xml_node node = _holding.append_child(pugi::node_pcdata);
    if (!node) return E_OUTOFMEMORY;
    object->SetNode(node);
    if (!text.IsEmpty() && !node.set_value(text.CastToCharPtr())) return E_OUTOFMEMORY;
    textNode = MORIDOMText_var(object.release());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

class XmlBuilder final : public MORRefCounted<MORIXMLDOMDocumentBuilder> {
 public:
  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT createDocument(MORIDOMDocument_var& document) override {
    document = nullptr;
    HRESULT hr = MORPlatformCall(MORCall::kXmlCreateDocument);
    if (FAILED(hr)) return hr;
    try {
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
    HRESULT hr = MORPlatformCall(MORCall::kXmlWrite);
    if (FAILED(hr)) return hr;
    try {
      XmlElement* element = root && typeid(*root) == typeid(XmlElement) ? static_cast<XmlElement*>(root) : nullptr;
      if (!element || !element->node()) {
        MORReportError("cannot write the XML document \"" + path.str() + "\": " +
                       (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      MORXmlWriteOptions options;
      hr = MORParseXmlWriteOptions(optionNames, optionValues, options);
      if (FAILED(hr)) return hr;
      return MORWriteXmlFile(element->node(), path, options);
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
  HRESULT hr = MORPlatformCall(MORCall::kXmlCreateBuilder);
  if (FAILED(hr)) return hr;
  try {
    if (&clsid != &CLSID_XML4C5_DOM && !(clsid.name && std::string(clsid.name) == CLSID_XML4C5_DOM.name)) {
      MORReportError(std::string("no XML document service for the class id \"") + (clsid.name ? clsid.name : "") +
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
