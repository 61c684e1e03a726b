// The XML document service, made for documents that are built once, in
// order, and written once.
//
// A document is an append-only arena: nodes are small fixed records in
// chunks, linked by index (parent, first and last child, next sibling);
// element and attribute names are interned once; text and attribute values
// are stored once in a string arena. The objects behind the handles only
// name a node by its number. A node is made at the top of its own tree;
// appending it links it below its parent, so a detached element can be
// filled and appended later without anything being copied or moved. The top
// record of every tree counts the node objects alive in that tree: when the
// last one goes and the document does not hold the tree, nothing can reach
// it any more and its records and values are given back for reuse. The
// writer serialises straight from the arena into the file writer's pieces.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/text/utf8.h"
#include "platform/xml/MORXMLDOM.h"
#include "platform/xml/xml_writer.h"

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

// The message that names the attribute is only made for a refused value:
// attributes are set for every node.
bool CheckAttributeValue(const std::string& name, const std::string& value) {
  if (tarnxml::FindInvalidXmlChar(value.data(), value.size()) == std::string::npos) return true;
  return CheckText(value, "XML attribute \"" + Excerpt(name) + "\" value");
}

// ---------------------------------------------------------------------------
// Storage

constexpr uint32_t kNone = 0xFFFFFFFFu;
// The parent field of a node at the top of a tree (attached to no element)
// holds these bits and the number of node objects alive in its tree.
constexpr uint32_t kTopBit = 0x80000000u;
constexpr uint32_t kHeldBit = 0x40000000u;  // the document's element: never given back
constexpr uint32_t kCountMask = 0x3FFFFFFFu;
constexpr uint32_t kTextName = 0xFFFFFFFFu;  // the name field of a text node

// A node: an element, or a text (name kTextName). Children are linked by
// index from the first to the last, so that appending is one step.
struct Node {
  uint32_t name;    // interned name, or kTextName
  uint32_t parent;  // the parent's index, or kTopBit | flags | object count
  uint32_t next;    // the next sibling
  uint32_t first;   // element: first child; text: value length
  uint32_t last;    // element: last child   } text: the value's address
  uint32_t attrs;   // element: first attribute }
};
static_assert(sizeof(Node) == 24, "a node is six words");

struct Attr {
  uint32_t name;
  uint32_t next;
  uint32_t length;
  uint32_t value[2];  // the value's address
};

const char* LoadPointer(const uint32_t* words) {
  const char* p;
  std::memcpy(&p, words, sizeof p);
  return p;
}
void StorePointer(uint32_t* words, const char* p) { std::memcpy(words, &p, sizeof p); }

// Records in fixed chunks: they never move, and growing copies nothing.
// Given-back records are linked through their `next` field and used again.
template <class T>
class RecordStore {
 public:
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunk = 1u << kChunkBits;

  T& operator[](uint32_t i) { return _chunks[i >> kChunkBits][i & (kChunk - 1)]; }
  const T& operator[](uint32_t i) const { return _chunks[i >> kChunkBits][i & (kChunk - 1)]; }

  // A new record (its fields not set), or kNone when the store is full.
  uint32_t Take() {
    if (_free != kNone) {
      uint32_t i = _free;
      _free = (*this)[i].next;
      return i;
    }
    if (_size == kMaxRecords) return kNone;
    if ((_size & (kChunk - 1)) == 0) _chunks.emplace_back(new T[kChunk]);  // may throw bad_alloc
    return _size++;
  }
  void Give(uint32_t i) {
    (*this)[i].next = _free;
    _free = i;
  }
  // Every record given back at once: the chunks go whole.
  void Clear() {
    _chunks.clear();
    _chunks.shrink_to_fit();
    _size = 0;
    _free = kNone;
  }

 private:
  // Indexes stay below the marker values.
  static constexpr uint32_t kMaxRecords = kTopBit - 1;
  std::vector<std::unique_ptr<T[]>> _chunks;
  uint32_t _size = 0;
  uint32_t _free = kNone;
};

