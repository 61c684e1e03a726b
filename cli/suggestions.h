// What a usage error says besides the fault: the nearest name to one that is
// no command or option ("did you mean"), and where the usage is told.
#ifndef TARNXML_CLI_SUGGESTIONS_H
#define TARNXML_CLI_SUGGESTIONS_H

#include <string>
#include <vector>

#include "cli/command_table.h"

// " (did you mean X?)" for the candidate nearest to `given`: the only one it
// begins, or one a few edits away. Empty when none is near.
std::string Suggestion(const std::string& given, const std::vector<std::string>& candidates);

// " (run 'tarnxml COMMAND --help' for usage)", or the program's when
// `command` is null.
std::string UsageHint(const CommandSpec* command);

// "COMMAND: unknown option 'X' (did you mean Y?) (run ...)", naming the
// options of `command`, or the program's own when it is null.
std::string UnknownOption(const std::string& option, const CommandSpec* command);

// "unknown command 'X' (did you mean Y?) (run 'tarnxml --help' for usage)".
std::string UnknownCommand(const std::string& name);

#endif
