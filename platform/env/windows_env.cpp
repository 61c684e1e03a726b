// WindowsEnv, the real env on Windows: the system's wide-character calls,
// its cryptography API's random numbers, standard error. Paths come in as
// UTF-8 with "/" (or "\") separators and reach the system as UTF-16 in their
// full, extended-length form (\\?\C:\..., \\?\UNC\server\share\...), so that
// paths longer than the old 260-character limit work. Every system error is
// translated here, once, into a result code and a message that names the
// operation, the path and the system's reason.
#include <windows.h>
// The cryptography API, declared on the types of <windows.h>.
#include <bcrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/env/env.h"

namespace tarnxml {

// The system's code for an operation that a folder does not take; older
// headers lack its name.
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

namespace {

// How long a file that another program holds open (a viewer, a sync client,
// a virus scanner) is waited for before the call gives up: such programs
// commonly let go within a moment.
constexpr std::chrono::milliseconds kHeldFileWait(2000);

Status OutOfMemory() {
  // Building a message could fail as well; the code says it all.
  return Status{E_OUTOFMEMORY, std::string()};
}

// UTF-16 to UTF-8. A unit that is half of a surrogate pair without its
// partner (a file name may hold one) is carried as its three-byte form,
// which is not valid UTF-8, so that whoever checks the name sees that it
// cannot be carried.
std::string Narrow(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = static_cast<uint16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      const uint32_t low = static_cast<uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

// The system's reason for an error, in UTF-8, without the line break it
// ends with.
std::string Reason(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string reason;
  if (length > 0 && buffer) {
    try {
      reason = Narrow(buffer, length);
    } catch (const std::bad_alloc&) {
    }
  }
  if (buffer) LocalFree(buffer);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return reason;
}

bool IsHeld(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

HRESULT CodeOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
      return E_MOR_NOTFOUND;
    case ERROR_ACCESS_DENIED:
      return E_MOR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

// "<operation> "<path>": <reason>"; for a file that another program holds
// open, a reason that says so.
Status OsError(const char* operation, const std::string& path, DWORD error) {
  try {
    std::string message(operation);
    message += " \"";
    message += path;
    message += "\": ";
    if (IsHeld(error)) {
      message += "another program holds the file open (";
      message += Reason(error);
      message += "); close it there and try again";
    } else if (error == ERROR_DIRECTORY_NOT_SUPPORTED) {
      message += "it is a folder";
    } else {
      message += Reason(error);
    }
    return Status::Error(CodeOf(error), std::move(message));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

// Whether `path` (UTF-16, "\" separators) names a device in the system's
// device space (\\.\NUL, \\.\pipe\...) or is already in extended form.
bool IsDeviceOrExtended(const std::wstring& path) {
  return path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'.' || path[2] == L'?') &&
         path[3] == L'\\';
}

// The UTF-16 form of a path for the system's calls: "\" separators, made
// full (against the current folder, "." and ".." worked out, which the
// extended form no longer does), then extended (\\?\C:\..., \\?\UNC\...).
// A device name (NUL, CON, \\.\pipe\name) stays in the device space.
// `error` says why a path cannot be had (ERROR_NO_UNICODE_TRANSLATION for
// a path that is not UTF-8).
bool Widen(const std::string& path, std::wstring& wide, DWORD& error) {
  wide.clear();
  error = ERROR_SUCCESS;
  if (path.empty()) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (path.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  const int length = static_cast<int>(path.size());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
  if (units <= 0) {
    error = GetLastError();
    return false;
  }
  std::wstring given(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, &given[0], units) != units) {
    error = GetLastError();
    return false;
  }
  std::replace(given.begin(), given.end(), L'/', L'\\');
  if (IsDeviceOrExtended(given)) {
    wide = std::move(given);
    return true;
  }
  DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    error = GetLastError();
    return false;
  }
  std::wstring full(needed, L'\0');
  DWORD got = GetFullPathNameW(given.c_str(), needed, &full[0], nullptr);
  if (got == 0 || got >= needed) {
    error = got == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  full.resize(got);
  if (IsDeviceOrExtended(full)) {  // NUL, CON, COM1: the system names the device
    wide = std::move(full);
  } else if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
    wide = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    wide = L"\\\\?\\" + full;
  }
  return true;
}

// Seconds since the epoch (rounded down, as the POSIX env's st_mtime is) of
// a file time (100-nanosecond ticks since 1601).
int64_t EpochSeconds(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  const int64_t sinceEpoch = ticks - 116444736000000000LL;
  const int64_t seconds = sinceEpoch / 10000000LL;
  return sinceEpoch % 10000000LL < 0 ? seconds - 1 : seconds;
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
    if (ok()) CloseHandle(_handle);
    _handle = handle;
  }

 private:
  HANDLE _handle;
};

// Opens a file as CreateFileW does; a file that another program holds (a
// sharing violation) is asked again for a short bounded time.
HANDLE OpenRetrying(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  const auto until = std::chrono::steady_clock::now() + kHeldFileWait;
  std::chrono::milliseconds pause(10);
  for (;;) {
    HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (!IsHeld(error) || std::chrono::steady_clock::now() >= until) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
    SetLastError(error);
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What is at `path`: nothing (INVALID_FILE_ATTRIBUTES) or its attributes.
DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The system refuses a file operation on a folder as a refused access; it
// is told as what it is, an operation a folder does not take (as the POSIX
// env's "is a directory").
DWORD FileError(DWORD error, const std::wstring& path) {
  return error == ERROR_ACCESS_DENIED && IsFolder(path) ? ERROR_DIRECTORY_NOT_SUPPORTED : error;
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

// Reads what is left of an open file into `contents` (cleared on failure);
// `size` is what the file's information tells of its length. With `upToSize`
// the reading stops once that many bytes are in.
Status ReadOpenFile(HANDLE handle, const std::string& path, uint64_t size, bool upToSize, std::string& contents) {
  Status status;
  try {
    if (size > 0) contents.reserve(static_cast<size_t>(size));
    char buffer[65536];
    for (;;) {
      if (upToSize && size > 0 && contents.size() >= size) break;
      DWORD got = 0;
      if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
        status = OsError("cannot read file", path, error);
        break;
      }
      if (got == 0) break;
      contents.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  } catch (const std::length_error&) {
    status = OutOfMemory();
  }
  if (!status.ok()) {
    contents.clear();
    contents.shrink_to_fit();
  }
  return status;
}

class WindowsWritableFile : public WritableFile {
 public:
  WindowsWritableFile(HANDLE handle, std::string path) : _handle(handle), _path(std::move(path)) {}
  HANDLE handle() const { return _handle.get(); }
  const std::string& path() const { return _path; }

  Status Append(const char* data, size_t length) override {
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

  Status Sync() override {
    if (!_handle.ok()) return OsError("cannot sync file", _path, ERROR_INVALID_HANDLE);
    if (!FlushFileBuffers(_handle.get())) return OsError("cannot sync file", _path, GetLastError());
    return Status::OK();
  }

  Status Close() override {
    if (!_handle.ok()) return Status::OK();
    HANDLE handle = _handle.Release();
    if (!CloseHandle(handle)) return OsError("cannot close file", _path, GetLastError());
    return Status::OK();
  }

 private:
  Handle _handle;
  std::string _path;
};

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

// The entries of a folder, with their kinds when `kinds` is given.
Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  Status status;
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(folder, wide, error)) return OsError("cannot open folder", folder, error);
    const std::wstring folderPath = wide;
    if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
    wide += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      const DWORD attributes = AttributesOf(folderPath);
      // The root of a drive with nothing in it has no "." to find.
      if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Status::OK();
      // A file is no folder to list (the system calls its name invalid).
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) error = ERROR_DIRECTORY;
      return OsError("cannot open folder", folder, error);
    }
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
    error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) status = OsError("cannot read folder", folder, error);
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  }
  if (!status.ok()) {
    names.clear();
    if (kinds) kinds->clear();
  }
  return status;
}

}  // namespace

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
  std::string HostName() override {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length)) return std::string();
    try {
      return Narrow(std::wstring(name, length));
    } catch (const std::bad_alloc&) {
      return std::string();
    }
  }
  int64_t ProcessId() override { return static_cast<int64_t>(::GetCurrentProcessId()); }
  ProcessState ProcessOnThisHost(int64_t pid) override {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return ProcessState::kUnknown;
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
      // No such process, or one this user may not open (another user's).
      return ::GetLastError() == ERROR_INVALID_PARAMETER ? ProcessState::kGone : ProcessState::kRunning;
    }
    // A process that has ended but whose handle someone still holds is gone.
    const DWORD waited = ::WaitForSingleObject(process, 0);
    ::CloseHandle(process);
    return waited == WAIT_OBJECT_0 ? ProcessState::kGone : ProcessState::kRunning;
  }
};