// The text of values, each stored once. Small pieces come from chunks that
// grow up to a megabyte; a piece that is given back is used again for a value
// of the same size class; a large value has its own block.
class StringArena {
 public:
  StringArena() = default;
  StringArena(const StringArena&) = delete;
  StringArena& operator=(const StringArena&) = delete;
  ~StringArena() {
    for (char* block : _large) delete[] block;
  }

  // A copy of `size` (> 0) bytes; throws bad_alloc.
  const char* Store(const char* data, size_t size) {
    char* p = Place(size);
    std::memcpy(p, data, size);
    return p;
  }
  // Every piece given back at once: the chunks and blocks go whole.
  void Clear() {
    for (char* block : _large) delete[] block;
    _large.clear();
    _chunks.clear();
    _chunks.shrink_to_fit();
    for (std::vector<char*>& reuse : _free) std::vector<char*>().swap(reuse);
    _cursor = nullptr;
    _left = 0;
    _nextChunk = kFirstChunk;
  }
  void Give(const char* piece, size_t size) {
    if (size == 0) return;
    char* p = const_cast<char*>(piece);
    if (size > kSmall) {
      _large.erase(p);
      delete[] p;
      return;
    }
    // Any later value whose class is this one's fits in the piece.
    size_t cls = size / kClassBytes;
    if (cls == 0) return;  // a few bytes: not worth keeping
    _free[cls].push_back(p);
  }

 private:
  static constexpr size_t kSmall = 4096;
  static constexpr size_t kClassBytes = 8;
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLastChunk = 1024 * 1024;

  char* Place(size_t size) {
    if (size > kSmall) {
      std::unique_ptr<char[]> block(new char[size]);
      _large.insert(block.get());
      return block.release();
    }
    size_t cls = (size + kClassBytes - 1) / kClassBytes;
    std::vector<char*>& reuse = _free[cls];
    if (!reuse.empty()) {
      char* p = reuse.back();
      reuse.pop_back();
      return p;
    }
    if (size > _left) {
      size_t chunk = _nextChunk;
      if (_nextChunk < kLastChunk) _nextChunk *= 2;
      _chunks.emplace_back(new char[chunk]);
      _cursor = _chunks.back().get();
      _left = chunk;
    }
    char* p = _cursor;
    _cursor += size;
    _left -= size;
    return p;
  }

  std::vector<std::unique_ptr<char[]>> _chunks;
  char* _cursor = nullptr;
  size_t _left = 0;
  size_t _nextChunk = kFirstChunk;
  std::vector<char*> _free[kSmall / kClassBytes + 1];
  std::unordered_set<char*> _large;
};

// Element and attribute names, each kept once. The names a document is
// given are few and come again for every node: a small table answers nearly
// every look-up with one comparison.
class NameTable {
 public:
  // The name's number, or kNone for a name that is not an XML name (with a
  // message naming `what`). Throws bad_alloc.
  uint32_t Intern(const std::string& name, const char* what) {
    const Key key = KeyOf(name);
    Slot& slot = _slots[SlotOf(key)];
    if (slot.id != kNone && slot.key.length == key.length && slot.key.head == key.head && slot.key.tail == key.tail &&
        (key.length <= 16 || std::memcmp(slot.name.data(), name.data(), name.size()) == 0))
      return slot.id;
    auto found = _ids.find(name);
    uint32_t id;
    if (found != _ids.end()) {
      id = found->second;
    } else {
      if (!CheckName(name, what)) return kNone;
      id = static_cast<uint32_t>(_names.size());
      _names.push_back(name);
      try {
        _ids.emplace(name, id);
      } catch (...) {
        _names.pop_back();
        throw;
      }
    }
    slot.id = kNone;
    slot.name = name;
    slot.key = key;
    slot.id = id;
    return id;
  }
  const std::string& Name(uint32_t id) const { return _names[id]; }

