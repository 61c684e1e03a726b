// The file-name globs of a folder's exclusions (glob.h), matched one
// character (code point) at a time with the usual back-tracking over the
// last "*", which keeps a match linear in practice and never recursive.
#include "platform/text/glob.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml {

namespace {

// Decodes `text` (UTF-8, checked by the caller or not at all: a stray byte
// stands for itself) into code points.
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        length = 1;
        code = c;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    out.push_back(code);
    i += length;
  }
  return out;
}

// The lower-case letter of `c` in the scripts whose letters pair simply
// (Latin, Greek, Cyrillic); any other character stands for itself. Only a
// file system that compares names without regard to case asks for it.
uint32_t Fold(uint32_t c, bool ignoreCase) {
  if (!ignoreCase) return c;
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Pairs upper, lower from U+0100 to U+0137 and from U+014A to U+0177;
    // from U+0139 to U+0148 and from U+0179 to U+017E the pairs start odd.
    const bool evenPairs = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if (evenPairs) return c | 1;
    if (c == 0x178) return 0xFF;
    return (c & 1) ? c + 1 : c;
  }
  return c;
}

// Where the set that opens at `at` (its "[") closes: the index of its "]",
// or npos. A "]" right after "[" or "[!" belongs to the set.
size_t SetEnd(const std::vector<uint32_t>& glob, size_t at) {
  size_t i = at + 1;
  if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) ++i;
  if (i < glob.size() && glob[i] == ']') ++i;
  for (; i < glob.size(); ++i) {
    if (glob[i] == '\\' && i + 1 < glob.size()) {
      ++i;
      continue;
    }
    if (glob[i] == ']') return i;
  }
  return std::string::npos;
}

// Whether `c` is in the set glob[at] ("[") .. glob[end] ("]").
bool InSet(const std::vector<uint32_t>& glob, size_t at, size_t end, uint32_t c, bool ignoreCase) {
  size_t i = at + 1;
  bool negated = false;
  if (glob[i] == '!' || glob[i] == '^') {
    negated = true;
    ++i;
  }
  const uint32_t folded = Fold(c, ignoreCase);
  bool found = false;
  while (i < end) {
    uint32_t low = glob[i];
    if (low == '\\' && i + 1 < end) low = glob[++i];
    ++i;
    uint32_t high = low;
    if (i + 1 < end && glob[i] == '-') {
      high = glob[i + 1];
      if (high == '\\' && i + 2 < end) {
        high = glob[i + 2];
        ++i;
      }
      i += 2;
    }
    if ((c >= low && c <= high) || (folded >= Fold(low, ignoreCase) && folded <= Fold(high, ignoreCase)) ||
        (low == high && folded == Fold(low, ignoreCase)))
      found = true;
  }
  return found != negated;
}

}  // namespace

std::string GlobFault(const std::string& glob) {
  if (glob.empty()) return "the glob is empty";
  const std::vector<uint32_t> points = CodePoints(glob);
  for (size_t i = 0; i < points.size(); ++i) {
    const uint32_t c = points[i];
    if (c == '/')
      return "'/' at character " + std::to_string(i + 1) +
             ": a glob matches the names of the folder's files, not paths";
    if (c == '\\') {
      if (i + 1 == points.size()) return "'\\' at the end stands before nothing";
      ++i;
      continue;
    }
    if (c == '[') {
      const size_t end = SetEnd(points, i);
      if (end == std::string::npos) return "'[' at character " + std::to_string(i + 1) + " is not closed by ']'";
      i = end;
    }
  }
  return std::string();
}

bool GlobMatches(const std::string& globText, const std::string& nameText, bool ignoreCase) {
  if (!GlobFault(globText).empty()) return false;
  const std::vector<uint32_t> glob = CodePoints(globText);
  const std::vector<uint32_t> name = CodePoints(nameText);
  size_t g = 0, n = 0;
  // Where the last "*" stands in the glob and the name position it was
  // tried at: a mismatch later lets it take one character more.
  size_t starGlob = std::string::npos, starName = 0;
  while (n < name.size()) {
    bool advanced = false;
    if (g < glob.size()) {
      const uint32_t c = glob[g];
      if (c == '*') {
        starGlob = g++;
        starName = n;
        continue;
      }
      if (c == '?') {
        ++g;
        ++n;
        advanced = true;
      } else if (c == '[') {
        const size_t end = SetEnd(glob, g);
        if (end == std::string::npos) return false;
        if (InSet(glob, g, end, name[n], ignoreCase)) {
          g = end + 1;
          ++n;
          advanced = true;
        }
      } else {
        uint32_t literal = c;
        size_t width = 1;
        if (c == '\\' && g + 1 < glob.size()) {
          literal = glob[g + 1];
          width = 2;
        }
        if (Fold(literal, ignoreCase) == Fold(name[n], ignoreCase)) {
          g += width;
          ++n;
          advanced = true;
        }
      }
    }
    if (advanced) continue;
    if (starGlob == std::string::npos) return false;
    g = starGlob + 1;
    n = ++starName;
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

bool FileNamesIgnoreCase() { return CurrentEnv()->Naming() == FileNaming::kWindows; }

}  // namespace tarnxml