Env* Env::Default() {
  static WindowsEnv* env = new WindowsEnv();  // never destroyed: usable until exit
  return env;
}

Status WindowsEnv::Stat(const std::string& path, FileInfo& info) {
  info = FileInfo();
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) {
      if (CodeOf(error) == E_MOR_NOTFOUND) return Status::OK();
      return OsError("cannot get information on", path, error);
    }
    // Opened for its attributes only, following a link to where it leads;
    // folders open too (backup semantics).
    Handle handle(OpenRetrying(wide, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle.ok()) {
      error = GetLastError();
      if (CodeOf(error) == E_MOR_NOTFOUND || error == ERROR_CANT_RESOLVE_FILENAME) return Status::OK();
      return OsError("cannot get information on", path, error);
    }
    BY_HANDLE_FILE_INFORMATION details;
    const bool told = GetFileType(handle.get()) != FILE_TYPE_DISK || GetFileInformationByHandle(handle.get(), &details);
    if (!told) return OsError("cannot get information on", path, GetLastError());
    FillInfo(handle.get(), GetFileType(handle.get()) == FILE_TYPE_DISK ? &details : nullptr, info);
  } catch (const std::bad_alloc&) {
    info = FileInfo();
    return OutOfMemory();
  }
  return Status::OK();
}

