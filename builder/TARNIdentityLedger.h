// The ledger of a build's identities: what each global identifier and each
// reference UUID was first given to, so that one standing for two different
// things is noticed (identities.cpp).
#ifndef TARNXML_BUILDER_TARNIDENTITYLEDGER_H
#define TARNXML_BUILDER_TARNIDENTITYLEDGER_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

  // An identifier or UUID text as two independent 64-bit hashes: a build
  // notes one per node, so the ledger keeps 16 bytes instead of the text. Two
  // different texts share both hashes with a chance of about n^2 / 2^129.
  struct Key {
    uint64_t a;
    uint64_t b;
    bool operator==(const Key& other) const { return a == other.a && b == other.b; }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return static_cast<size_t>(key.a); }
  };
  static Key KeyOf(const std::string& text);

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
  std::unordered_map<Key, Source, KeyHash> byUniqueId;
  std::unordered_map<Key, UuidEntry, KeyHash> byUuid;
  // Pairs of documents (the lesser first) whose clash was told.
  std::set<std::pair<std::string, std::string>> told;
  // Design documents given their check-mode hint.
  std::unordered_set<MORIPrdASMReference*> hinted;
  size_t hints = 0;
};

#endif
