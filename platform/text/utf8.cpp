// UTF-8 and XML character checks. They run on every text the DOM receives,
// so runs of plain ASCII are skipped eight bytes at a time.
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarnxml {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t Load8(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Non-zero when some byte of `word` is below `n` (n <= 128), given that no
// byte has its high bit set.
inline uint64_t HasByteBelow(uint64_t word, unsigned n) { return (word - kOnes * n) & ~word & kHighBits; }

// Decodes one multi-byte sequence starting at p[0] (a byte >= 0x80) within
// `left` bytes. Returns its length and sets `code`, or 0 when it is invalid:
// a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a value above U+10FFFF.
inline size_t DecodeMultiByte(const unsigned char* p, size_t left, uint32_t& code) {
  unsigned char b0 = p[0];
  if (b0 < 0xC2) return 0;  // continuation byte, or overlong 2-byte lead
  if (b0 < 0xE0) {
    if (left < 2 || (p[1] & 0xC0) != 0x80) return 0;
    code = (uint32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (b0 < 0xF0) {
    if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    if (b0 == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (b0 == 0xED && p[1] >= 0xA0) return 0;  // surrogates U+D800-U+DFFF
    code = (uint32_t(b0 & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return 3;
  }
  if (b0 < 0xF5) {
    if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    if (b0 == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    code = (uint32_t(b0 & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

inline bool IsXmlAsciiChar(unsigned char c) { return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Characters of two bytes and more that XML 1.0 refuses: U+FFFE and U+FFFF
// (surrogates are already invalid UTF-8; everything from U+0080 up to
// U+D7FF and from U+E000 on is allowed otherwise).
inline bool IsXmlWideChar(uint32_t code) { return code != 0xFFFE && code != 0xFFFF; }

bool IsNameStartChar(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  if (IsNameStartChar(c)) return true;
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

}  // namespace

size_t FindInvalidUtf8(const char* data, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < length) {
    if (length - i >= 8 && (Load8(p + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t code;
    size_t n = DecodeMultiByte(p + i, length - i, code);
    if (n == 0) return i;
    i += n;
  }
  return std::string::npos;
}

size_t FindInvalidXmlChar(const char* data, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < length) {
    if (length - i >= 8) {
      uint64_t word = Load8(p + i);
      if ((word & kHighBits) == 0 && HasByteBelow(word, 0x20) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char c = p[i];
    if (c < 0x80) {
      if (!IsXmlAsciiChar(c)) return i;
      ++i;
      continue;
    }
    uint32_t code;
    size_t n = DecodeMultiByte(p + i, length - i, code);
    if (n == 0 || !IsXmlWideChar(code)) return i;
    i += n;
  }
  return std::string::npos;
}

bool IsXmlName(const std::string& name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  size_t length = name.size();
  if (length == 0) return false;
  size_t i = 0;
  bool first = true;
  while (i < length) {
    uint32_t code;
    size_t n = 1;
    if (p[i] < 0x80) {
      code = p[i];
    } else {
      n = DecodeMultiByte(p + i, length - i, code);
      if (n == 0) return false;
    }
    if (first ? !IsNameStartChar(code) : !IsNameChar(code)) return false;
    first = false;
    i += n;
  }
  return true;
}

}  // namespace tarnxml
