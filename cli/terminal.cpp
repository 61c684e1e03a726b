#include "cli/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace tarnxml {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string lower;
    for (char c : std::string(value)) {
      if (c != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The codeset follows the dot: "en_US.UTF-8", "C.utf8".
    size_t dot = lower.find('.');
    if (dot == std::string::npos) return false;
    // For "en_US.UTF-8@euro" the dot is at 5 and the "@" at 10, so four characters, "utf8", are
    // taken. Without an "@" the length is huge and substr stops at the end.
    std::string codeset = lower.substr(dot + 1, lower.find('@', dot) - dot - 1);
    return codeset == "utf8";
  }
  return false;
}

namespace {

// The length of the valid UTF-8 character that starts at `at` (shortest
// form, no surrogate, at most U+10FFFF); 0 when the byte there starts none.
size_t Utf8Length(std::string_view text, size_t at) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

void AppendHex(std::string& out, const char* prefix, unsigned value) {
  static const char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

// Escaped and OneLine: line ends as named escapes, or as spaces.
std::string Escape(std::string_view text, bool oneLine) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      AppendHex(out, "\\x", c);  // a byte of no character
      ++i;
      continue;
    }
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      AppendHex(out, "\\u00", static_cast<unsigned char>(text[i + 1]));  // a C1 control, U+0080 to U+009F
      i += 2;
      continue;
    }
    if (length == 1 && (c < 0x20 || c == 0x7F)) {
      if (oneLine && (c == '\n' || c == '\r')) {
        out += ' ';
      } else if (oneLine && c == '\t') {
        out += '\t';
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        AppendHex(out, "\\x", c);
      }
      ++i;
      continue;
    }
    out.append(text.data() + i, length);
    i += length;
  }
  return out;
}

}  // namespace

std::string Escaped(std::string_view text) { return Escape(text, false); }

std::string OneLine(std::string text) { return Escape(text, true); }

}  // namespace tarnxml