Status WindowsEnv::FileAccess(const std::string& path) {
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) return OsError("cannot access", path, error);
    Handle handle(OpenRetrying(wide, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle.ok()) return OsError("cannot access", path, GetLastError());
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
}

Status WindowsEnv::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) return OsError("cannot open file", path, error);
    Handle handle(OpenRetrying(wide, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!handle.ok()) return OsError("cannot open file", path, FileError(GetLastError(), wide));
    LARGE_INTEGER size;
    const uint64_t known = GetFileType(handle.get()) == FILE_TYPE_DISK && GetFileSizeEx(handle.get(), &size)
                               ? static_cast<uint64_t>(size.QuadPart)
                               : 0;
    return ReadOpenFile(handle.get(), path, known, false, contents);
  } catch (const std::bad_alloc&) {
    contents.clear();
    return OutOfMemory();
  }
}

Status WindowsEnv::ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) {
  contents.clear();
  info = FileInfo();
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) {
      if (CodeOf(error) == E_MOR_NOTFOUND) return Status::OK();
      return OsError("cannot open file", path, error);
    }
    Handle handle(OpenRetrying(wide, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!handle.ok()) {
      // What cannot be opened is told apart as Stat tells it: absent, a
      // folder, or a file that cannot be read.
      error = GetLastError();
      Status status = Stat(path, info);
      if (!status.ok() || !info.exists || !info.regular) return status;
      info = FileInfo();
      return OsError("cannot open file", path, error);
    }
    const DWORD type = GetFileType(handle.get());
    BY_HANDLE_FILE_INFORMATION details;
    if (type == FILE_TYPE_DISK && !GetFileInformationByHandle(handle.get(), &details))
      return OsError("cannot get information on", path, GetLastError());
    FillInfo(handle.get(), type == FILE_TYPE_DISK ? &details : nullptr, info);
    if (!info.regular) return Status::OK();  // a device or a pipe is never read here
    const uint64_t size = (static_cast<uint64_t>(details.nFileSizeHigh) << 32) | details.nFileSizeLow;
    Status status = ReadOpenFile(handle.get(), path, size, true, contents);
    if (!status.ok()) info = FileInfo();
    return status;
  } catch (const std::bad_alloc&) {
    contents.clear();
    info = FileInfo();
    return OutOfMemory();
  }
}

