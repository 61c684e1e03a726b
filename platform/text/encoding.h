// The character encodings a design document may be written in, and their
// conversion to UTF-8 (the platform decides which bytes are valid, the
// system converts: convert.h).
#ifndef TARNXML_PLATFORM_TEXT_ENCODING_H
#define TARNXML_PLATFORM_TEXT_ENCODING_H

#include <cstddef>
#include <string>

namespace tarnxml {

enum class TextEncoding { kUtf8, kUtf16LE, kUtf16BE, kUsAscii, kLatin1, kWindows1252 };

// The encoding a declaration's name stands for, compared in any letter case:
// "UTF-8", "UTF-16" (`utf16` then says which byte order; the caller knows it
// from the byte-order mark), "US-ASCII", "ISO-8859-1", "windows-1252".
// False for any other name.
bool EncodingOfName(const std::string& name, TextEncoding utf16, TextEncoding& encoding);

// The name a message uses for the encoding.
const char* EncodingName(TextEncoding encoding);

// Converts `size` bytes at `data`, written in `encoding`, to UTF-8 in `out`.
// False when the bytes hold a sequence that is invalid in the encoding (or
// end inside one); `out` then holds the text converted before the fault, so
// that its line breaks say on which line the fault is. kUtf8 is checked,
// not converted.
bool ConvertToUtf8(const char* data, size_t size, TextEncoding encoding, std::string& out);

// Converts `size` bytes of UTF-8 at `data` into `encoding`, in `out`. False
// when the text holds a character the encoding cannot write (or is not
// valid UTF-8); `out` then holds what was converted before it.
bool ConvertFromUtf8(const char* data, size_t size, TextEncoding encoding, std::string& out);

}  // namespace tarnxml

#endif
