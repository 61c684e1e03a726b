// The POSIX env's folder listing: the names of a folder's entries, with
// what the listing tells of their kinds.
#include <dirent.h>

#include <cstring>
#include <new>

#include "platform/env/posix_env.h"

namespace tarnxml {
namespace posix_env {

Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return OsError("cannot open folder", folder, errno);
  Status status;
  try {
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) status = OsError("cannot read folder", folder, errno);
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      names.emplace_back(name);
      if (!kinds) continue;
      switch (entry->d_type) {
        case DT_REG:
          kinds->push_back(EntryKind::kRegular);
          break;
        case DT_DIR:
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
          kinds->push_back(EntryKind::kNotAFile);
          break;
        default:  // a link, or a file system that does not tell
          kinds->push_back(EntryKind::kUnknown);
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  }
  ::closedir(dir);
  if (!status.ok()) {
    names.clear();
    if (kinds) kinds->clear();
  }
  return status;
}

}  // namespace posix_env
}  // namespace tarnxml
