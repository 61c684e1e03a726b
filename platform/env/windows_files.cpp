// The Windows env's look at files and its reading of them: Stat, the
// access test, whole files with their information, and streams (devices,
// pipes). A file that another program holds is waited for a moment.
#include <windows.h>

#include <cstdint>
#include <new>
#include <stdexcept>

#include "platform/env/real_env.h"
#include "platform/env/windows_env.h"

namespace tarnxml {
namespace windows_env {

namespace {

// Seconds since the epoch (rounded down, as the POSIX env's st_mtime is) of
// a file time (100-nanosecond ticks since 1601).
int64_t EpochSeconds(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  const int64_t sinceEpoch = ticks - 116444736000000000LL;
  const int64_t seconds = sinceEpoch / 10000000LL;
  return sinceEpoch % 10000000LL < 0 ? seconds - 1 : seconds;
}

// What an open handle tells: the kind of file and its time.
void FillInfo(HANDLE handle, const BY_HANDLE_FILE_INFORMATION* details, FileInfo& info) {
  info = FileInfo();
  info.exists = true;
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_PIPE) {
    info.fifo = true;
  } else if (type == FILE_TYPE_DISK && details) {
    info.directory = (details->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.directory && (details->dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info.modificationTime = EpochSeconds(details->ftLastWriteTime);
  }
}

// Reads what is left of an open file into `contents` (see ReadWhole).
Status ReadOpenFile(HANDLE handle, const std::string& path, uint64_t size, bool upToSize, std::string& contents) {
  return ReadWhole(size, upToSize, contents, [&](char* buffer, size_t length, size_t& got) {
    DWORD read = 0;
    if (!::ReadFile(handle, buffer, static_cast<DWORD>(length), &read, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe whose writer is gone has come to its end.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return Status::OK();
      return OsError("cannot read file", path, error);
    }
    got = read;
    return Status::OK();
  });
}

class WindowsSequentialFile : public SequentialFile {
 public:
  WindowsSequentialFile(HANDLE handle, std::string path, uint64_t size)
      : _handle(handle), _path(std::move(path)), _size(size) {}

  Status Read(char* buffer, size_t size, size_t& got) override {
    got = 0;
    if (size == 0) return Status::OK();
    const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!::ReadFile(_handle.get(), buffer, piece, &read, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe whose writer is gone has come to its end.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return Status::OK();
      return OsError("cannot read file", _path, error);
    }
    got = read;
    return Status::OK();
  }
  uint64_t Size() const override { return _size; }

 private:
  Handle _handle;
  std::string _path;
  uint64_t _size;
};

}  // namespace

Status WindowsEnv::Stat(const std::string& path, FileInfo& info) {
  info = FileInfo();
  // An empty path names nothing, which is no failure.
  if (path.empty()) return Status::OK();
  Status status = OnPath("cannot get information on", path, [&](const PathCall& call) {
    // Opened for its attributes only, following a link to where it leads;
    // folders open too (backup semantics).
    Handle handle(
        OpenRetrying(call.wide(), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle.ok()) {
      const DWORD error = GetLastError();
      if (CodeOf(error) == E_MOR_NOTFOUND || error == ERROR_CANT_RESOLVE_FILENAME) return Status::OK();
      return call.Failed(error);
    }
    const bool disk = GetFileType(handle.get()) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION details;
    if (disk && !GetFileInformationByHandle(handle.get(), &details)) return call.LastError();
    FillInfo(handle.get(), disk ? &details : nullptr, info);
    return Status::OK();
  });
  if (!status.ok()) info = FileInfo();
  return status;
}

Status WindowsEnv::FileAccess(const std::string& path) {
  return OnPath("cannot access", path, [](const PathCall& call) {
    Handle handle(OpenRetrying(call.wide(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    return handle.ok() ? Status::OK() : call.LastError();
  });
}

Status WindowsEnv::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  Status status = OnPath("cannot open file", path, [&](const PathCall& call) {
    Handle handle(OpenRetrying(call.wide(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!handle.ok()) return call.Failed(FileError(GetLastError(), call.wide()));
    LARGE_INTEGER size;
    const uint64_t known = GetFileType(handle.get()) == FILE_TYPE_DISK && GetFileSizeEx(handle.get(), &size)
                               ? static_cast<uint64_t>(size.QuadPart)
                               : 0;
    return ReadOpenFile(handle.get(), path, known, false, contents);
  });
  if (!status.ok()) contents.clear();
  return status;
}

Status WindowsEnv::ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) {
  contents.clear();
  info = FileInfo();
  // An empty path names nothing, which is no failure.
  if (path.empty()) return Status::OK();
  Status status = OnPath("cannot open file", path, [&](const PathCall& call) {
    Handle handle(OpenRetrying(call.wide(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!handle.ok()) {
      // What cannot be opened is told apart as Stat tells it: absent, a
      // folder, or a file that cannot be read.
      const DWORD error = GetLastError();
      Status looked = Stat(path, info);
      if (!looked.ok() || !info.exists || !info.regular) return looked;
      info = FileInfo();
      return call.Failed(error);
    }
    const DWORD type = GetFileType(handle.get());
    BY_HANDLE_FILE_INFORMATION details;
    if (type == FILE_TYPE_DISK && !GetFileInformationByHandle(handle.get(), &details))
      return OsError("cannot get information on", path, GetLastError());
    FillInfo(handle.get(), type == FILE_TYPE_DISK ? &details : nullptr, info);
    if (!info.regular) return Status::OK();  // a device or a pipe is never read here
    const uint64_t size = (static_cast<uint64_t>(details.nFileSizeHigh) << 32) | details.nFileSizeLow;
    return ReadOpenFile(handle.get(), path, size, true, contents);
  });
  if (!status.ok()) {
    contents.clear();
    info = FileInfo();
  }
  return status;
}

Status WindowsEnv::NewSequentialFile(const std::string& path, const SequentialFileOptions&,
                                     std::unique_ptr<SequentialFile>& file) {
  file.reset();
  return OnPath("cannot open file", path, [&](const PathCall& call) {
    // A named pipe opens once its server is there; there is no writer to
    // wait for as there is for a FIFO.
    Handle handle(OpenRetrying(call.wide(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!handle.ok()) return call.Failed(FileError(GetLastError(), call.wide()));
    uint64_t size = 0;
    LARGE_INTEGER length;
    if (GetFileType(handle.get()) == FILE_TYPE_DISK && GetFileSizeEx(handle.get(), &length))
      size = static_cast<uint64_t>(length.QuadPart);
    file.reset(new WindowsSequentialFile(handle.get(), path, size));
    handle.Release();
    return Status::OK();
  });
}

}  // namespace windows_env
}  // namespace tarnxml
