// WindowsEnv, the real env on Windows (the parts: windows_env.h): the
// system's wide-character calls, its cryptography API's random numbers,
// standard error. Every system error is translated here, once, into a result
// code and a message that names the operation, the path and the system's
// reason.
#include "platform/env/windows_env.h"

#include <algorithm>
#include <thread>

namespace tarnxml {

Env* Env::Default() {
  static windows_env::WindowsEnv* env = new windows_env::WindowsEnv();  // never destroyed: usable until exit
  return env;
}

namespace windows_env {

Status OutOfMemory() {
  // Building a message could fail as well; the code says it all.
  return Status{E_OUTOFMEMORY, std::string()};
}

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
  // Without the line break and the full stop it ends with.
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
    } else if (error == kErrorDirectoryNotSupported) {
      message += "it is a folder";
    } else {
      message += Reason(error);
    }
    return Status::Error(CodeOf(error), std::move(message));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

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

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD FileError(DWORD error, const std::wstring& path) {
  return error == ERROR_ACCESS_DENIED && IsFolder(path) ? kErrorDirectoryNotSupported : error;
}

}  // namespace windows_env
}  // namespace tarnxml
