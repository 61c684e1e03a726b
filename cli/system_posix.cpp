// The POSIX half of the program's system room (system.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/system.h"

namespace {

// The mode a file created now gets: 0666 less the umask. The umask can only
// be read by setting it; the program runs one command on one thread here.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool cli_system::FinishWrittenFile(int descriptor) {
  return ::fchmod(descriptor, NewFileMode()) == 0 && ::fsync(descriptor) == 0;
}

void cli_system::SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }

bool cli_system::EntryExists(const std::string& path, bool& known) {
  struct stat info;
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  known = exists || errno == ENOENT || errno == ENOTDIR;
  return exists;
}

std::vector<std::string> cli_system::ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void cli_system::PrepareStandardStreams() {}

bool cli_system::IsPathSeparator(char c) { return c == '/'; }

char cli_system::JoiningSeparator(const std::string&) { return '/'; }

int cli_system::CreateTemporaryFile(std::vector<char>& pattern) { return ::mkstemp(pattern.data()); }
