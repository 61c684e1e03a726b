// The document store's parts that are not called for every node: growing
// and emptying the string arena, the name table's full look-up, and giving
// trees back.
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
  _chunkSizes.clear();
  _current = size_t(-1);
  _marked = false;
  _largeSinceMark.clear();
  for (std::vector<char*>& reuse : _free) std::vector<char*>().swap(reuse);
  _cursor = nullptr;
  _left = 0;
  _nextChunk = kFirstChunk;
}

char* StringArena::PlaceLarge(size_t size) {
  std::unique_ptr<char[]> block(new char[size]);
  _large.insert(block.get());
  if (_marked) {
    try {
      _largeSinceMark.push_back(block.get());
    } catch (...) {
      _large.erase(block.get());
      throw;
    }
  }
  return block.release();
}

void StringArena::NewChunk() {
  // A chunk kept from before a rewind is used again.
  if (_current + 1 < _chunks.size()) {
    ++_current;
    _cursor = _chunks[_current].get();
    _left = _chunkSizes[_current];
    return;
  }
  size_t chunk = _nextChunk;
  _chunkSizes.reserve(_chunks.size() + 1);
  _chunks.emplace_back(new char[chunk]);
  _chunkSizes.push_back(chunk);
  if (_nextChunk < kLastChunk) _nextChunk *= 2;
  _current = _chunks.size() - 1;
  _cursor = _chunks.back().get();
  _left = chunk;
}

void StringArena::SetMark() {
  for (std::vector<char*>& reuse : _free) reuse.clear();
  _freeHeld = false;
  _marked = true;
  _markChunk = _current;
  _markCursor = _cursor;
  _markLeft = _left;
  _largeSinceMark.clear();
}

void StringArena::Rewind() {
  if (!_marked) return;
  if (_freeHeld) {
    for (std::vector<char*>& reuse : _free) reuse.clear();
    _freeHeld = false;
  }
  for (char* block : _largeSinceMark) {
    if (_large.erase(block)) delete[] block;  // not given back already
  }
  _largeSinceMark.clear();
  _current = _markChunk;
  _cursor = _markCursor;
  _left = _markLeft;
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
    if (!(x.name & kInlineTextBit) && x.first != kNone) {
      n = x.first;
      continue;
    }
    const uint32_t next = x.next;
    const uint32_t parent = x.parent;
    if (x.name & kInlineTextBit) {  // a text node, or an item holding its text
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
  _marked = false;
  nodes.Clear();
  attrs.Clear();
  strings.Clear();
}

}  // namespace tarnxml::dom
