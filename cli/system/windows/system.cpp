// The Windows half of the program's system room (cli/system/system.h).
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// The command line's splitting, declared on the types of <windows.h>.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "cli/system/system.h"

bool cli_system::FinishWrittenFile(int descriptor) {
  // A file gets the folder's permissions as it is created; only the
  // contents need making durable.
  return ::_commit(descriptor) == 0;
}

namespace {

// UTF-8 to UTF-16, "/" turned into "\\"; empty when the text is not UTF-8.
std::wstring Wide(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, &wide[0], units);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// UTF-16 to UTF-8.
std::string Narrow(const wchar_t* text) {
  const int units = static_cast<int>(wcslen(text));
  if (units == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, units, &narrow[0], bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::vector<std::string> cli_system::ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  try {
    for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  } catch (...) {
    LocalFree(wide);
    throw;
  }
  LocalFree(wide);
  return args;
}

void cli_system::PrepareStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

void cli_system::SetEnvironment(const char* name, const char* value) { ::_putenv_s(name, value); }

bool cli_system::EntryExists(const std::string& path, bool& known) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) {
    known = false;
    return false;
  }
  const bool exists = GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
  const DWORD error = exists ? ERROR_SUCCESS : GetLastError();
  known = exists || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  return exists;
}

bool cli_system::IsPathSeparator(char c) { return c == '/' || c == '\\'; }

int cli_system::CreateTemporaryFile(std::vector<char>& pattern) {
  // The C library's mkstemp here refuses every other opening of the file.
  const size_t length = pattern.size() > 0 && pattern.back() == '\0' ? pattern.size() - 1 : pattern.size();
  if (length < 6) {
    errno = EINVAL;
    return -1;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[random() % 62];
    const std::wstring wide = Wide(std::string(pattern.data(), length));
    if (wide.empty()) {
      errno = EINVAL;
      return -1;
    }
    int descriptor = -1;
    const errno_t opened = ::_wsopen_s(&descriptor, wide.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                                       _S_IREAD | _S_IWRITE);
    if (opened == 0) return descriptor;
    if (opened != EEXIST) {
      errno = opened;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

namespace {

// What an open handle tells of its file.
bool FactsOf(HANDLE handle, cli_system::FileFacts& facts) {
  facts = cli_system::FileFacts();
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    facts.stream = true;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
  facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.folder;
  facts.volume = info.dwVolumeSerialNumber;
  facts.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

HANDLE OpenToLookAt(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// errno for the system's last error, for the messages that tell it.
void SetErrnoFromSystem() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    default:
      errno = EIO;
      break;
  }
}

}  // namespace

bool cli_system::LookAtStandardOutput(FileFacts& facts) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != INVALID_HANDLE_VALUE && output != nullptr && FactsOf(output, facts);
}

bool cli_system::LookAt(const std::string& name, FileFacts& facts) {
  if (name == "-") return LookAtStandardOutput(facts);
  const std::wstring wide = Wide(name);
  if (wide.empty()) {
    errno = EINVAL;
    return false;
  }
  HANDLE handle = OpenToLookAt(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromSystem();
    return false;
  }
  const bool told = FactsOf(handle, facts);
  CloseHandle(handle);
  return told;
}

bool cli_system::SameFile(const FileFacts& a, const FileFacts& b) {
  // A device or pipe has no identity to compare.
  return !a.stream && !b.stream && a.volume == b.volume && a.index == b.index;
}

std::string cli_system::LinkTarget(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return std::string();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return std::string();
  HANDLE handle = OpenToLookAt(wide);
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  std::wstring target(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, &target[0], static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length == 0 || length >= target.size()) return std::string();
  target.resize(length);
  return Narrow(target.c_str());
}

std::string cli_system::TemporaryFolder() {
  wchar_t folder[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, folder);
  if (length == 0 || length > MAX_PATH + 1) return ".";
  std::string narrow = Narrow(folder);
  while (narrow.size() > 3 && IsPathSeparator(narrow.back())) narrow.pop_back();
  return narrow;
}

namespace {

// A descriptor of the C runtime for the existing file `path`, opened with
// `flags` (binary, shared with every other opener); -1 with errno set when
// it cannot be opened.
int OpenExisting(const std::string& path, int flags) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  int descriptor = -1;
  const errno_t opened = ::_wsopen_s(&descriptor, wide.c_str(), flags | _O_BINARY, _SH_DENYNO, 0);
  if (opened != 0) {
    errno = opened;
    return -1;
  }
  return descriptor;
}

}  // namespace

int cli_system::OpenStreamToWrite(const std::string& path) { return OpenExisting(path, _O_WRONLY); }

int cli_system::OpenToRead(const std::string& path) { return OpenExisting(path, _O_RDONLY); }

bool cli_system::RenameOver(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = Wide(from), wideTo = Wide(to);
  if (wideFrom.empty() || wideTo.empty()) {
    errno = ENOENT;
    return false;
  }
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  SetErrnoFromSystem();
  return false;
}

bool cli_system::RemoveFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (!wide.empty() && DeleteFileW(wide.c_str())) return true;
  SetErrnoFromSystem();
  return false;
}

bool cli_system::PutNewFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string text = folder + "." + base + ".new-XXXXXX";
  std::vector<char> pattern(text.begin(), text.end());
  pattern.push_back('\0');
  const int fd = CreateTemporaryFile(pattern);
  if (fd < 0) return false;
  const std::string temporary = pattern.data();
  bool written = true;
  int failure = 0;
  size_t done = 0;
  while (written && done < bytes.size()) {
    const size_t chunk = bytes.size() - done > (1u << 30) ? (1u << 30) : bytes.size() - done;
    const int n = ::_write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
    written = n > 0;
    if (written) {
      done += static_cast<size_t>(n);
    } else {
      failure = errno;
    }
  }
  if (written && !FinishWrittenFile(fd)) {
    written = false;
    failure = errno;
  }
  if (::_close(fd) != 0 && written) {
    written = false;
    failure = errno;
  }
  if (written) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    const std::wstring wideFrom = Wide(temporary), wideTo = Wide(path);
    if (wideFrom.empty() || wideTo.empty() || !MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) {
      written = false;
      if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) {
        failure = EEXIST;
      } else {
        SetErrnoFromSystem();
        failure = errno;
      }
    }
  }
  if (!written) RemoveFile(temporary);
  errno = failure;
  return written;
}
