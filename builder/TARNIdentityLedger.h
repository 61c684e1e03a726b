// The ledger of a build's identities: what each global identifier and each
// reference UUID was first given to, so that one standing for two different
// things is noticed (identities.cpp).
#ifndef TARNXML_BUILDER_TARNIDENTITYLEDGER_H
#define TARNXML_BUILDER_TARNIDENTITYLEDGER_H

#include <cstddef>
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

  // The first thing each identifier and each reference UUID was given to.
  std::unordered_map<std::string, Source> byUniqueId;
  std::unordered_map<std::string, Source> byUuid;
  // Things already noted, by kind: a thing written again is not looked up.
  std::unordered_set<const void*> noted[3];
  // Pairs of documents (in the order met) whose clash was told.
  std::set<std::pair<std::string, std::string>> told;
  // Design documents given their check-mode hint.
  std::unordered_set<MORIPrdASMReference*> hinted;
  size_t hints = 0;
};

#endif
