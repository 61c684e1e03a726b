// UTF-8 text as the wide-character calls of Windows take it, for the tests
// that call the system directly there.
#ifndef TARNXML_TESTS_SUPPORT_WIDE_TEXT_H
#define TARNXML_TESTS_SUPPORT_WIDE_TEXT_H

#if defined(_WIN32)
#include <windows.h>

#include <string>

inline std::wstring WideText(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(units > 0 ? static_cast<size_t>(units) : 0u, L'\0');
  if (units > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
  return wide;
}
#endif

#endif
