// The real env on Windows, in parts by concern: windows_env.cpp (the env,
// the one translation of the system's errors, the calls every part makes),
// windows_paths.cpp (UTF-8 paths to the system's UTF-16 ones and back),
// windows_files.cpp (looking at files and reading them), windows_writes.cpp
// (writing, replacing, removing, with the wait for a file another program
// holds), windows_folders.cpp (folder listings), windows_scratch.cpp
// (scratch files and their copying) and windows_process.cpp (this process,
// its machine and its environment). Only those sources include this header.
#ifndef TARNXML_PLATFORM_ENV_WINDOWS_ENV_H
#define TARNXML_PLATFORM_ENV_WINDOWS_ENV_H

#include <windows.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml {
namespace windows_env {

// How long a file that another program holds open (a viewer, a sync client,
// a virus scanner) is waited for before the call gives up: such programs
// commonly let go within a moment.
constexpr std::chrono::milliseconds kHeldFileWait(2000);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's code for an operation that a folder does not take; older
// headers lack its name.
constexpr DWORD kErrorDirectoryNotSupported = 336;

Status OutOfMemory();
// The system's reason for an error, in UTF-8.
std::string Reason(DWORD error);
// Whether the error says that another program holds the file.
bool IsHeld(DWORD error);
HRESULT CodeOf(DWORD error);
// "<operation> "<path>": <reason>", with the code of `error`; for a file that
// another program holds open, a reason that says so.
Status OsError(const char* operation, const std::string& path, DWORD error);

// UTF-16 to UTF-8. A unit that is half of a surrogate pair without its
// partner (a file name may hold one) is carried as its three-byte form,
// which is not valid UTF-8, so that whoever checks the name sees that it
// cannot be carried.
std::string Narrow(const wchar_t* text, size_t length);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }
// The UTF-16 form of a path for the system's calls: "\" separators, made
// full and extended (\\?\C:\..., \\?\UNC\...); a device name stays in the
// device space. `error` says why a path cannot be had.
bool Widen(const std::string& path, std::wstring& wide, DWORD& error);

// A call on one path: the path as the system takes it, and the failure
// translated once, with the path and what the call was doing.
class PathCall {
 public:
  PathCall(const char* operation, const std::string& path) : _operation(operation), _path(path) {}
  const std::wstring& wide() const { return _wide; }
  const std::string& path() const { return _path; }
  Status Failed(DWORD error) const { return OsError(_operation, _path, error); }
  // The failure the system reported last.
  Status LastError() const { return Failed(::GetLastError()); }

 private:
  template <typename Body>
  friend Status OnPath(const char* operation, const std::string& path, Body body);
  const char* _operation;
  const std::string& _path;
  std::wstring _wide;
};

// Runs `body` (a Status of a const PathCall&) on `path` made the system's
// path; a path that cannot be made fails as `operation` on it, and memory
// that runs out anywhere is E_OUTOFMEMORY.
template <typename Body>
Status OnPath(const char* operation, const std::string& path, Body body) {
  try {
    PathCall call(operation, path);
    DWORD error = ERROR_SUCCESS;
    if (!Widen(path, call._wide, error)) return call.Failed(error);
    return body(static_cast<const PathCall&>(call));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

// A handle closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : _handle(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return _handle != INVALID_HANDLE_VALUE && _handle != nullptr; }
  HANDLE get() const { return _handle; }
  HANDLE Release() {
    HANDLE handle = _handle;
    _handle = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (ok()) ::CloseHandle(_handle);
    _handle = handle;
  }

 private:
  HANDLE _handle;
};

// Opens a file as CreateFileW does; a file that another program holds (a
// sharing violation) is asked again for a short bounded time.
HANDLE OpenRetrying(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// What is at `path`: nothing (INVALID_FILE_ATTRIBUTES) or its attributes.
inline DWORD AttributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }
bool IsFolder(const std::wstring& path);
// The system refuses a file operation on a folder as a refused access; it
// is told as what it is, an operation a folder does not take (as the POSIX
// env's "is a directory").
DWORD FileError(DWORD error, const std::wstring& path);

// The entries of a folder, with their kinds when `kinds` is given.
Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds);

class WindowsWritableFile : public WritableFile {
 public:
  WindowsWritableFile(HANDLE handle, std::string path) : _handle(handle), _path(std::move(path)) {}
  HANDLE handle() const { return _handle.get(); }
  const std::string& path() const { return _path; }

  Status Append(const char* data, size_t length) override;
  Status Sync() override;
  Status Close() override;

 private:
  Handle _handle;
  std::string _path;
};

// The real system on Windows.
class WindowsEnv : public Env {
 public:
  Status OnCall(Call) override { return Status::OK(); }
  Status ListDirectory(const std::string& folder, std::vector<std::string>& names) override {
    return ReadFolder(folder, names, nullptr);
  }
  Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                            std::vector<EntryKind>& kinds) override {
    return ReadFolder(folder, names, &kinds);
  }
  Status Stat(const std::string& path, FileInfo& info) override;
  Status FileAccess(const std::string& path) override;
  // Asked right after the file was read whole through this env: it was
  // there and readable, which is all FileAccess would tell.
  bool FileAccessAhead(const std::string&, Status& status) override {
    status = Status::OK();
    return true;
  }
  Status ReadFile(const std::string& path, std::string& contents) override;
  Status ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) override;
  Status NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                           std::unique_ptr<SequentialFile>& file) override;
  Status WriteAccess(const std::string& path) override;
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  Status NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) override;
  Status AppendFile(WritableFile& from, WritableFile& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& folder) override;
  bool GetEnv(const std::string& name, std::string& value) override;
  Status NewUuid(unsigned char bytes[16]) override;
  size_t Processors() override;
  void WriteTrace(const std::string& line) override;
  // Names that differ only in letter case are one file here, and the device
  // names are no file's.
  FileNaming Naming() override { return FileNaming::kWindows; }
  std::string HostName() override;
  int64_t ProcessId() override;
  ProcessState ProcessOnThisHost(int64_t pid) override;
};

}  // namespace windows_env
}  // namespace tarnxml

#endif
