// tarnxml::TextIndex: the numbers of texts that the caller keeps, found by
// the text.
//
// An open-addressing table of 64-bit slots: a number (plus one; zero is a
// free slot) in the low half, the high half of its text's hash in the high
// half, so that a probe that meets another text is passed over without
// reading that text. It is half full at most. Made for the many look-ups of
// a build or a view (the paths of a folder's documents, the texts of a
// written document), where a node-based map pays an allocation and a few
// cache misses for each.
//
// Use: Reserve one more, Look the text up, and when it is not held, Put its
// new number at the place Look found. Reserve may throw std::bad_alloc and
// then leaves the index as it was; Look and Put allocate nothing.
#ifndef TARNXML_PLATFORM_TEXT_TEXT_INDEX_H
#define TARNXML_PLATFORM_TEXT_TEXT_INDEX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tarnxml {

class TextIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Where a text stands: its number (kNone when it is not held) and, then,
  // the place for it.
  struct Place {
    uint32_t number = kNone;
    size_t slot = 0;
    uint64_t hash = 0;
  };

  size_t size() const { return _count; }

  // Room for `count` numbers in all; `textOf(number)` gives a held number's
  // text back, to place it again when the table grows.
  template <class TextOf>
  void Reserve(size_t count, const TextOf& textOf) {
    if (count * 2 <= _slots.size()) return;
    size_t size = _slots.empty() ? kFirstSize : _slots.size();
    while (size < count * 2) size *= 2;
    std::vector<uint64_t> slots(size, 0);
    const size_t mask = size - 1;
    for (uint64_t held : _slots) {
      if (held == 0) continue;
      const uint64_t hash = Hash(textOf(static_cast<uint32_t>(held) - 1));
      size_t slot = hash & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = Tagged(hash, static_cast<uint32_t>(held) - 1);
    }
    _slots.swap(slots);
  }

  // The number held for `text`, or where it would go. Reserve comes first,
  // for one more than the index holds.
  template <class TextOf>
  Place Look(std::string_view text, const TextOf& textOf) const {
    Place place;
    place.hash = Hash(text);
    const uint64_t tag = place.hash & kTagBits;
    const size_t mask = _slots.size() - 1;
    for (size_t slot = place.hash & mask;; slot = (slot + 1) & mask) {
      const uint64_t held = _slots[slot];
      if (held == 0) {
        place.slot = slot;
        return place;
      }
      const uint32_t number = static_cast<uint32_t>(held) - 1;
      if ((held & kTagBits) == tag && textOf(number) == text) {
        place.number = number;
        return place;
      }
    }
  }

  // Notes `number` (below kNone) for the text that Look did not find at
  // `place`, with nothing put in between.
  void Put(const Place& place, uint32_t number) {
    _slots[place.slot] = Tagged(place.hash, number);
    ++_count;
  }

  // Everything given back.
  void Clear() {
    std::vector<uint64_t>().swap(_slots);
    _count = 0;
  }

 private:
  static constexpr size_t kFirstSize = 1024;
  static constexpr uint64_t kTagBits = 0xFFFFFFFF00000000ULL;

  static uint64_t Hash(std::string_view text) { return std::hash<std::string_view>()(text); }
  static uint64_t Tagged(uint64_t hash, uint32_t number) { return (hash & kTagBits) | (uint64_t(number) + 1); }

  std::vector<uint64_t> _slots;
  size_t _count = 0;
};

}  // namespace tarnxml

#endif
