// Derived uuids of design elements: a digest of the file name and the
// element's key, and the occurrence numbers that keep an instance's uuid
// apart from its namesakes' and from the uuids the document gives.
#include "platform/design/design_uuids.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/system/MORSystem.h"

namespace tarnxml {

namespace {

std::string BaseName(const std::string& path) {
  size_t cut = LastSeparator(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keys are joined with NUL, which no attribute value can hold, so that no
// name or id can imitate another element's key.
const std::string kNul(1, '\0');

// An instance is known by its holder (the root, or the component by its
// key), its name, and which of the holder's instances of that name it is
// (from 1; the nameless count among themselves). So inserting, removing or
// reordering instances leaves every other instance's key as it was.
std::string InstanceKey(const std::string& holder, const std::string& name, int occurrence) {
  return holder + kNul + kDesignInstanceElement + kNul + name + kNul + std::to_string(occurrence);
}

std::string BytesOf(const MORUuid& uuid) { return std::string(reinterpret_cast<const char*>(uuid.Bytes()), 16); }

}  // namespace

// The root is known by its kind alone (the file name is hashed with every
// key).
std::string DesignRootKey() { return kDesignRootElement; }
// A component is known by its id.
std::string DesignComponentKey(const std::string& id) { return std::string(kDesignComponentElement) + kNul + id; }

bool DeriveDesignUuid(const std::string& fileName, const std::string& key, MORUuid& uuid) {
  std::string input = "tarnxml design element";
  input += '\0';
  input += fileName;
  input += '\0';
  input += key;
  uint32_t words[8];
  if (FAILED(Sha256Digest(input.data(), input.size(), words))) return false;
  unsigned char bytes[16];
  for (int i = 0; i < 4; ++i) {
    bytes[4 * i] = static_cast<unsigned char>(words[i] >> 24);
    bytes[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
    bytes[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
    bytes[4 * i + 3] = static_cast<unsigned char>(words[i]);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  uuid = MORUuid(bytes);
  return true;
}

DesignUuids::DesignUuids(const std::string& path) : _fileName(BaseName(path)) {}

void DesignUuids::NoteGiven(const MORUuid& uuid) { _given.insert(BytesOf(uuid)); }

bool DesignUuids::Derive(const std::string& key, DesignItem& item) const {
  return item.uuidGiven || DeriveDesignUuid(_fileName, key, item.uuid);
}

void DesignUuids::DeriveInstances(const std::string& holderKey, std::vector<DesignInstance>& instances,
                                  std::vector<int>& failed) const {
  bool deriving = false;
  for (const DesignInstance& instance : instances) deriving = deriving || !instance.uuidGiven;
  if (!deriving) return;
  std::unordered_map<std::string, int> seen;
  // The uuids derived for this holder so far, as bytes.
  std::unordered_set<std::string> derived;
  for (DesignInstance& instance : instances) {
    const int occurrence = ++seen[instance.name];
    if (instance.uuidGiven) continue;
    // A uuid written into the document may be one this derivation gives: a
    // stamped instance keeps the uuid its place once gave it, and an
    // unstamped namesake that now takes that place would get it again. Such
    // an instance takes the next occurrence number whose uuid is free, so
    // two elements never share one; a document without written uuids never
    // gets here.
    for (int n = occurrence;; ++n) {
      if (!Derive(InstanceKey(holderKey, instance.name, n), instance)) {
        failed.push_back(instance.line);
        break;
      }
      std::string bytes = BytesOf(instance.uuid);
      if (_given.count(bytes) == 0 && derived.insert(std::move(bytes)).second) break;
    }
  }
}

}  // namespace tarnxml
