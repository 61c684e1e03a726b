// The checks of the XML document service. Names are checked without
// decoding while they are ASCII; a message shows a short, printable excerpt
// of what it refuses.
#include "platform/xml/xml_checks.h"

#include "platform/diag/messages.h"
#include "platform/text/utf8.h"

namespace tarnxml::dom {
namespace {

// How much of an offending name or value a message shows.
constexpr size_t kExcerptBytes = 40;

// Length of the UTF-8 sequence that `lead` starts, 0 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A short, printable form of `text` for a message: characters that cannot be
// shown (control characters, bytes that are not UTF-8, characters XML cannot
// hold) as \xNN, cut after a few dozen bytes.
std::string Excerpt(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t i = 0;
  while (i < text.size() && i < kExcerptBytes) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = SequenceLength(c);
    bool printable = false;
    if (length == 1) {
      printable = c >= 0x20 && c < 0x7F;
    } else if (length > 1 && i + length <= text.size()) {
      printable = tarnxml::FindInvalidXmlChar(text.data() + i, length) == std::string::npos;
    }
    if (printable) {
      if (c == '"' || c == '\\') out += '\\';
      out.append(text, i, length);
      i += length;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

// Which ASCII characters may start an XML name, and which may follow.
struct AsciiNameTable {
  enum : unsigned char { kStart = 1, kFollow = 2 };
  unsigned char flags[128] = {};
  constexpr AsciiNameTable() {
    for (int c = 0; c < 128; ++c) {
      bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
      bool follow = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
      flags[c] = static_cast<unsigned char>((start ? kStart : 0) | (follow ? kFollow : 0));
    }
  }
};
constexpr AsciiNameTable kAsciiNames;

// The names given to this service are nearly always plain ASCII, and are
// checked here without decoding; a name with any other character goes to
// tarnxml::IsXmlName.
bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  unsigned char need = AsciiNameTable::kStart;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return tarnxml::IsXmlName(name);
    if (!(kAsciiNames.flags[c] & need)) return false;
    need = AsciiNameTable::kFollow;
  }
  return true;
}

}  // namespace

bool CheckName(const std::string& name, const char* what) {
  if (IsXmlName(name)) return true;
  tarnxml::ReportError(std::string(what) + " \"" + Excerpt(name) + "\" is not an XML name");
  return false;
}

bool RefuseText(const std::string& text, const std::string& what) {
  size_t bad = tarnxml::FindInvalidXmlChar(text.data(), text.size());
  if (bad == std::string::npos) return true;
  size_t badUtf8 = tarnxml::FindInvalidUtf8(text.data(), text.size());
  const char* reason = "holds a character that XML cannot hold";
  if (badUtf8 != std::string::npos && badUtf8 <= bad) {
    reason = "is not valid UTF-8";
    bad = badUtf8;
  }
  tarnxml::ReportError(what + " \"" + Excerpt(text) + "\" " + reason + " (at byte " + std::to_string(bad) + ")");
  return false;
}

// The message that names the attribute is only made for a refused value:
// attributes are set for every node.
bool CheckAttributeValue(const std::string& name, const std::string& value) {
  if (tarnxml::FindInvalidXmlChar(value.data(), value.size()) == std::string::npos) return true;
  return RefuseText(value, "XML attribute \"" + Excerpt(name) + "\" value");
}

}  // namespace tarnxml::dom
