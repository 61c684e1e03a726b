// UUID values: random ones from the env's generator, the 8-4-4-4-12 text form.
#include <cstring>

#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"

namespace {

// Gives -1 for any character that is no hex digit, the terminating zero included; Parse relies on
// that when a text ends in the middle of a pair.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Offsets of the dashes in "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
bool IsDashPosition(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

MORUuid::MORUuid() {
  // Zeroed first, so that both early returns below leave the nil UUID.
  std::memset(_bytes, 0, sizeof _bytes);
  if (FAILED(tarnxml::PlatformCall(tarnxml::Call::kNewUuid))) return;
  // The generator fills a local buffer, so bytes from a failed call never reach _bytes.
  unsigned char bytes[16];
  tarnxml::Status status = tarnxml::CurrentEnv()->NewUuid(bytes);
  if (!status.ok()) {
    if (!status.message.empty()) tarnxml::ReportError(status.message);
    return;
  }
  std::memcpy(_bytes, bytes, sizeof _bytes);
}

MORUuid::MORUuid(const unsigned char bytes[16]) { std::memcpy(_bytes, bytes, sizeof _bytes); }

MORUuid::MORUuid(NilTag) { std::memset(_bytes, 0, sizeof _bytes); }

MORUuid MORUuid::Nil() { return MORUuid(NilTag()); }

// Reads two digits per byte and steps over the dashes; `out` is assigned only once the whole text
// has passed.
bool MORUuid::Parse(const char* text, MORUuid& out) {
  if (!text) return false;
  unsigned char bytes[16];
  int byte = 0;
  for (int i = 0; i < 36; ++i) {
    char c = text[i];
    if (c == '\0') return false;
    if (IsDashPosition(i)) {
      if (c != '-') return false;
      continue;
    }
    int high = HexValue(c);
    int low = HexValue(text[i + 1]);  // text[i + 1] exists: text[i] is not the terminator
    if (high < 0 || low < 0 || IsDashPosition(i + 1)) return false;
    bytes[byte++] = static_cast<unsigned char>((high << 4) | low);
    ++i;
  }
  // All 36 characters before this one were found non-zero, so this read stays within the text;
  // anything longer is refused.
  if (text[36] != '\0') return false;
  out = MORUuid(bytes);
  return true;
}

bool MORUuid::IsNil() const {
  for (unsigned char b : _bytes)
    if (b != 0) return false;
  return true;
}

void MORUuid::UUID_to_chaine(char* buffer, int) const {
  if (!buffer) return;
  static const char kDigits[] = "0123456789abcdef";
  char* out = buffer;
  for (int i = 0; i < 16; ++i) {
    // A dash goes before bytes 4, 6, 8 and 10: four bytes make eight digits, so the first lands at
    // offset 8, the others at 13, 18 and 23, where Parse expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = kDigits[_bytes[i] >> 4];
    *out++ = kDigits[_bytes[i] & 0x0F];
  }
  *out = '\0';
}

bool operator==(const MORUuid& a, const MORUuid& b) { return std::memcmp(a._bytes, b._bytes, sizeof a._bytes) == 0; }
