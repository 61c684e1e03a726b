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
  static constexpr size_t kSlots = size_t(1) << 14;
  static constexpr size_t kInput = 104;  // longer inputs are not kept
  static constexpr size_t kOutput = 64;  // a digest's hex text
  struct Slot {
    unsigned char inputSize = 0;  // 0: empty
    char input[kInput];
    char output[kOutput];
  };
  std::vector<Slot> slots = std::vector<Slot>(kSlots);

  static size_t SlotOf(std::string_view input) { return std::hash<std::string_view>()(input) & (kSlots - 1); }
  const char* Find(std::string_view input) const {
    const Slot& slot = slots[SlotOf(input)];
    if (slot.inputSize != input.size() || input.empty() || std::memcmp(slot.input, input.data(), input.size()) != 0)
      return nullptr;
    return slot.output;
  }
  void Keep(std::string_view input, const std::string& output) {
    if (input.empty() || input.size() > kInput || output.size() != kOutput) return;
    Slot& slot = slots[SlotOf(input)];
    slot.inputSize = static_cast<unsigned char>(input.size());
    std::memcpy(slot.input, input.data(), input.size());
    std::memcpy(slot.output, output.data(), kOutput);
  }
};

#endif
