// File names as the file system tells them (file_names.h).
#include "platform/system/file_names.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml {

namespace {

// The upper-case letter of `cp`, for the alphabets FoldNameCase covers;
// every mapping stays within two-byte UTF-8, so a folded name keeps its
// length.
uint32_t UpperOf(uint32_t cp) {
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;  // Latin-1
  if (cp == 0xFF) return 0x178;
  if (cp >= 0x100 && cp <= 0x17F) {  // Latin Extended-A: pairs, the capital first...
    if (cp <= 0x12F || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp & ~1u;
    // ... or, in two runs, the capital on the odd place
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return cp % 2 == 0 ? cp - 1 : cp;
    return cp;
  }
  if (cp >= 0x3B1 && cp <= 0x3C9) return cp == 0x3C2 ? 0x3A3 : cp - 0x20;  // Greek, final sigma too
  if (cp == 0x3AC) return 0x386;
  if (cp >= 0x3AD && cp <= 0x3AF) return cp - 0x25;
  if (cp == 0x3CC) return 0x38C;
  if (cp == 0x3CD || cp == 0x3CE) return cp - 0x3F;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;  // Cyrillic
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

// Where the root of `path` ends: after "/", a drive ("C:" or "C:/") or a
// share ("//server/share" and its "/"); 0 for a relative path.
size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    size_t server = path.find('/', 2);
    if (server == std::string_view::npos) return path.size();
    size_t share = path.find('/', server + 1);
    if (share == std::string_view::npos) return path.size();
    return share + 1;
  }
  if (!path.empty() && path[0] == '/') return 1;
  const unsigned char first = path.empty() ? 0 : static_cast<unsigned char>(path[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && path.size() >= 2 && path[1] == ':') return path.size() >= 3 && path[2] == '/' ? 3 : 2;
  return 0;
}

std::string SpelledRoot(std::string_view root) {
  std::string spelled(root);
  // Windows lists drives by their capital letter.
  if (spelled.size() >= 2 && spelled[1] == ':' && spelled[0] >= 'a' && spelled[0] <= 'z') spelled[0] ^= 0x20;
  return spelled;
}

struct Device {
  std::string name;    // in upper case
  std::string phrase;  // "is the device name ..."
};

const std::vector<Device>& Devices() {
  static const std::vector<Device> devices = [] {
    std::vector<Device> list;
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) list.push_back({name, ""});
    // The ports 1 to 9, and those Windows also reads in superscript digits.
    for (const char* port : {"COM", "LPT"}) {
      for (char digit = '1'; digit <= '9'; ++digit) list.push_back({std::string(port) + digit, ""});
      for (const char* superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
        list.push_back({std::string(port) + superscript, ""});
    }
    for (Device& device : list) device.phrase = "is the device name " + device.name;
    return list;
  }();
  return devices;
}

}  // namespace

FileNaming CurrentNaming() { return CurrentEnv()->Naming(); }

std::string FoldNameCase(std::string_view name) {
  std::string folded(name);
  for (size_t i = 0; i < folded.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(folded[i]);
    if (c >= 'a' && c <= 'z') {
      folded[i] = static_cast<char>(c - 0x20);
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < folded.size()) {
      const unsigned char next = static_cast<unsigned char>(folded[i + 1]);
      if ((next & 0xC0) != 0x80) continue;
      const uint32_t upper = UpperOf((static_cast<uint32_t>(c & 0x1F) << 6) | (next & 0x3F));
      folded[i] = static_cast<char>(0xC0 | (upper >> 6));
      folded[i + 1] = static_cast<char>(0x80 | (upper & 0x3F));
      ++i;
    }
  }
  return folded;
}

const char* WindowsNameRefusal(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return nullptr;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    switch (c) {
      case '<':
        return "holds '<'";
      case '>':
        return "holds '>'";
      case ':':
        return "holds ':'";
      case '"':
        return "holds '\"'";
      case '|':
        return "holds '|'";
      case '?':
        return "holds '?'";
      case '*':
        return "holds '*'";
      case '\\':
        return "holds '\\'";
      default:
        break;
    }
  }
  if (name.back() == '.') return "ends in a dot";
  if (name.back() == ' ') return "ends in a space";
  // A device's name stays the device's with any extension, and with spaces
  // before it.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = FoldNameCase(base);
  for (const Device& device : Devices())
    if (upper == device.name) return device.phrase.c_str();
  return nullptr;
}

