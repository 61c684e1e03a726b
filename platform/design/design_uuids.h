// The uuids of a design document's elements that give none, derived from
// the file name and what the element is known by in its document: the root
// by its kind alone, a component by its id, an instance by its holder, its
// name and which of the holder's instances of that name it is. So the same
// file gives the same uuids wherever it lies, and inserting, removing or
// reordering instances changes no other instance's uuid.
#ifndef TARNXML_PLATFORM_DESIGN_DESIGN_UUIDS_H
#define TARNXML_PLATFORM_DESIGN_DESIGN_UUIDS_H

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/design/design_document.h"
#include "tarnxml/MORTypes.h"

namespace tarnxml {

// The key of the document's root, and of a component by its id (an
// instance's key is made from its holder's).
std::string DesignRootKey();
std::string DesignComponentKey(const std::string& id);

// A name-based uuid: SHA-256 of the file name and the element's key, cut to
// 128 bits and marked as a version 8 (custom), RFC 4122 variant uuid. False
// when the digest cannot be made.
bool DeriveDesignUuid(const std::string& fileName, const std::string& key, MORUuid& uuid);

// The derivation for one document.
class DesignUuids {
 public:
  // `path`: the document's path, of which the file name counts.
  explicit DesignUuids(const std::string& path);

  // A uuid the document gives: no derived uuid may be the same.
  void NoteGiven(const MORUuid& uuid);
  // Gives `item` the uuid derived from `key` unless it gives its own; false
  // when it cannot be derived.
  bool Derive(const std::string& key, DesignItem& item) const;
  // The uuids of a holder's instances that give none, once the whole
  // document is read (which of its namesakes an instance is needs them all,
  // and a derived uuid must not be one the document gives). `failed` gets
  // the line of every instance whose uuid cannot be derived, in order.
  void DeriveInstances(const std::string& holderKey, std::vector<DesignInstance>& instances,
                       std::vector<int>& failed) const;

 private:
  std::string _fileName;
  // The uuids the document gives, as bytes.
  std::unordered_set<std::string> _given;
};

}  // namespace tarnxml

#endif
