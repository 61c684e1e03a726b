// What the program needs to know about where its output goes.
#ifndef TARNXML_CLI_TERMINAL_H
#define TARNXML_CLI_TERMINAL_H

#include <string>

namespace tarnxml {

enum class StandardStream { kOutput, kError };

// True when the stream is a terminal (not a pipe, a file or /dev/null).
bool IsTerminal(StandardStream stream);

// True when the user's locale for character types names UTF-8: the first
// non-empty of LC_ALL, LC_CTYPE and LANG says "UTF-8" (or "utf8", any letter
// case).
bool LocaleIsUtf8();

// `text` as one line of output: each line end a space, so that a name or a
// message holding one cannot start a line of its own.
std::string OneLine(std::string text);

}  // namespace tarnxml

#endif
