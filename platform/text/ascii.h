// ASCII texts: comparisons (names of encodings, host-platform keywords) and
// the form in which messages show a name that may hold any byte.
#ifndef TARNXML_PLATFORM_TEXT_ASCII_H
#define TARNXML_PLATFORM_TEXT_ASCII_H

#include <string>

namespace tarnxml {

// True when `a` and `b` are the same text but for the letter case of ASCII
// letters; every other byte must match exactly.
bool EqualsIgnoringAsciiCase(const std::string& a, const char* b);

// What a backslash of a name becomes in its printable form: doubled where a
// reader must tell it from the start of an escape (a path's), as it stands
// where the name holds none of its own (an encoding's).
enum class Backslash { kAsItStands, kDoubled };

// `text` made fit for a message: printable ASCII as it stands, every other
// byte as \xNN (upper-case hex), so that a name that is not valid text still
// shows what it holds.
std::string PrintableAscii(const std::string& text, Backslash backslash);

}  // namespace tarnxml

#endif
