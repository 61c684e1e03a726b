// The program's text helpers: a text of a document made fit to print, and a
// count with its noun. Escaping itself (tarnxml::Escaped, tarnxml::OneLine)
// is the terminal's (cli/terminal.h).
#ifndef TARNXML_CLI_TEXT_H
#define TARNXML_CLI_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Names come from the document and may hold anything XML can: control
// characters (C1 ones too) and bytes of no character are written as escapes
// ("\n", "\x01", "\u0085", "\xff"; tarnxml::Escaped) so that they cannot
// break a line or command a terminal; the empty text is written "".
std::string Printable(std::string_view text);

// The texts, each Printable, with ", " between them.
std::string PrintableList(const std::vector<std::string>& texts);

// "1 warning", "2 warnings"
std::string CountOf(size_t count, const char* singular, const char* plural);

#endif
