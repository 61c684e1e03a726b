#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/stop_signals.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The mode a file created now gets: 0666 less the umask. The umask can only
// be read by setting it; the program runs one command on one thread here.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::~OutputFile() {
  if (_descriptor >= 0) ::close(_descriptor);
  if (!_temporary.empty() && !_committed) tarnxml::RemoveTemporaryFile(_temporary);
}

bool OutputFile::Open(const std::string& target, std::string& error) {
  _target = target;
  struct stat info;
  if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "cannot write " + target + ": it is a folder";
    return false;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // Registered as it is made, so that a stop removes it.
  int made = 0;
  _temporary = tarnxml::CreateTemporaryFile([&]() -> std::string {
    _descriptor = ::mkstemp(name.data());
    made = errno;
    return _descriptor < 0 ? std::string() : std::string(name.data());
  });
  if (_descriptor < 0) {
    error = "cannot write " + target + ": " + Reason(made);
    return false;
  }
  return true;
}

bool OutputFile::Write(const std::string& bytes, std::string& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(_descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      error = "cannot write " + _target + ": " + Reason(errno);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (::fchmod(_descriptor, NewFileMode()) != 0 || ::fsync(_descriptor) != 0) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  const int closed = ::close(_descriptor);
  _descriptor = -1;
  if (closed != 0) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  int renamed = 0;
  if (!tarnxml::PutTemporaryFileInPlace(_temporary, _target, renamed)) {
    error = "cannot write " + _target + ": " + Reason(renamed);
    return false;
  }
  _committed = true;
  return true;
}
