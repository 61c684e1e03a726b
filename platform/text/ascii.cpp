/*
 * Compares a string with a C string, folding only A-Z, independently of the locale; lengths are
 * compared first, so the loop stays inside both texts.
 */
#include "platform/text/ascii.h"

#include <cstring>

namespace tarnxml {

namespace {

inline unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace tarnxml
