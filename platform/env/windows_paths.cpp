// The Windows env's paths: UTF-8 paths with either separator to the
// system's UTF-16 ones in their full, extended-length form (\\?\C:\...,
// \\?\UNC\server\share\...), so that paths longer than the old
// 260-character limit work, and the system's names back to UTF-8.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/env/utf8_encoding.h"
#include "platform/env/windows_env.h"

namespace tarnxml {
namespace windows_env {

namespace {

// Whether `path` (UTF-16, "\" separators) names a device in the system's
// device space (\\.\NUL, \\.\pipe\...) or is already in extended form.
bool IsDeviceOrExtended(const std::wstring& path) {
  return path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'.' || path[2] == L'?') &&
         path[3] == L'\\';
}

}  // namespace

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
    AppendUtf8(c, out);
  }
  return out;
}

// Made full against the current folder, "." and ".." worked out (which the
// extended form no longer does), then extended. ERROR_NO_UNICODE_TRANSLATION
// for a path that is not UTF-8.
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

}  // namespace windows_env
}  // namespace tarnxml
