// UTF-8 and XML text helpers shared by the XML service, the design-document
// reader and the folder listing: UTF-8 validity and encoding (the encoder is
// the env's), characters XML 1.0 can hold, XML names.
#ifndef TARNXML_PLATFORM_TEXT_UTF8_H
#define TARNXML_PLATFORM_TEXT_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

// AppendUtf8, the UTF-8 form of a code point.
#include "platform/env/utf8_encoding.h"

namespace tarnxml {

// Offset of the first byte that starts an invalid UTF-8 sequence (overlong
// forms, surrogates and values above U+10FFFF are invalid), or npos.
size_t FindInvalidUtf8(const char* data, size_t length);
inline bool IsValidUtf8(const std::string& text) {
  return FindInvalidUtf8(text.data(), text.size()) == std::string::npos;
}

// Offset of the first byte of a character that XML 1.0 cannot hold (invalid
// UTF-8 included; allowed: #x9 #xA #xD #x20-#xD7FF #xE000-#xFFFD
// #x10000-#x10FFFF), or npos.
size_t FindInvalidXmlChar(const char* data, size_t length);
inline bool IsXmlText(const std::string& text) {
  return FindInvalidXmlChar(text.data(), text.size()) == std::string::npos;
}

// True when the code point is a character XML 1.0 can hold.
inline bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// True when `name` is an XML 1.0 Name (colons allowed, so "xsi:schemaLocation"
// and "xmlns" pass).
bool IsXmlName(const std::string& name);

}  // namespace tarnxml

#endif
