// The ledger of a build's identities: what each global identifier and each
// reference UUID was first given to, so that one standing for two different
// things is noticed (TARNIdentityLedger.cpp).
#ifndef TARNXML_BUILDER_TARNIDENTITYLEDGER_H
#define TARNXML_BUILDER_TARNIDENTITYLEDGER_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/design/MORProductStructure.h"

class TARNIdentityLedger {
 public:
  // The `what` of _NoteIdentity.
  enum class SourceKind { kReference = 0, kRepresentation = 1, kInstance = 2 };

  struct Source {
    SourceKind kind;
    MORIPrdASMReference* holder;   // the reference (or, for an instance, the one holding it)
    MORIPrdASMInstance* instance;  // null unless an instance
  };

  // An identifier or UUID text as two 64-bit hashes: a build notes one per
  // node, so the ledger keeps 16 bytes instead of the text. The hashes take
  // the text eight bytes at a time with two different mixes; two texts that
  // are not made to collide share both with a chance of about n^2 / 2^128.
  // The key {0, 0} marks an empty slot and is never given.
  struct Key {
    uint64_t a;
    uint64_t b;
    bool operator==(const Key& other) const { return a == other.a && b == other.b; }
  };
  static Key KeyOf(const std::string& text);

  // A table from keys to values in one array (open addressing, linear
  // probing, at most half full): a look-up allocates nothing, and the array
  // grows by doubling, so a table reserved for what a build will note is
  // allocated once.
  template <typename Value>
  class Table {
   public:
    struct Slot {
      Key key;
      Value value;
    };
    // Room for `count` keys without growing.
    void Reserve(size_t count) {
      size_t capacity = 16;
      while (capacity < 2 * count) capacity *= 2;
      if (capacity > _slots.size()) _Rehash(capacity);
    }
    // The slot of `key`, and whether it was made now with `value`; an
    // existing slot keeps its value.
    std::pair<Slot*, bool> Emplace(const Key& key, const Value& value) {
      if (2 * (_size + 1) > _slots.size()) _Rehash(_slots.empty() ? 16 : 2 * _slots.size());
      Slot* slot = _Find(key);
      if (slot->key == key) return {slot, false};
      slot->key = key;
      slot->value = value;
      ++_size;
      return {slot, true};
    }
    size_t Size() const { return _size; }

   private:
    // The slot of `key`, or the empty slot where it would go.
    Slot* _Find(const Key& key) {
      const size_t mask = _slots.size() - 1;
      // The mix spreads keys whose low bits agree (texts that differ only
      // in their last bytes) over the array.
      size_t index = static_cast<size_t>((key.a ^ key.b) * 0x9E3779B97F4A7C15ull >> 32) & mask;
      for (;;) {
        Slot& slot = _slots[index];
        if (slot.key == key || (slot.key.a == 0 && slot.key.b == 0)) return &slot;
        index = (index + 1) & mask;
      }
    }
    void _Rehash(size_t capacity) {
      std::vector<Slot> old(capacity, Slot{Key{0, 0}, Value{}});
      old.swap(_slots);
      for (const Slot& slot : old)
        if (slot.key.a != 0 || slot.key.b != 0) *_Find(slot.key) = slot;
    }
    std::vector<Slot> _slots;
    size_t _size = 0;
  };

  // A reference UUID's first reference, and that reference's identifier.
  struct UuidEntry {
    Source source;
    Key id;
  };

  // Whether tarnGen_CustomUuid was set when the build began: identifiers
  // then hang on names only.
  bool customSeed = false;
  // The first instance (and, with the seed variable, reference) each
  // identifier was given to, and the first reference of each UUID.
  Table<Source> byUniqueId;
  Table<UuidEntry> byUuid;
  // Pairs of documents (the lesser first) whose clash was told.
  std::set<std::pair<std::string, std::string>> told;
  // Design documents given their check-mode hint.
  std::unordered_set<MORIPrdASMReference*> hinted;
  size_t hints = 0;
};

#endif
