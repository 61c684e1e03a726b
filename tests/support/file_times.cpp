#include "support/file_times.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <filesystem>

bool SetModificationSeconds(const std::string& path, int64_t seconds) {
#if defined(_WIN32)
  // 100-nanosecond ticks since 1601.
  const uint64_t ticks = static_cast<uint64_t>(seconds) * 10000000ULL + 116444736000000000ULL;
  FILETIME when = {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  const std::wstring wide = std::filesystem::u8path(path).wstring();
  HANDLE file = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(file, nullptr, &when, &when) != 0;
  CloseHandle(file);
  return set;
#else
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}
