// Inside the XML document service: the append-only store of one document.
//
// Nodes are small fixed records in chunks, linked by index (parent, first
// and last child, next sibling); element and attribute names are interned
// once; text and attribute values are stored once in a string arena. A node
// is made at the top of its own tree; linking it below a parent copies and
// moves nothing. The top record of every tree counts the node objects alive
// in that tree (see MORXMLDOM.cpp), so that a tree nothing can reach any
// more is given back for reuse. What is called for every node stays inline
// here. Only the XML room includes this.
#ifndef TARNXML_PLATFORM_XML_NODE_STORE_H
#define TARNXML_PLATFORM_XML_NODE_STORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarnxml::dom {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// The parent field of a node at the top of a tree (attached to no element)
// holds these bits and the number of node objects alive in its tree.
constexpr uint32_t kTopBit = 0x80000000u;
constexpr uint32_t kHeldBit = 0x40000000u;  // the document's element: never given back
// A node appended to the frame of a document written while it is made: the
// top of its own tree until it is written; its `next` field holds the number
// of the stream channel it waits in.
constexpr uint32_t kStreamBit = 0x20000000u;
constexpr uint32_t kCountMask = 0x1FFFFFFFu;
constexpr uint32_t kTextName = 0xFFFFFFFFu;  // the name field of a text node
// An element that holds one text and nothing else, made in one call (an
// item): its name field is the name with this bit, and it keeps the text in
// itself as a text node does (`first` the length, `last` its address): one
// record instead of two. The bit is set in kTextName too.
constexpr uint32_t kInlineTextBit = 0x80000000u;
// An item whose text is plain: ASCII without control characters and
// without a character that is written escaped, so that it is written as it
// is. Set with kInlineTextBit only.
constexpr uint32_t kPlainTextBit = 0x40000000u;
constexpr uint32_t kItemNameMask = 0x3FFFFFFFu;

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

inline const char* LoadPointer(const uint32_t* words) {
  const char* p;
  std::memcpy(&p, words, sizeof p);
  return p;
}
inline void StorePointer(uint32_t* words, const char* p) { std::memcpy(words, &p, sizeof p); }

