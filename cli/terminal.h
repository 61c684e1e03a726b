// What the program needs to know about where its output goes.
#ifndef TARNXML_CLI_TERMINAL_H
#define TARNXML_CLI_TERMINAL_H

#include <string>
#include <string_view>

namespace tarnxml {

enum class StandardStream { kOutput, kError };

// True when the stream is a terminal (not a pipe, a file or /dev/null).
bool IsTerminal(StandardStream stream);

// True when the user's locale for character types names UTF-8: the first
// non-empty of LC_ALL, LC_CTYPE and LANG says "UTF-8" (or "utf8", any letter
// case).
bool LocaleIsUtf8();

// `text` fit to be shown: every control character as an escape ("\n",
// "\t", "\x1b"; the C1 controls U+0080 to U+009F, which some terminals
// obey, as "\u0085") and every byte that is no part of valid UTF-8 as
// "\xff", so that no name or argument can start a line, move the cursor or
// command the terminal. Other text stays as it is.
std::string Escaped(std::string_view text);

// `text` as one line of output: each line end a space, so that a name or a
// message holding one cannot start a line of its own; a tab stays, every
// other control and each invalid byte is escaped as Escaped does.
std::string OneLine(std::string text);

}  // namespace tarnxml

#endif
