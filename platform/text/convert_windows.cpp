// Conversion to UTF-8 through the system's code pages: MultiByteToWideChar
// into UTF-16, then WideCharToMultiByte into UTF-8.
#include <windows.h>

#include <limits>
#include <new>
#include <string>

#include "platform/text/convert.h"

namespace tarnxml {

namespace {

UINT CodePageOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUsAscii:
      return 20127;
    case TextEncoding::kLatin1:
      return 28591;
    case TextEncoding::kWindows1252:
      return 1252;
    default:
      return CP_UTF8;
  }
}

bool Utf16ToUtf8(const wchar_t* text, size_t length, std::string& out) {
  if (length == 0) return true;
  if (length > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const int units = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  out.resize(static_cast<size_t>(bytes));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, &out[0], bytes, nullptr, nullptr) == bytes;
}

}  // namespace

bool ConvertValidText(const char* data, size_t size, TextEncoding encoding, std::string& out) {
  out.clear();
  if (size == 0) return true;
  try {
    std::wstring wide;
    if (encoding == TextEncoding::kUtf16LE || encoding == TextEncoding::kUtf16BE) {
      // UTF-16 is the system's own form: only the byte order may need turning.
      const bool big = encoding == TextEncoding::kUtf16BE;
      wide.resize(size / 2);
      for (size_t i = 0; i < wide.size(); ++i) {
        const unsigned char first = static_cast<unsigned char>(data[2 * i]);
        const unsigned char second = static_cast<unsigned char>(data[2 * i + 1]);
        wide[i] = static_cast<wchar_t>(big ? (first << 8) | second : (second << 8) | first);
      }
    } else {
      if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
      const UINT page = CodePageOf(encoding);
      const int length = static_cast<int>(size);
      const int units = MultiByteToWideChar(page, 0, data, length, nullptr, 0);
      if (units <= 0) return false;
      wide.resize(static_cast<size_t>(units));
      if (MultiByteToWideChar(page, 0, data, length, &wide[0], units) != units) return false;
    }
    return Utf16ToUtf8(wide.data(), wide.size(), out);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

bool ConvertUtf8Text(const char* data, size_t size, TextEncoding encoding, std::string& out) {
  out.clear();
  if (size == 0) return true;
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  try {
    const int length = static_cast<int>(size);
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, length, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, length, &wide[0], units) != units) return false;
    if (encoding == TextEncoding::kUtf16LE || encoding == TextEncoding::kUtf16BE) {
      const bool big = encoding == TextEncoding::kUtf16BE;
      out.resize(wide.size() * 2);
      for (size_t i = 0; i < wide.size(); ++i) {
        const unsigned unit = static_cast<unsigned>(wide[i]);
        out[2 * i] = static_cast<char>(big ? unit >> 8 : unit & 0xFF);
        out[2 * i + 1] = static_cast<char>(big ? unit & 0xFF : unit >> 8);
      }
      return true;
    }
    // No best-fit stand-ins: a character the code page cannot hold fails the
    // conversion, as iconv refuses it.
    const UINT page = CodePageOf(encoding);
    BOOL usedDefault = FALSE;
    const int bytes =
        WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(bytes));
    if (WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), units, &out[0], bytes, nullptr, &usedDefault) !=
            bytes ||
        usedDefault) {
      out.clear();
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

}  // namespace tarnxml
