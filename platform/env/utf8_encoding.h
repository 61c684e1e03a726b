// The UTF-8 form of a code point. The env needs it for the system's UTF-16
// names, and the text room's helpers (platform/text/utf8.h) take it from
// here: one encoder for the whole library, in its lowest room.
#ifndef TARNXML_PLATFORM_ENV_UTF8_ENCODING_H
#define TARNXML_PLATFORM_ENV_UTF8_ENCODING_H

#include <cstdint>
#include <string>

namespace tarnxml {

// Appends the UTF-8 form of code point `c` (at most U+10FFFF) to `out`. A
// surrogate (U+D800-U+DFFF: half of a UTF-16 pair without its partner) gets
// its three-byte form, which is not valid UTF-8, so that whoever checks the
// text sees that it cannot be carried.
void AppendUtf8(uint32_t c, std::string& out);

}  // namespace tarnxml

#endif
