// The document store's parts that are not called for every node: growing
// and emptying the string arena, the name table's full look-up, giving trees
// back, and setting values.
#include "platform/xml/node_store.h"

#include "platform/xml/xml_checks.h"

namespace tarnxml::dom {

StringArena::~StringArena() {
  for (char* block : _large) delete[] block;
}

void StringArena::Clear() {
  for (char* block : _large) delete[] block;
  _large.clear();
  _chunks.clear();
  _chunks.shrink_to_fit();
  for (std::vector<char*>& reuse : _free) std::vector<char*>().swap(reuse);
  _cursor = nullptr;
  _left = 0;
  _nextChunk = kFirstChunk;
}

void StringArena::Give(const char* piece, size_t size) {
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

char* StringArena::PlaceLarge(size_t size) {
  std::unique_ptr<char[]> block(new char[size]);
  _large.insert(block.get());
  return block.release();
}

void StringArena::NewChunk() {
  size_t chunk = _nextChunk;
  if (_nextChunk < kLastChunk) _nextChunk *= 2;
  _chunks.emplace_back(new char[chunk]);
  _cursor = _chunks.back().get();
  _left = chunk;
}

uint32_t NameTable::InternSlow(const std::string& name, const char* what, const Key& key, Slot& slot) {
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

void NodeStore::FreeTree(uint32_t top) {
  // Leaves first, with no stack: a deep tree cannot exhaust it.
  uint32_t n = top;
  for (;;) {
    Node& x = nodes[n];
    if (x.name != kTextName && x.first != kNone) {
      n = x.first;
      continue;
    }
    const uint32_t next = x.next;
    const uint32_t parent = x.parent;
    if (x.name == kTextName) {
      strings.Give(TextData(x), x.first);
    } else {
      for (uint32_t a = x.attrs; a != kNone;) {
        Attr& attr = attrs[a];
        uint32_t after = attr.next;
        strings.Give(LoadPointer(attr.value), attr.length);
        attrs.Give(a);
        a = after;
      }
    }
    nodes.Give(n);
    if (n == top) return;
    nodes[parent].first = next;  // the parent's remaining children
    n = next != kNone ? next : parent;
  }
}

void NodeStore::Clear() {
  nodes.Clear();
  attrs.Clear();
  strings.Clear();
}

bool NodeStore::StoreValue(const std::string& value, const char*& stored) {
  if (value.size() > 0xFFFFFFFFu) return false;
  stored = value.empty() ? nullptr : strings.Store(value.data(), value.size());
  return true;
}

bool NodeStore::SetAttribute(uint32_t element, uint32_t name, const std::string& value) {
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

bool NodeStore::SetText(uint32_t text, const std::string& value) {
  const char* stored = nullptr;
  if (!StoreValue(value, stored)) return false;
  Node& node = nodes[text];
  strings.Give(TextData(node), node.first);
  StorePointer(&node.last, stored);
  node.first = static_cast<uint32_t>(value.size());
  return true;
}

}  // namespace tarnxml::dom
