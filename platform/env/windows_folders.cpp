// The Windows env's folder listing: the names of a folder's entries as
// UTF-8, with what the listing tells of their kinds.
#include <windows.h>

#include <cwchar>
#include <new>

#include "platform/env/windows_env.h"

namespace tarnxml {
namespace windows_env {

Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  Status status = OnPath("cannot open folder", folder, [&](const PathCall& call) {
    const std::wstring& folderPath = call.wide();
    std::wstring wide = folderPath;
    if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
    wide += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      const DWORD attributes = AttributesOf(folderPath);
      // The root of a drive with nothing in it has no "." to find.
      if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Status::OK();
      // A file is no folder to list (the system calls its name invalid).
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) error = ERROR_DIRECTORY;
      return call.Failed(error);
    }
    // Closed however the listing ends, memory that runs out included.
    struct Search {
      HANDLE handle;
      ~Search() { FindClose(handle); }
    } search{find};
    do {
      const wchar_t* name = entry.cFileName;
      if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
      names.push_back(Narrow(name, std::wcslen(name)));
      if (!kinds) continue;
      const DWORD attributes = entry.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        kinds->push_back(EntryKind::kUnknown);  // a link: where it leads tells
      } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        kinds->push_back(EntryKind::kNotAFile);
      } else {
        kinds->push_back(EntryKind::kRegular);
      }
    } while (FindNextFileW(find, &entry));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) return OsError("cannot read folder", folder, error);
    return Status::OK();
  });
  if (!status.ok()) {
    names.clear();
    if (kinds) kinds->clear();
  }
  return status;
}

}  // namespace windows_env
}  // namespace tarnxml
