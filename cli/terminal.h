// What the program needs to know about where its output goes.
#ifndef TARNXML_CLI_TERMINAL_H
#define TARNXML_CLI_TERMINAL_H

namespace tarnxml {

enum class StandardStream { kOutput, kError };

// True when the stream is a terminal (not a pipe, a file or /dev/null).
bool IsTerminal(StandardStream stream);

// True when the user's locale for character types names UTF-8: the first
// non-empty of LC_ALL, LC_CTYPE and LANG says "UTF-8" (or "utf8", any letter
// case).
bool LocaleIsUtf8();

}  // namespace tarnxml

#endif
