// The program's own calls to the operating system, one room with a POSIX
// half (system_posix.cpp) and a Windows half (system_windows.cpp), so that
// the rest of the program is the same on both.
#ifndef TARNXML_CLI_SYSTEM_H
#define TARNXML_CLI_SYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

namespace cli_system {

// What the program learns of a file, a link followed to where it leads.
struct FileFacts {
  bool regular = false;
  bool folder = false;
  bool stream = false;  // a character device (a terminal, NUL), a FIFO or a pipe
  // Which file it is: two names of one file have the same volume and index.
  uint64_t volume = 0;
  uint64_t index = 0;
};

// What stands at `name` ("-" and the empty name: what standard output is);
// false, with errno telling why (ENOENT: nothing is there), when nothing
// there can be looked at.
bool LookAt(const std::string& name, FileFacts& facts);
bool LookAtStandardOutput(FileFacts& facts);
bool SameFile(const FileFacts& a, const FileFacts& b);

// Where `path` leads when it is a symbolic link, made absolute; empty when
// it is no link or leads nowhere.
std::string LinkTarget(const std::string& path);

// The system's folder for temporary files.
std::string TemporaryFolder();

// Opens `path` (a device or FIFO) to write to it as a stream, or a file to
// read it from its start; the descriptor, or -1 with errno telling why.
int OpenStreamToWrite(const std::string& path);
int OpenToRead(const std::string& path);

// Renames `from` over `to` in one step (made durable where the system can
// say so); false with errno telling why.
bool RenameOver(const std::string& from, const std::string& to);
// Removes a file; false with errno telling why.
bool RemoveFile(const std::string& path);

// Creates a new file from `pattern`, whose last six characters are XXXXXX
// and are replaced, open for writing, that other code of this program may
// open again by its name while it is open (a library that writes into it);
// the descriptor, or -1 with errno telling why.
int CreateTemporaryFile(std::vector<char>& pattern);

// Gives a file that was just written through `descriptor` the permissions a
// newly created file gets (under the umask, where there is one) and makes
// its contents durable. False with errno telling why when either fails.
bool FinishWrittenFile(int descriptor);

// The program's arguments (without its own name) as UTF-8 texts: on Windows
// read from the system's UTF-16 command line, so that names in any script
// arrive whole, elsewhere as the system passes them.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard output and standard error carry the program's bytes as
// they are (UTF-8, "\n" line ends; on Windows no translation to "\r\n", and
// a console shows UTF-8).
void PrepareStandardStreams();

// Whether `c` separates the names of a path: "/", and on Windows "\\" too.
bool IsPathSeparator(char c);

// Writes `bytes` as a new file at `path`, whole or not at all, and never in
// place of a file that is there (one that appears meanwhile included): the
// bytes go to a hidden file beside it first, which is then put in place by a
// step that fails when the name is taken. False with errno telling why
// (EEXIST when a file is there).
bool PutNewFile(const std::string& path, const std::string& bytes);

// Sets an environment variable of this process (and of the library in it).
void SetEnvironment(const char* name, const char* value);

// Whether anything stands at `path` (a link counts, wherever it leads), and
// in `known` whether that could be told at all: a folder that cannot be
// searched hides what it holds.
bool EntryExists(const std::string& path, bool& known);

}  // namespace cli_system

#endif
