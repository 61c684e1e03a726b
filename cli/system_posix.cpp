// The POSIX half of the program's system room (system.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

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

bool cli_system::PutNewFile(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<char> pattern;
  const std::string text = folder + "." + base + ".new-XXXXXX";
  pattern.assign(text.begin(), text.end());
  pattern.push_back('\0');
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const std::string temporary = pattern.data();
  bool written = true;
  int failure = 0;
  size_t done = 0;
  while (written && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) {
      done += static_cast<size_t>(n);
    } else {
      failure = errno;
    }
  }
  if (written && !FinishWrittenFile(fd)) {
    written = false;
    failure = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    failure = errno;
  }
  // A hard link fails with EEXIST when the name is taken, where a rename
  // would replace what is there.
  if (written && ::link(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    failure = errno;
  }
  ::unlink(temporary.c_str());
  errno = failure;
  return written;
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

int cli_system::CreateTemporaryFile(std::vector<char>& pattern) { return ::mkstemp(pattern.data()); }

namespace {

bool FactsOf(const struct stat& info, cli_system::FileFacts& facts) {
  facts = cli_system::FileFacts();
  facts.regular = S_ISREG(info.st_mode);
  facts.folder = S_ISDIR(info.st_mode);
  facts.stream = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
  facts.volume = static_cast<uint64_t>(info.st_dev);
  facts.index = static_cast<uint64_t>(info.st_ino);
  return true;
}

}  // namespace

bool cli_system::LookAtStandardOutput(FileFacts& facts) {
  struct stat info;
  return ::fstat(STDOUT_FILENO, &info) == 0 && FactsOf(info, facts);
}

bool cli_system::LookAt(const std::string& name, FileFacts& facts) {
  if (name == "-") return LookAtStandardOutput(facts);
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 && FactsOf(info, facts);
}

bool cli_system::SameFile(const FileFacts& a, const FileFacts& b) { return a.volume == b.volume && a.index == b.index; }

std::string cli_system::LinkTarget(const std::string& path) {
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::string();
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string cli_system::TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

int cli_system::OpenStreamToWrite(const std::string& path) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int cli_system::OpenToRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

bool cli_system::RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool cli_system::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }
