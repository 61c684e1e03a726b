// The Windows env's writing: the write-access test, new files, the move
// with replace and write-through that puts a file in place, removal,
// attributes and the folder's check. A file that another program holds is
// waited for a short bounded time, then refused with a message that says so.
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/env/windows_env.h"

namespace tarnxml {
namespace windows_env {

Status WindowsWritableFile::Append(const char* data, size_t length) {
  if (!_handle.ok()) return OsError("cannot write to file", _path, ERROR_INVALID_HANDLE);
  while (length > 0) {
    const DWORD piece = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(_handle.get(), data, piece, &written, nullptr))
      return OsError("cannot write to file", _path, GetLastError());
    data += written;
    length -= written;
  }
  return Status::OK();
}

Status WindowsWritableFile::Sync() {
  if (!_handle.ok()) return OsError("cannot sync file", _path, ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(_handle.get())) return OsError("cannot sync file", _path, GetLastError());
  return Status::OK();
}

Status WindowsWritableFile::Close() {
  if (!_handle.ok()) return Status::OK();
  HANDLE handle = _handle.Release();
  if (!CloseHandle(handle)) return OsError("cannot close file", _path, GetLastError());
  return Status::OK();
}

Status WindowsEnv::WriteAccess(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
  if (folder.size() == 2 && folder[1] == ':') folder += '/';  // "C:" alone is the drive's current folder
  return OnPath("cannot write into folder", folder, [&](const PathCall& place) {
    const std::string cannot = "cannot write \"" + path + "\": ";
    const DWORD attributes = AttributesOf(place.wide());
    if (attributes == INVALID_FILE_ATTRIBUTES) return place.LastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return place.Failed(ERROR_DIRECTORY);
    // A read-only volume (a write-protected medium, a read-only share)
    // refuses every writer.
    wchar_t volume[MAX_PATH + 1];
    DWORD flags = 0;
    if (GetVolumePathNameW(place.wide().c_str(), volume, MAX_PATH + 1) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME) != 0)
      return Status::Error(E_MOR_ACCESSDENIED, cannot + "folder \"" + folder + "\" is on a read-only volume");
    return OnPath("cannot write", path, [&](const PathCall& target) {
      const DWORD earlier = AttributesOf(target.wide());
      if (earlier == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Status::OK();
        return OsError("cannot get information on", path, error);
      }
      if (earlier & FILE_ATTRIBUTE_DIRECTORY) return Status::Error(E_FAIL, cannot + "a folder stands there");
      // A read-only file is not replaced by a move.
      if (earlier & FILE_ATTRIBUTE_READONLY)
        return Status::Error(E_MOR_ACCESSDENIED, cannot + "the earlier file is read-only");
      return Status::OK();
    });
  });
}

Status WindowsEnv::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  file.reset();
  return OnPath("cannot create file", path, [&](const PathCall& call) {
    // Others may read it and remove or rename it while it is written, as
    // they may on other systems.
    Handle handle(CreateFileW(call.wide().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.ok()) return call.Failed(FileError(GetLastError(), call.wide()));
    try {
      file.reset(new WindowsWritableFile(handle.get(), path));
      handle.Release();
    } catch (const std::bad_alloc&) {
      handle.Reset();
      DeleteFileW(call.wide().c_str());
      return OutOfMemory();
    }
    return Status::OK();
  });
}

namespace {

// Whether another program holds `path` open so that it can be neither
// replaced nor removed (no sharing of deletion): what a refusal to move a
// file over it means when the folder itself may be written.
bool HeldByAnother(const std::wstring& path) {
  HANDLE handle =
      CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return IsHeld(GetLastError());
}

// Whether a refused access to `path` may pass by itself: the file there is
// one that could be replaced or removed (no folder, not read-only), so the
// refusal comes from a moment in which another process has it (a deletion
// or a replace of its own under way, a scanner opening it), as when two
// builds of one folder put their documents in place at once.
bool MayBeMomentary(const std::wstring& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Runs `attempt` (true on success) again while the file it needs is held
// by another program (a sharing violation, or a refused access while the
// file is held or may be held for a moment), for a short bounded time; the
// last error otherwise.
template <typename Attempt>
DWORD RetryWhileHeld(Attempt attempt, const std::wstring& held, const std::wstring& alsoHeld) {
  const auto until = std::chrono::steady_clock::now() + kHeldFileWait;
  std::chrono::milliseconds pause(10);
  for (;;) {
    if (attempt()) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    bool again = IsHeld(error);
    if (error == ERROR_ACCESS_DENIED) {
      if (HeldByAnother(held) || (!alsoHeld.empty() && HeldByAnother(alsoHeld))) {
        error = ERROR_SHARING_VIOLATION;
        again = true;
      } else {
        again = MayBeMomentary(held) && (alsoHeld.empty() || MayBeMomentary(alsoHeld));
      }
    }
    if (!again || std::chrono::steady_clock::now() >= until) return error;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

}  // namespace

Status WindowsEnv::RenameFile(const std::string& from, const std::string& to) {
  return OnPath("cannot rename", from, [&](const PathCall& source) {
    return OnPath("cannot rename", to, [&](const PathCall& target) {
      const std::wstring& wideFrom = source.wide();
      const std::wstring& wideTo = target.wide();
      // Replaces the earlier file in one step, and returns once the move is
      // on the disk.
      DWORD error = RetryWhileHeld(
          [&] {
            return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                   0;
          },
          wideTo, wideFrom);
      if (error == ERROR_SUCCESS) return Status::OK();
      if (IsHeld(error)) {
        // Which of the two is held: most often the earlier document (a
        // viewer has it open), sometimes the new one (a virus scanner reads
        // it).
        if (HeldByAnother(wideFrom) && !HeldByAnother(wideTo))
          return Status::Error(E_FAIL, "cannot replace \"" + to + "\": another program holds the new file \"" + from +
                                           "\" open; close it there and try again");
        return Status::Error(
            E_FAIL, "cannot replace \"" + to + "\": another program holds it open; close it there and try again");
      }
      if (error == ERROR_ACCESS_DENIED && (IsFolder(wideTo) || IsFolder(wideFrom))) error = kErrorDirectoryNotSupported;
      Status status = source.Failed(error);
      status.message = "cannot rename \"" + from + "\" to \"" + to +
                       "\": " + (error == kErrorDirectoryNotSupported ? std::string("it is a folder") : Reason(error));
      return status;
    });
  });
}

Status WindowsEnv::RemoveFile(const std::string& path) {
  return OnPath("cannot remove file", path, [](const PathCall& call) {
    const DWORD error =
        RetryWhileHeld([&] { return DeleteFileW(call.wide().c_str()) != 0; }, call.wide(), std::wstring());
    return error == ERROR_SUCCESS ? Status::OK() : call.Failed(FileError(error, call.wide()));
  });
}

Status WindowsEnv::CopyPermissions(const std::string& from, const std::string& to) {
  // Who may read and write a file is its folder's inherited access list,
  // which the new file already has; what the old file carries of its own are
  // the attributes a user sets (hidden, system, not indexed). Read-only is
  // left off: a read-only file could not be moved over the old one.
  return OnPath("cannot look at file", from, [&](const PathCall& source) {
    const DWORD attributes = AttributesOf(source.wide());
    if (attributes == INVALID_FILE_ATTRIBUTES) return source.LastError();
    return OnPath("cannot set the permissions of", to, [&](const PathCall& target) {
      const DWORD kept =
          attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (kept != 0 && !SetFileAttributesW(target.wide().c_str(), kept | FILE_ATTRIBUTE_ARCHIVE))
        return target.LastError();
      return Status::OK();
    });
  });
}

Status WindowsEnv::SyncDirectory(const std::string& folder) {
  // A folder's entries cannot be flushed on their own here: the move that
  // puts a file in place is made with write-through instead. What is no
  // folder is refused as the POSIX env refuses it.
  return OnPath("cannot open folder", folder, [](const PathCall& call) {
    const DWORD attributes = AttributesOf(call.wide());
    if (attributes == INVALID_FILE_ATTRIBUTES) return call.LastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return call.Failed(ERROR_DIRECTORY);
    return Status::OK();
  });
}

}  // namespace windows_env
}  // namespace tarnxml
