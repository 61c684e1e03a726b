// The system's part of ConvertToUtf8 and ConvertFromUtf8 (encoding.h):
// turning text that is known to be valid in its encoding into UTF-8, and back. Which bytes are valid is
// decided before, by the platform itself, the same on every system.
#ifndef TARNXML_PLATFORM_TEXT_CONVERT_H
#define TARNXML_PLATFORM_TEXT_CONVERT_H

#include <cstddef>
#include <string>

#include "platform/text/encoding.h"

namespace tarnxml {

// Converts `size` bytes at `data`, valid text in `encoding` (never kUtf8),
// to UTF-8 in `out`. False only when the system cannot convert (out of
// memory, a converter that cannot be had).
bool ConvertValidText(const char* data, size_t size, TextEncoding encoding, std::string& out);
// Converts `size` bytes at `data`, valid UTF-8, into `encoding` (never
// kUtf8) in `out`. False when a character has no form in the encoding, or
// the system cannot convert (out of memory, a converter that cannot be had).
bool ConvertUtf8Text(const char* data, size_t size, TextEncoding encoding, std::string& out);

}  // namespace tarnxml

#endif
