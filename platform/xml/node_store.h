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

inline const char* LoadPointer(const uint32_t* words) {
  const char* p;
  std::memcpy(&p, words, sizeof p);
  return p;
}
inline void StorePointer(uint32_t* words, const char* p) { std::memcpy(words, &p, sizeof p); }

// A text node's value.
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

 private:
  static constexpr size_t kSmall = 4096;
  static constexpr size_t kClassBytes = 8;
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLastChunk = 1024 * 1024;

  char* Place(size_t size) {
    if (size > kSmall) return PlaceLarge(size);
    size_t cls = (size + kClassBytes - 1) / kClassBytes;
    std::vector<char*>& reuse = _free[cls];
    if (!reuse.empty()) {
      char* p = reuse.back();
      reuse.pop_back();
      return p;
    }
    if (size > _left) NewChunk();
    char* p = _cursor;
    _cursor += size;
    _left -= size;
    return p;
  }
  char* PlaceLarge(size_t size);
  void NewChunk();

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
  // Sets (or replaces) attribute `name` of `element`, and the value of text
  // node `text`. False when the value or the store is too large; throw
  // bad_alloc.
  bool SetAttribute(uint32_t element, uint32_t name, const std::string& value);
  bool SetText(uint32_t text, const std::string& value);

  RecordStore<Node> nodes;
  RecordStore<Attr> attrs;
  StringArena strings;
  NameTable names;

 private:
  // A stored copy of `value` (null for an empty one) in `stored`; false when
  // the value is too long for a record.
  bool StoreValue(const std::string& value, const char*& stored);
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
  // Any later value whose class is this one's fits in the piece.
  size_t cls = size / kClassBytes;
  if (cls == 0) return;  // a few bytes: not worth keeping
  try {
    _free[cls].push_back(p);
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
