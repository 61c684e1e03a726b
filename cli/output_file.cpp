#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/system.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

OutputFile::~OutputFile() {
  if (_descriptor >= 0) ::close(_descriptor);
  if (!_temporary.empty() && !_committed) ::unlink(_temporary.c_str());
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
  _descriptor = cli_system::CreateTemporaryFile(name);
  if (_descriptor < 0) {
    error = "cannot write " + target + ": " + Reason(errno);
    return false;
  }
  _temporary = name.data();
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
  if (!cli_system::FinishWrittenFile(_descriptor)) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  const int closed = ::close(_descriptor);
  _descriptor = -1;
  if (closed != 0) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  if (::rename(_temporary.c_str(), _target.c_str()) != 0) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  _committed = true;
  return true;
}
