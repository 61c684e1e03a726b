// Comparisons of ASCII texts: names of encodings, host-platform keywords.
#ifndef TARNXML_PLATFORM_TEXT_ASCII_H
#define TARNXML_PLATFORM_TEXT_ASCII_H

#include <string>

namespace tarnxml {

// True when `a` and `b` are the same text but for the letter case of ASCII
// letters; every other byte must match exactly.
bool EqualsIgnoringAsciiCase(const std::string& a, const char* b);

}  // namespace tarnxml

#endif
