// The Windows half of the program's system room (system.h).
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "cli/system.h"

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

}  // namespace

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
