// The Windows env's process calls: the environment's variables, random
// UUIDs from the system's cryptography API, the trace on standard error, the
// processors this process may use, the machine's name and the processes on
// it.
#include <windows.h>
// The cryptography API, declared on the types of <windows.h>.
#include <bcrypt.h>

#include <algorithm>
#include <new>
#include <thread>

#include "platform/env/real_env.h"
#include "platform/env/windows_env.h"

namespace tarnxml {
namespace windows_env {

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
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  WriteLine(line, [error](const char* data, size_t size, size_t& written) {
    DWORD wrote = 0;
    const bool ok = WriteFile(error, data, static_cast<DWORD>(std::min<size_t>(size, 0x40000000u)), &wrote, nullptr);
    written = wrote;
    return ok;
  });
}

std::string WindowsEnv::HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &length)) return std::string();
  try {
    return Narrow(std::wstring(name, length));
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

int64_t WindowsEnv::ProcessId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

ProcessState WindowsEnv::ProcessOnThisHost(int64_t pid) {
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

}  // namespace windows_env
}  // namespace tarnxml
