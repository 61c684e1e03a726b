// Reading the tarnxml command line into the command it asks for
// (cli/options.h), from the command table.
#ifndef TARNXML_CLI_PARSE_H
#define TARNXML_CLI_PARSE_H

#include <string>
#include <vector>

#include "cli/options.h"

// Exit status of a usage error.
constexpr int kUsageErrorStatus = 2;

// Reads `args` (without the program name). Returns 0 and fills `command`, or
// kUsageErrorStatus and sets `message` to one line (no "tarnxml:" prefix, no
// newline) telling what is wrong and where to find the usage. Nothing is
// printed; a parse error never throws. `command.named` tells the command
// the line names either way.
int ParseCommandLine(const std::vector<std::string>& args, TarnxmlCommand& command, std::string& message);

#endif
