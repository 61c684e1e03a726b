// Running a parsed tarnxml command. Each returns the program's exit status:
// 0 on success, 1 on failure; results go to `out`, messages to `err`.
#ifndef TARNXML_CLI_COMMANDS_H
#define TARNXML_CLI_COMMANDS_H

#include <iosfwd>

#include "cli/options.h"

int RunCommand(const TarnxmlCommand& command, std::ostream& out, std::ostream& err);

#endif