 private:
  static constexpr int kSlotBits = 8;
  // A name of up to 16 bytes is told by its length and its first and last
  // eight bytes (overlapping, or the first ones padded with zeros) without
  // a comparison of its bytes.
  struct Key {
    uint64_t head = 0;
    uint64_t tail = 0;
    size_t length = 0;
  };
  struct Slot {
    std::string name;
    Key key;
    uint32_t id = kNone;
  };
  static Key KeyOf(const std::string& name) {
    Key key;
    key.length = name.size();
    if (name.size() >= 8) {
      std::memcpy(&key.head, name.data(), 8);
      std::memcpy(&key.tail, name.data() + name.size() - 8, 8);
    } else {
      std::memcpy(&key.head, name.data(), name.size());
    }
    return key;
  }
  static size_t SlotOf(const Key& key) {
    const uint64_t length = key.length;
    return static_cast<size_t>(((key.head ^ (length << 56) ^ length) * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
  }
  Slot _slots[size_t(1) << kSlotBits];
  std::vector<std::string> _names;
  std::unordered_map<std::string, uint32_t> _ids;
};

// ---------------------------------------------------------------------------
// The document

class XmlDocument;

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

class XmlElement;
class XmlText;

class XmlDocument final : public tarnxml::RefCounted<MORIDOMDocument> {
 public:
  XmlDocument() = default;
  ~XmlDocument() override {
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
  HRESULT SetText(uint32_t text, const std::string& value);
  // A node object of `node` went: the node's tree is given back when it
  // was the last one of that tree and the document does not hold the tree.
  void ObjectGone(uint32_t node);
  bool IsText(uint32_t node) const { return _nodes[node].name == kTextName; }
  bool IsAttached(uint32_t node) const {
    uint32_t parent = _nodes[node].parent;
    return !(parent & kTopBit) || (parent & kHeldBit);
  }
  std::string Describe(uint32_t node) const {
    return IsText(node) ? std::string("text node") : "element \"" + _names.Name(_nodes[node].name) + "\"";
  }
  // Serialises `root` and everything below it, laid out as the document
  // writer always has: two-space (or the option's) indentation, a
  // text-only element on one line, an empty element as "<name />".
  void Serialise(uint32_t root, tarnxml::XmlPieceSink& out, const std::string& indent) const;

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
  uint32_t NewNode(uint32_t name);
  uint32_t Top(uint32_t node) const {
    while (!(_nodes[node].parent & kTopBit)) node = _nodes[node].parent;
    return node;
  }
  void Link(uint32_t parent, uint32_t child);
  void FreeTree(uint32_t top);
  void PutEscaped(tarnxml::XmlPieceSink& out, const char* text, size_t size, bool attribute) const;

  struct Block {
    Block* next;
  };
  RecordStore<Node> _nodes;
  RecordStore<Attr> _attrs;
  StringArena _strings;
  NameTable _names;
  bool _hasDocumentElement = false;
  unsigned long _nodeObjects = 0;
  Block* _blocks = nullptr;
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

uint32_t XmlDocument::NewNode(uint32_t name) {
  uint32_t i = _nodes.Take();
  if (i == kNone) throw std::bad_alloc();
  Node& node = _nodes[i];
  node.name = name;
  node.parent = kTopBit | 1;  // the object about to be made
  node.next = kNone;
  node.first = name == kTextName ? 0 : kNone;
  node.last = kNone;
  node.attrs = kNone;
  if (name == kTextName) StorePointer(&node.last, nullptr);
  return i;
}

void XmlDocument::Link(uint32_t parent, uint32_t child) {
  Node& p = _nodes[parent];
  if (p.first == kNone) {
    p.first = child;
  } else {
    _nodes[p.last].next = child;
  }
  p.last = child;
}

void XmlDocument::ObjectGone(uint32_t node) {
  uint32_t top = Top(node);
  Node& t = _nodes[top];
  --t.parent;
  if ((t.parent & kCountMask) != 0 || (t.parent & kHeldBit)) return;
  // The last node object of a document without a document element: every
  // other tree went when its last object did, so this tree holds every
  // record left, and the stores are emptied whole instead of record by
  // record (the end of every build, just before the document goes).
  if (_nodeObjects == 1 && !_hasDocumentElement) {
    _nodes.Clear();
    _attrs.Clear();
    _strings.Clear();
    return;
  }
  FreeTree(top);
}

void XmlDocument::FreeTree(uint32_t top) {
  // Leaves first, with no stack: a deep tree cannot exhaust it.
  uint32_t n = top;
  for (;;) {
    Node& x = _nodes[n];
    if (x.name != kTextName && x.first != kNone) {
      n = x.first;
      continue;
    }
    const uint32_t next = x.next;
    const uint32_t parent = x.parent;
    if (x.name == kTextName) {
      _strings.Give(LoadPointer(&x.last), x.first);
    } else {
      for (uint32_t a = x.attrs; a != kNone;) {
        Attr& attr = _attrs[a];
        uint32_t after = attr.next;
        _strings.Give(LoadPointer(attr.value), attr.length);
        _attrs.Give(a);
        a = after;
      }
    }
    _nodes.Give(n);
    if (n == top) return;
    _nodes[parent].first = next;  // the parent's remaining children
    n = next != kNone ? next : parent;
  }
}

HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!(iid == IID_MORIUnknown)) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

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
    try {
      HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlAppendChild);
      if (FAILED(hr)) return hr;
      return document()->Attach(index(), child);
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
      return document()->SetAttribute(index(), name.str(), value.str());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

class XmlText final : public NodeObject<MORIDOMText> {
 public:
  using NodeObject::NodeObject;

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
      return document()->SetText(index(), value.str());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

// The document and node of an interface pointer of this service; false for
// anything else (a node of another implementation, a document).
bool AsNode(MORIDOMNode* node, XmlDocument*& document, uint32_t& index) {
  if (!node) return false;
  const std::type_info& type = typeid(*node);
  if (type == typeid(XmlElement)) {
    auto* element = static_cast<XmlElement*>(node);
    document = element->document();
    index = element->index();
    return true;
  }
  if (type == typeid(XmlText)) {
    auto* text = static_cast<XmlText*>(node);
    document = text->document();
    index = text->index();
    return true;
  }
  return false;
}

HRESULT XmlDocument::Attach(uint32_t parent, MORIDOMNode* child) {
  if (!child) {
    tarnxml::ReportError("XML appendChild: no node to append");
    return E_INVALIDARG;
  }
  XmlDocument* owner = nullptr;
  uint32_t index = kNone;
  if (!AsNode(child, owner, index)) {
    tarnxml::ReportError("XML appendChild: the node to append is not an element or text node of this service");
    return E_INVALIDARG;
  }
  if (owner != this) {
    tarnxml::ReportError("XML appendChild: " + owner->Describe(index) + " belongs to another document");
    return E_INVALIDARG;
  }
  if (IsAttached(index)) {
    tarnxml::ReportError("XML appendChild: " + Describe(index) + " is already attached");
    return E_FAIL;
  }
  // The child is the top of its own tree: below itself means the parent is
  // in that tree.
  uint32_t top = Top(parent);
  if (top == index) {
    tarnxml::ReportError("XML appendChild: " + Describe(index) + " cannot be appended below itself");
    return E_INVALIDARG;
  }
  Node& c = _nodes[index];
  const uint32_t objects = c.parent & kCountMask;
  c.parent = parent;
  Link(parent, index);
  _nodes[top].parent += objects;  // the child's objects now keep the parent's tree
  return S_OK;
}

HRESULT XmlDocument::SetAttribute(uint32_t element, const std::string& name, const std::string& value) {
  uint32_t id = _names.Intern(name, "XML attribute name");
  if (id == kNone) return E_INVALIDARG;
  if (!CheckAttributeValue(name, value)) return E_INVALIDARG;
  if (value.size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  const char* stored = value.empty() ? nullptr : _strings.Store(value.data(), value.size());
  Node& node = _nodes[element];
  uint32_t last = kNone;
  for (uint32_t a = node.attrs; a != kNone; a = _attrs[a].next) {
    Attr& attr = _attrs[a];
    if (attr.name == id) {
      _strings.Give(LoadPointer(attr.value), attr.length);
      StorePointer(attr.value, stored);
      attr.length = static_cast<uint32_t>(value.size());
      return S_OK;
    }
    last = a;
  }
  uint32_t a = kNone;
  try {
    a = _attrs.Take();
  } catch (...) {
    _strings.Give(stored, value.size());
    throw;
  }
  if (a == kNone) {
    _strings.Give(stored, value.size());
    return E_OUTOFMEMORY;
  }
  Attr& attr = _attrs[a];
  attr.name = id;
  attr.next = kNone;
  attr.length = static_cast<uint32_t>(value.size());
  StorePointer(attr.value, stored);
  if (last == kNone) {
    _nodes[element].attrs = a;
  } else {
    _attrs[last].next = a;
  }
  return S_OK;
}

HRESULT XmlDocument::SetText(uint32_t text, const std::string& value) {
  if (value.size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  const char* stored = value.empty() ? nullptr : _strings.Store(value.data(), value.size());
  Node& node = _nodes[text];
  _strings.Give(LoadPointer(&node.last), node.first);
  StorePointer(&node.last, stored);
  node.first = static_cast<uint32_t>(value.size());
  return S_OK;
}

// Which bytes a value cannot be written as: in text the markup characters
// and the carriage return (a parser would read a raw one back as a line
// feed); in attribute values "&", "<", the quote and the white space a parser
// would turn into spaces.
struct EscapeTable {
  unsigned char text[256] = {};
  unsigned char attribute[256] = {};
  constexpr EscapeTable() {
    for (int c : {'&', '<', '>', '\r'}) text[c] = 1;
    for (int c = 0; c < 32; ++c) attribute[c] = 1;
    for (int c : {'&', '<', '"'}) attribute[c] = 1;
  }
};
constexpr EscapeTable kEscapes;

// Eight bytes at a time: whether a word holds a byte that the text, or an
// attribute value, cannot be written as (exact for "any", not for "which").
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;
inline uint64_t HasZeroByte(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
inline uint64_t HasByte(uint64_t w, unsigned char c) { return HasZeroByte(w ^ (kOnes * c)); }
inline bool TextWordNeedsEscape(uint64_t w) {
  return (HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '>') | HasByte(w, '\r')) != 0;
}
inline bool AttributeWordNeedsEscape(uint64_t w) {
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;  // a byte below 0x20
  return (control | HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '"')) != 0;
}

void XmlDocument::PutEscaped(tarnxml::XmlPieceSink& out, const char* text, size_t size, bool attribute) const {
  const unsigned char* table = attribute ? kEscapes.attribute : kEscapes.text;
  size_t start = 0;
  size_t i = 0;
  while (i < size) {
    // Words with nothing to escape are passed over whole; the bytes of a
    // word that holds something are looked at one by one.
    size_t end = size;
    if (size - i >= 8) {
      uint64_t word;
      std::memcpy(&word, text + i, sizeof word);
      if (!(attribute ? AttributeWordNeedsEscape(word) : TextWordNeedsEscape(word))) {
        i += 8;
        continue;
      }
      end = i + 8;
    }
    for (; i < end; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (!table[c]) continue;
      out.Put(text + start, i - start);
      start = i + 1;
      switch (c) {
        case '&':
          out.Put("&amp;", 5);
          break;
        case '<':
          out.Put("&lt;", 4);
          break;
        case '>':
          out.Put("&gt;", 4);
          break;
        case '"':
          out.Put("&quot;", 6);
          break;
        default: {
          char reference[5] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
          out.Put(reference, sizeof reference);
        }
      }
    }
  }
  out.Put(text + start, size - start);
}

void XmlDocument::Serialise(uint32_t root, tarnxml::XmlPieceSink& out, const std::string& indent) const {
  // Whether the next start or end tag goes on a new line, indented: not
  // after text, so that text stays exactly where it stands.
  enum : unsigned { kNewline = 1, kIndent = 2 };
  const bool indented = !indent.empty();
  // The indentation of every depth reached so far, put in one piece.
  std::string indents;
  const auto putIndent = [&](unsigned depth) {
    const size_t bytes = depth * indent.size();
    while (indents.size() < bytes) indents += indent;
    out.Put(indents.data(), bytes);
  };
  const auto putName = [&](uint32_t name) {
    const std::string& text = _names.Name(name);
    out.Put(text.data(), text.size());
  };
  unsigned flags = kIndent;
  unsigned depth = 0;
  uint32_t n = root;
  do {
    const Node& x = _nodes[n];
    if (x.name == kTextName) {
      PutEscaped(out, LoadPointer(&x.last), x.first, false);
      flags = 0;
    } else {
      if (flags & kNewline) out.Put('\n');
      if ((flags & kIndent) && indented) putIndent(depth);
      flags = kNewline | kIndent;
      out.Put('<');
      putName(x.name);
      for (uint32_t a = x.attrs; a != kNone; a = _attrs[a].next) {
        const Attr& attr = _attrs[a];
        out.Put(' ');
        putName(attr.name);
        out.Put("=\"", 2);
        PutEscaped(out, LoadPointer(attr.value), attr.length, true);
        out.Put('"');
      }
      if (x.first == kNone) {
        out.Put(" />", 3);
      } else {
        out.Put('>');
        n = x.first;
        ++depth;
        continue;
      }
    }
    while (n != root) {
      if (_nodes[n].next != kNone) {
        n = _nodes[n].next;
        break;
      }
      n = _nodes[n].parent;
      --depth;
      if (flags & kNewline) out.Put('\n');
      if ((flags & kIndent) && indented) putIndent(depth);
      out.Put("</", 2);
      putName(_nodes[n].name);
      out.Put('>');
      flags = kNewline | kIndent;
    }
  } while (n != root);
  if (flags & kNewline) out.Put('\n');
}

HRESULT XmlDocument::QueryInterface(const MORIID& iid, void** out) { return AnswerUnknown(this, iid, out); }

HRESULT XmlDocument::appendChild(MORIDOMNode* child) {
  try {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kXmlAppendChild);
    if (FAILED(hr)) return hr;
    XmlDocument* owner = nullptr;
    uint32_t index = kNone;
    bool ours = AsNode(child, owner, index);
    if (ours && owner->IsText(index)) {
      tarnxml::ReportError("XML appendChild: a document holds only an element");
      return E_INVALIDARG;
    }
    if (_hasDocumentElement) {
      tarnxml::ReportError("XML appendChild: the document already has its document element");
      return E_FAIL;
    }
    if (!child) {
      tarnxml::ReportError("XML appendChild: no node to append");
      return E_INVALIDARG;
    }
    if (!ours) {
      tarnxml::ReportError("XML appendChild: the node to append is not an element or text node of this service");
      return E_INVALIDARG;
    }
    if (owner != this) {
      tarnxml::ReportError("XML appendChild: " + owner->Describe(index) + " belongs to another document");
      return E_INVALIDARG;
    }
    if (IsAttached(index)) {
      tarnxml::ReportError("XML appendChild: " + Describe(index) + " is already attached");
      return E_FAIL;
    }
    _nodes[index].parent |= kHeldBit;  // the document's element lives as long as the document
    _hasDocumentElement = true;
    return S_OK;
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
    uint32_t id = _names.Intern(name.str(), "XML element name");
    if (id == kNone) return E_INVALIDARG;
    uint32_t node = NewNode(id);
    void* block;
    try {
      block = TakeBlock(sizeof(XmlElement));
    } catch (...) {
      _nodes.Give(node);
      throw;
    }
    element = MORIDOMElement_var(::new (block) XmlElement(this, node));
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
    if (text.str().size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    uint32_t node = NewNode(kTextName);
    void* block;
    try {
      if (!text.str().empty()) SetText(node, text.str());
      block = TakeBlock(sizeof(XmlText));
    } catch (...) {
      FreeTree(node);
      throw;
    }
    textNode = MORIDOMText_var(::new (block) XmlText(this, node));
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
      document = MORIDOMDocument_var(new XmlDocument());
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
      if (!element) {
        tarnxml::ReportError("cannot write the XML document \"" + path.str() + "\": " +
                             (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      tarnxml::XmlWriteOptions options;
      hr = tarnxml::ParseXmlWriteOptions(optionNames, optionValues, options);
      if (FAILED(hr)) return hr;
      const XmlDocument* document = element->document();
      const uint32_t top = element->index();
      return tarnxml::WriteXmlFile([&](tarnxml::XmlPieceSink& out) { document->Serialise(top, out, options.indent); },
                                   path);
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