Status WindowsEnv::NewSequentialFile(const std::string& path, const SequentialFileOptions&,
                                     std::unique_ptr<SequentialFile>& file) {
  file.reset();
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) return OsError("cannot open file", path, error);
    // A named pipe opens once its server is there; there is no writer to
    // wait for as there is for a FIFO.
    Handle handle(OpenRetrying(wide, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!handle.ok()) return OsError("cannot open file", path, FileError(GetLastError(), wide));
    uint64_t size = 0;
    LARGE_INTEGER length;
    if (GetFileType(handle.get()) == FILE_TYPE_DISK && GetFileSizeEx(handle.get(), &length))
      size = static_cast<uint64_t>(length.QuadPart);
    file.reset(new WindowsSequentialFile(handle.get(), path, size));
    handle.Release();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
}

Status WindowsEnv::WriteAccess(const std::string& path) {
  try {
    const size_t cut = path.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
    if (folder.size() == 2 && folder[1] == ':') folder += '/';  // "C:" alone is the drive's current folder
    const std::string cannot = "cannot write \"" + path + "\": ";
    std::wstring wideFolder, widePath;
    DWORD error;
    if (!Widen(folder, wideFolder, error)) return OsError("cannot write into folder", folder, error);
    const DWORD place = AttributesOf(wideFolder);
    if (place == INVALID_FILE_ATTRIBUTES) return OsError("cannot write into folder", folder, GetLastError());
    if (!(place & FILE_ATTRIBUTE_DIRECTORY)) return OsError("cannot write into folder", folder, ERROR_DIRECTORY);
    // A read-only volume (a write-protected medium, a read-only share)
    // refuses every writer.
    wchar_t volume[MAX_PATH + 1];
    DWORD flags = 0;
    if (GetVolumePathNameW(wideFolder.c_str(), volume, MAX_PATH + 1) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME) != 0)
      return Status::Error(E_MOR_ACCESSDENIED, cannot + "folder \"" + folder + "\" is on a read-only volume");
    if (!Widen(path, widePath, error)) return OsError("cannot write", path, error);
    const DWORD earlier = AttributesOf(widePath);
    if (earlier == INVALID_FILE_ATTRIBUTES) {
      error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Status::OK();
      return OsError("cannot get information on", path, error);
    }
    if (earlier & FILE_ATTRIBUTE_DIRECTORY) return Status::Error(E_FAIL, cannot + "a folder stands there");
    // A read-only file is not replaced by a move.
    if (earlier & FILE_ATTRIBUTE_READONLY)
      return Status::Error(E_MOR_ACCESSDENIED, cannot + "the earlier file is read-only");
    return Status::OK();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Status WindowsEnv::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  file.reset();
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) return OsError("cannot create file", path, error);
    // Others may read it and remove or rename it while it is written, as
    // they may on other systems.
    Handle handle(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.ok()) return OsError("cannot create file", path, FileError(GetLastError(), wide));
    try {
      file.reset(new WindowsWritableFile(handle.get(), path));
      handle.Release();
    } catch (const std::bad_alloc&) {
      handle.Reset();
      DeleteFileW(wide.c_str());
      return OutOfMemory();
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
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
  try {
    std::wstring wideFrom, wideTo;
    DWORD error;
    if (!Widen(from, wideFrom, error)) return OsError("cannot rename", from, error);
    if (!Widen(to, wideTo, error)) return OsError("cannot rename", to, error);
    // Replaces the earlier file in one step, and returns once the move is
    // on the disk.
    error = RetryWhileHeld(
        [&] {
          return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        wideTo, wideFrom);
    if (error == ERROR_SUCCESS) return Status::OK();
    if (IsHeld(error)) {
      // Which of the two is held: most often the earlier document (a viewer
      // has it open), sometimes the new one (a virus scanner reads it).
      if (HeldByAnother(wideFrom) && !HeldByAnother(wideTo))
        return Status::Error(E_FAIL, "cannot replace \"" + to + "\": another program holds the new file \"" + from +
                                         "\" open; close it there and try again");
      return Status::Error(
          E_FAIL, "cannot replace \"" + to + "\": another program holds it open; close it there and try again");
    }
    if (error == ERROR_ACCESS_DENIED && (IsFolder(wideTo) || IsFolder(wideFrom))) error = ERROR_DIRECTORY_NOT_SUPPORTED;
    Status status = OsError("cannot rename", from, error);
    status.message = "cannot rename \"" + from + "\" to \"" + to +
                     "\": " + (error == ERROR_DIRECTORY_NOT_SUPPORTED ? std::string("it is a folder") : Reason(error));
    return status;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Status WindowsEnv::RemoveFile(const std::string& path) {
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(path, wide, error)) return OsError("cannot remove file", path, error);
    error = RetryWhileHeld([&] { return DeleteFileW(wide.c_str()) != 0; }, wide, std::wstring());
    if (error != ERROR_SUCCESS) return OsError("cannot remove file", path, FileError(error, wide));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
}

Status WindowsEnv::NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) {
  file.reset();
  try {
    // Windows has no file without a name: one of a name of its own in the
    // system's folder for temporary files (so that nothing shows in
    // `folder`; its bytes are read back, not moved, so the file system it
    // is on does not matter), which the system removes when it is closed or
    // the process ends.
    unsigned char random[8];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
      return Status::Error(E_FAIL, "cannot create a scratch file in \"" + folder + "\": no random name");
    static const char kDigits[] = "0123456789abcdef";
    std::wstring wideFolder;
    DWORD error;
    if (!Widen(folder, wideFolder, error)) return OsError("cannot create a scratch file in", folder, error);
    const DWORD place = AttributesOf(wideFolder);
    if (place == INVALID_FILE_ATTRIBUTES) return OsError("cannot create a scratch file in", folder, GetLastError());
    if (!(place & FILE_ATTRIBUTE_DIRECTORY)) return OsError("cannot create a scratch file in", folder, ERROR_DIRECTORY);
    wchar_t temporary[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, temporary);
    if (length == 0 || length > MAX_PATH + 1)
      return OsError("cannot create a scratch file in", folder, length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
    std::string name = Narrow(temporary, length) + ".tarnxml-scratch-";
    for (unsigned char b : random) {
      name += kDigits[b >> 4];
      name += kDigits[b & 0x0F];
    }
    std::wstring wide;
    if (!Widen(name, wide, error)) return OsError("cannot create a scratch file in", folder, error);
    Handle handle(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!handle.ok()) return OsError("cannot create a scratch file in", folder, GetLastError());
    file.reset(new WindowsWritableFile(handle.get(), "a scratch file in " + folder));
    handle.Release();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
}

Status WindowsEnv::AppendFile(WritableFile& from, WritableFile& to) {
  auto* in = dynamic_cast<WindowsWritableFile*>(&from);
  if (!in || in->handle() == INVALID_HANDLE_VALUE || in->handle() == nullptr)
    return Status::Error(E_INVALIDARG, "cannot append a file that is no open scratch file");
  // Read from its start at given offsets; the scratch file's own position
  // (where its writes go) is put back afterwards.
  LARGE_INTEGER zero = {}, position = {};
  if (!SetFilePointerEx(in->handle(), zero, &position, FILE_CURRENT))
    return OsError("cannot read", in->path(), GetLastError());
  std::unique_ptr<char[]> buffer;
  try {
    buffer.reset(new char[256 * 1024]);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  Status status;
  uint64_t offset = 0;
  for (;;) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(in->handle(), buffer.get(), 256 * 1024, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      status = OsError("cannot read", in->path(), error);
      break;
    }
    if (got == 0) break;
    offset += got;
    status = to.Append(buffer.get(), got);
    if (!status.ok()) break;
  }
  SetFilePointerEx(in->handle(), position, nullptr, FILE_BEGIN);
  return status;
}

Status WindowsEnv::CopyPermissions(const std::string& from, const std::string& to) {
  // Who may read and write a file is its folder's inherited access list,
  // which the new file already has; what the old file carries of its own are
  // the attributes a user sets (hidden, system, not indexed). Read-only is
  // left off: a read-only file could not be moved over the old one.
  try {
    std::wstring wideFrom, wideTo;
    DWORD error;
    if (!Widen(from, wideFrom, error)) return OsError("cannot look at file", from, error);
    if (!Widen(to, wideTo, error)) return OsError("cannot set the permissions of", to, error);
    const DWORD attributes = AttributesOf(wideFrom);
    if (attributes == INVALID_FILE_ATTRIBUTES) return OsError("cannot look at file", from, GetLastError());
    const DWORD kept =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0 && !SetFileAttributesW(wideTo.c_str(), kept | FILE_ATTRIBUTE_ARCHIVE))
      return OsError("cannot set the permissions of", to, GetLastError());
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
}

Status WindowsEnv::SyncDirectory(const std::string& folder) {
  // A folder's entries cannot be flushed on their own here: the move that
  // puts a file in place is made with write-through instead. What is no
  // folder is refused as the POSIX env refuses it.
  try {
    std::wstring wide;
    DWORD error;
    if (!Widen(folder, wide, error)) return OsError("cannot open folder", folder, error);
    const DWORD attributes = AttributesOf(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return OsError("cannot open folder", folder, GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return OsError("cannot open folder", folder, ERROR_DIRECTORY);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return Status::OK();
}

bool WindowsEnv::GetEnv(const std::string& name, std::string& value) {
  value.clear();
  try {
    std::wstring wideName;
    const int length = static_cast<int>(name.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (units <= 0) return false;
    wideName.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, &wideName[0], units);
    std::wstring wideValue(256, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD got = GetEnvironmentVariableW(wideName.c_str(), &wideValue[0], static_cast<DWORD>(wideValue.size()));
      if (got == 0) {
        // Set to the empty text, or not set at all.
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
      }
      if (got < wideValue.size()) {
        wideValue.resize(got);
        value = Narrow(wideValue);
        return true;
      }
      wideValue.resize(got);
    }
  } catch (const std::bad_alloc&) {
    value.clear();
    return false;
  }
}

size_t WindowsEnv::Processors() {
  // Those of the process's affinity, not every processor of the machine.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    size_t count = 0;
    for (DWORD_PTR mask = process; mask != 0; mask &= mask - 1) ++count;
    return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

Status WindowsEnv::NewUuid(unsigned char bytes[16]) {
  if (BCryptGenRandom(nullptr, bytes, 16, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    return Status::Error(E_FAIL, "cannot make a random UUID: the system's random number generator failed");
  // A random UUID: version 4, the variant of RFC 4122.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  return Status::OK();
}

void WindowsEnv::WriteTrace(const std::string& line) {
  // One write per line keeps lines whole when several threads trace.
  std::string text;
  try {
    text.reserve(line.size() + 1);
    text = line;
    text += '\n';
  } catch (const std::bad_alloc&) {
    return;
  }
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(error, data, static_cast<DWORD>(std::min<size_t>(left, 0x40000000u)), &written, nullptr)) return;
    data += written;
    left -= written;
  }
}

}  // namespace tarnxml
