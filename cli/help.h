// The help of the program and of each command, written from the command
// table; the man page and the completion checks read its "Options:" and
// "Commands:" lists.
#ifndef TARNXML_CLI_HELP_H
#define TARNXML_CLI_HELP_H

#include <string>

#include "cli/command_table.h"

// The program's one-line summary, first in its help.
extern const char kProgramSummary[];

// The help of one command, or of the program when `spec` is null.
std::string HelpText(const CommandSpec* spec);

#endif
