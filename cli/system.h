// The program's own calls to the operating system, one room with a POSIX
// half (system_posix.cpp) and a Windows half (system_windows.cpp), so that
// the rest of the program is the same on both.
#ifndef TARNXML_CLI_SYSTEM_H
#define TARNXML_CLI_SYSTEM_H

#include <string>

namespace cli_system {

// Gives a file that was just written through `descriptor` the permissions a
// newly created file gets (under the umask, where there is one) and makes
// its contents durable. False with errno telling why when either fails.
bool FinishWrittenFile(int descriptor);

// Sets an environment variable of this process (and of the library in it).
void SetEnvironment(const char* name, const char* value);

// Whether anything stands at `path` (a link counts, wherever it leads), and
// in `known` whether that could be told at all: a folder that cannot be
// searched hides what it holds.
bool EntryExists(const std::string& path, bool& known);

}  // namespace cli_system

#endif
