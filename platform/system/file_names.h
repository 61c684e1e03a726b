// File names as the file system tells them: which names are one file, how a
// folder spells a name it holds, and which names no file can have.
//
// The env says how its file system names files (tarnxml::FileNaming). Where
// names compare without regard to letter case, a path that a document spells
// "parts/wheel.morpart" and the file that its folder lists as
// "Parts/Wheel.MORPart" are one file, and the platform takes the folder's
// spelling wherever a path becomes a document's identity, so that one file is
// one document whatever case a reference uses. Where names compare exactly,
// the listed spelling tells which file a reference in other letter case
// probably means.
#ifndef TARNXML_PLATFORM_SYSTEM_FILE_NAMES_H
#define TARNXML_PLATFORM_SYSTEM_FILE_NAMES_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/env/env.h"

namespace tarnxml {

// How the current env's file system names files.
FileNaming CurrentNaming();

// `name` (UTF-8) with its letters in upper case, for comparing names without
// regard to letter case: the letters of the Latin, Greek and Cyrillic
// alphabets (ASCII, Latin-1, Latin Extended-A, the Greek and Cyrillic
// blocks); every other character stands as it is. The result has the length
// of `name`, byte for byte, and bytes that are not valid UTF-8 stay as they
// are.
std::string FoldNameCase(std::string_view name);

// Why Windows gives no file the name `name` (one name of a path, without a
// separator), as a phrase that follows "the name": "is the device name CON",
// "holds ':'", "holds a control character", "ends in a dot", "ends in a
// space"; null when a file can have it. "." and ".." are no names here (null).
const char* WindowsNameRefusal(std::string_view name);

// The first name of `path` (a system path, "/" separators) that Windows
// gives no file, past the path's root (a drive "C:" or "//server/share"
// is a root): true with `name` and `reason` (as WindowsNameRefusal) when
// there is one.
bool FindWindowsNameRefusal(std::string_view path, std::string& name, const char*& reason);

// The spelling of paths as their folders list them. Each folder is listed
// once per ListedNames, through the current env, and a folder's spelling is
// kept, so that a build that spells every document's path lists each of its
// folders once. Make one for a piece of work and let it go with the work: a
// folder that changes later is not seen.
class ListedNames {
 public:
  ListedNames() = default;
  ListedNames(ListedNames&&) = default;
  ListedNames& operator=(ListedNames&&) = default;
  ListedNames(const ListedNames&) = delete;
  ListedNames& operator=(const ListedNames&) = delete;

  // `path` (a system path, lexically normal) with each name spelled as its
  // folder lists it: a name the folder holds as it is stays, one it holds
  // only in other letter case (and in one spelling) takes the folder's.
  // From the first name that its folder does not hold in any case (or that
  // cannot be listed) on, the names stay as given. The root stays, a drive
  // letter in upper case. True when every name was found.
  bool Spell(const std::string& path, std::string& spelled);

 private:
  struct Listing {
    // The names by their folded form; an empty value where two names fold
    // alike (no one spelling then).
    std::unordered_map<std::string, std::string> byFolded;
    // The names that fold alike with another.
    std::unordered_set<std::string> alike;
  };
  // The listing of `folder` (empty, with no names, when it cannot be listed).
  const Listing& ListingOf(const std::string& folder);
  // A folder as given (the part of a path before its last name; `root` for a
  // path's root), spelled.
  struct Folder {
    std::string spelled;
    bool found = true;                 // every name of it was found
    const Listing* listing = nullptr;  // where it was found
  };
  const Folder& FolderOf(std::string_view given, bool root);

  std::unordered_map<std::string, Listing> _listings;
  std::unordered_map<std::string, Folder> _folders;  // by the folder as given
  const Folder* _last = nullptr;
  std::string _lastText;
  std::string _folded;
};

// `path` spelled as its folders list it (ListedNames::Spell, once), where the
// file system names files without regard to letter case; elsewhere `path`
// as it stands.
std::string ListedSpelling(const std::string& path);

}  // namespace tarnxml

#endif
