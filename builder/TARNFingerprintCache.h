// TARNFingerprintCache: the global identifiers' fingerprints a build
// computed lately (identifiers.cpp).
#ifndef TARNXML_BUILDER_TARNFINGERPRINTCACHE_H
#define TARNXML_BUILDER_TARNFINGERPRINTCACHE_H

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The fingerprints computed lately, each by its whole input: a shared
// sub-assembly placed many times brings the same inputs again and again, and
// a fingerprint is far dearer than a look-up. A fixed table (each slot keeps
// the last input that fell on it), so that its memory is the same for any
// structure.
struct TARNFingerprintCache {
  static constexpr size_t kSets = size_t(1) << 13;  // two slots each
  static constexpr size_t kInput = 104;             // longer inputs are not kept
  static constexpr size_t kOutput = 64;             // a digest's hex text
  struct Slot {
    unsigned char inputSize = 0;  // 0: empty
    char input[kInput];
    char output[kOutput];
  };
  // An input has the two slots of its set; a new one takes the slot that
  // was not used last, so that two inputs of one set are both kept.
  struct Set {
    Slot slots[2];
    unsigned char last = 0;
  };
  std::vector<Set> sets = std::vector<Set>(kSets);

  static size_t SetOf(std::string_view input) { return std::hash<std::string_view>()(input) & (kSets - 1); }
  static bool Holds(const Slot& slot, std::string_view input) {
    return slot.inputSize == input.size() && std::memcmp(slot.input, input.data(), input.size()) == 0;
  }
  const char* Find(std::string_view input) {
    if (input.empty()) return nullptr;
    Set& set = sets[SetOf(input)];
    for (unsigned char i = 0; i < 2; ++i) {
      if (Holds(set.slots[i], input)) {
        set.last = i;
        return set.slots[i].output;
      }
    }
    return nullptr;
  }
  void Keep(std::string_view input, const std::string& output) {
    if (input.empty() || input.size() > kInput || output.size() != kOutput) return;
    Set& set = sets[SetOf(input)];
    const unsigned char i = static_cast<unsigned char>(1 - set.last);
    Slot& slot = set.slots[i];
    slot.inputSize = static_cast<unsigned char>(input.size());
    std::memcpy(slot.input, input.data(), input.size());
    std::memcpy(slot.output, output.data(), kOutput);
    set.last = i;
  }
};

#endif