// A text node's value, or an item element's text.
inline const char* TextData(const Node& node) { return LoadPointer(&node.last); }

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
    // A chunk kept from before a rewind is used again.
    if ((_size & (kChunk - 1)) == 0 && (_size >> kChunkBits) == _chunks.size())
      _chunks.emplace_back(new T[kChunk]);  // may throw bad_alloc
    return _size++;
  }
  uint32_t size() const { return _size; }
  // Every record from `size` on given back at once (their chunks kept), and
  // the given-back records forgotten.
  void Rewind(uint32_t size) {
    _size = size;
    _free = kNone;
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
// of the same size class (eight bytes each); a large value has its own block.
class StringArena {
 public:
  StringArena() = default;
  StringArena(const StringArena&) = delete;
  StringArena& operator=(const StringArena&) = delete;
  ~StringArena();

  // A copy of `size` (> 0) bytes; throws bad_alloc.
  const char* Store(const char* data, size_t size) {
    char* p = Place(size);
    std::memcpy(p, data, size);
    return p;
  }
  // Every piece given back at once: the chunks and blocks go whole.
  void Clear();
  // Takes a piece back for later values. Never throws: it runs as nodes are
  // released, in destructors; a small piece that cannot be listed for reuse
  // (no memory for the list) stays in its chunk until the arena goes.
  void Give(const char* piece, size_t size) noexcept;

  // Where the arena stands now: Rewind() gives back at once every piece
  // placed after it (the chunks are kept for the pieces to come). The pieces
  // given back before are forgotten.
  void SetMark();
  void Rewind();

 private:
  static constexpr size_t kSmall = 4096;
  static constexpr size_t kClassBytes = 8;
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLastChunk = 1024 * 1024;

  // A small value takes a whole number of class units, so that a piece
  // given back serves the next value of its class, whatever its exact size:
  // a document made and let go node by node takes the same pieces again
  // instead of growing.
  char* Place(size_t size) {
    if (size > kSmall) return PlaceLarge(size);
    size_t cls = (size + kClassBytes - 1) / kClassBytes;
    std::vector<char*>& reuse = _free[cls];
    if (!reuse.empty()) {
      char* p = reuse.back();
      reuse.pop_back();
      return p;
    }
    const size_t bytes = cls * kClassBytes;
    if (bytes > _left) NewChunk();
    char* p = _cursor;
    _cursor += bytes;
    _left -= bytes;
    return p;
  }
  char* PlaceLarge(size_t size);
  void NewChunk();

  std::vector<std::unique_ptr<char[]>> _chunks;
  std::vector<size_t> _chunkSizes;
  size_t _current = size_t(-1);  // the chunk _cursor is in
  char* _cursor = nullptr;
  size_t _left = 0;
  size_t _nextChunk = kFirstChunk;
  // The mark, and the large blocks placed after it.
  bool _marked = false;
  size_t _markChunk = size_t(-1);
  char* _markCursor = nullptr;
  size_t _markLeft = 0;
  std::vector<char*> _largeSinceMark;
  bool _freeHeld = false;  // a piece was given back since the lists were last emptied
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
    return InternSlow(name, what, key, slot);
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
  // A name the slot does not hold: found in (or added to) the whole table,
  // and put into the slot.
  uint32_t InternSlow(const std::string& name, const char* what, const Key& key, Slot& slot);

  Slot _slots[size_t(1) << kSlotBits];
  std::vector<std::string> _names;
  std::unordered_map<std::string, uint32_t> _ids;
};

// A document's records, values and names.
class NodeStore {
 public:
  // A new node at the top of its own tree, counting the one object about to
  // be made for it; an element with `name`, or a text node for kTextName.
  // Throws bad_alloc, also when the store is full.
  uint32_t NewNode(uint32_t name);
  // Links `child` as the last child of element `parent`.
  void Link(uint32_t parent, uint32_t child) {
    Node& p = nodes[parent];
    if (p.first == kNone) {
      p.first = child;
    } else {
      nodes[p.last].next = child;
    }
    p.last = child;
  }
  // The top of the tree that holds `node`.
  uint32_t Top(uint32_t node) const {
    while (!(nodes[node].parent & kTopBit)) node = nodes[node].parent;
    return node;
  }
  // Gives back the tree below `top` (leaves first, with no stack).
  void FreeTree(uint32_t top);
  // Every record, value and piece given back at once.
  void Clear();
  // Every record, value and piece made from now on is given back at once by
  // Rewind(), when nothing made since is wanted any more (a document written
  // while it is made, between two nodes); what was given back before is
  // forgotten.
  void SetMark() {
    _marked = true;
    _markNodes = nodes.size();
    _markAttrs = attrs.size();
    nodes.Rewind(_markNodes);
    attrs.Rewind(_markAttrs);
    strings.SetMark();
  }
  void Rewind() {
    if (!_marked) return;
    nodes.Rewind(_markNodes);
    attrs.Rewind(_markAttrs);
    strings.Rewind();
  }
  // Sets (or replaces) attribute `name` of `element`, and the value of text
  // node `text`. False when the value or the store is too large; throw
  // bad_alloc.
  bool SetAttribute(uint32_t element, uint32_t name, const std::string& value);
  bool SetText(uint32_t text, const std::string& value);
  // A new element `name` holding `value` in itself (kInlineTextBit), at the
  // top of its own tree with no object. kNone when the value is too long;
  // throws bad_alloc.
  uint32_t NewItem(uint32_t name, const std::string& value, bool plain);

  RecordStore<Node> nodes;
  RecordStore<Attr> attrs;
  StringArena strings;
  NameTable names;

 private:
  // A stored copy of `value` (null for an empty one) in `stored`; false when
  // the value is too long for a record.
  bool StoreValue(const std::string& value, const char*& stored);
  bool _marked = false;
  uint32_t _markNodes = 0;
  uint32_t _markAttrs = 0;
};

inline uint32_t NodeStore::NewNode(uint32_t name) {
  uint32_t i = nodes.Take();
  if (i == kNone) throw std::bad_alloc();
  Node& node = nodes[i];
  node.name = name;
  node.parent = kTopBit | 1;  // the object about to be made
  node.next = kNone;
  node.first = name == kTextName ? 0 : kNone;
  node.last = kNone;
  node.attrs = kNone;
  if (name == kTextName) StorePointer(&node.last, nullptr);
  return i;
}

inline void StringArena::Give(const char* piece, size_t size) noexcept {
  if (size == 0) return;
  char* p = const_cast<char*>(piece);
  if (size > kSmall) {
    _large.erase(p);
    delete[] p;
    return;
  }
  // The piece is its class's whole size.
  try {
    _free[(size + kClassBytes - 1) / kClassBytes].push_back(p);
    _freeHeld = true;
  } catch (const std::bad_alloc&) {
  }
}

inline bool NodeStore::StoreValue(const std::string& value, const char*& stored) {
  if (value.size() > 0xFFFFFFFFu) return false;
  stored = value.empty() ? nullptr : strings.Store(value.data(), value.size());
  return true;
}

inline bool NodeStore::SetAttribute(uint32_t element, uint32_t name, const std::string& value) {
  const char* stored = nullptr;
  if (!StoreValue(value, stored)) return false;
  uint32_t last = kNone;
  for (uint32_t a = nodes[element].attrs; a != kNone; a = attrs[a].next) {
    Attr& attr = attrs[a];
    if (attr.name == name) {
      strings.Give(LoadPointer(attr.value), attr.length);
      StorePointer(attr.value, stored);
      attr.length = static_cast<uint32_t>(value.size());
      return true;
    }
    last = a;
  }
  uint32_t a = kNone;
  try {
    a = attrs.Take();
  } catch (...) {
    strings.Give(stored, value.size());
    throw;
  }
  if (a == kNone) {
    strings.Give(stored, value.size());
    return false;
  }
  Attr& attr = attrs[a];
  attr.name = name;
  attr.next = kNone;
  attr.length = static_cast<uint32_t>(value.size());
  StorePointer(attr.value, stored);
  if (last == kNone) {
    nodes[element].attrs = a;
  } else {
    attrs[last].next = a;
  }
  return true;
}

inline uint32_t NodeStore::NewItem(uint32_t name, const std::string& value, bool plain) {
  const char* stored = nullptr;
  if (!StoreValue(value, stored)) return kNone;
  uint32_t i = nodes.Take();
  if (i == kNone) {
    strings.Give(stored, value.size());
    throw std::bad_alloc();
  }
  Node& node = nodes[i];
  node.name = name | kInlineTextBit | (plain ? kPlainTextBit : 0);
  node.parent = kTopBit;
  node.next = kNone;
  node.first = static_cast<uint32_t>(value.size());
  StorePointer(&node.last, stored);
  return i;
}

inline bool NodeStore::SetText(uint32_t text, const std::string& value) {
  const char* stored = nullptr;
  if (!StoreValue(value, stored)) return false;
  Node& node = nodes[text];
  strings.Give(TextData(node), node.first);
  StorePointer(&node.last, stored);
  node.first = static_cast<uint32_t>(value.size());
  return true;
}

}  // namespace tarnxml::dom

#endif