bool FindWindowsNameRefusal(std::string_view path, std::string& name, const char*& reason) {
  size_t at = RootLength(path);
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (const char* why = WindowsNameRefusal(part)) {
      name.assign(part.data(), part.size());
      reason = why;
      return true;
    }
    at = end + 1;
  }
  return false;
}

const ListedNames::Listing& ListedNames::ListingOf(const std::string& folder) {
  const std::string where = folder.empty() ? std::string(".") : folder;
  auto known = _listings.find(where);
  if (known != _listings.end()) return known->second;
  Listing& listing = _listings[where];
  std::vector<std::string> names;
  // A folder that cannot be listed holds no name here: its names stay as
  // given, and whatever opens them reports what the system says.
  if (!CurrentEnv()->ListDirectory(where, names).ok()) return listing;
  listing.byFolded.reserve(names.size());
  for (std::string& name : names) {
    std::string folded = FoldNameCase(name);
    auto placed = listing.byFolded.emplace(std::move(folded), name);
    if (placed.second) continue;
    if (!placed.first->second.empty()) listing.alike.insert(std::move(placed.first->second));
    placed.first->second.clear();
    listing.alike.insert(std::move(name));
  }
  return listing;
}

const ListedNames::Folder& ListedNames::FolderOf(std::string_view given, bool root) {
  // The documents of a build lie in a few folders, one after another: the
  // last folder answers without a look-up.
  if (_last && _lastText == given) return *_last;
  auto known = _folders.find(std::string(given));
  if (known == _folders.end()) {
    Folder folder;
    if (root)
      folder.spelled = SpelledRoot(given);
    else
      folder.found = Spell(std::string(given), folder.spelled);
    if (folder.found) folder.listing = &ListingOf(folder.spelled);
    known = _folders.emplace(std::string(given), std::move(folder)).first;
  }
  _last = &known->second;  // the map's entries stay where they are
  _lastText.assign(given.data(), given.size());
  return *_last;
}

bool ListedNames::Spell(const std::string& path, std::string& spelled) {
  const size_t root = RootLength(path);
  if (root == path.size()) {
    spelled = SpelledRoot(path);
    return true;
  }
  const size_t cut = path.rfind('/');
  const bool top = cut == std::string::npos || cut < root;
  const std::string_view text(path);
  const Folder& folder = FolderOf(top ? text.substr(0, root) : text.substr(0, cut == 0 ? 1 : cut), top);
  const std::string_view name = text.substr(top ? root : cut + 1);
  auto join = [&](std::string_view last) {
    spelled = folder.spelled;
    if (!spelled.empty() && spelled.back() != '/' && spelled.back() != ':') spelled += '/';
    spelled.append(last.data(), last.size());
  };
  if (!folder.found || name == "." || name == "..") {
    join(name);
    return folder.found;
  }
  _folded = FoldNameCase(name);
  auto hit = folder.listing->byFolded.find(_folded);
  if (hit == folder.listing->byFolded.end()) {
    join(name);
    return false;
  }
  if (hit->second.empty()) {
    // Names that fold alike (a folder that tells letter case apart): only
    // the name as given can be the one meant.
    join(name);
    return folder.listing->alike.count(std::string(name)) != 0;
  }
  join(hit->second);
  return true;
}

std::string ListedSpelling(const std::string& path) {
  if (CurrentNaming() != FileNaming::kWindows) return path;
  ListedNames names;
  std::string spelled;
  names.Spell(path, spelled);
  return spelled;
}

}  // namespace tarnxml
