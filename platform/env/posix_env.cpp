// PosixEnv, the real env on POSIX systems (the parts: posix_env.h): POSIX
// calls, libuuid, standard error. Every system error is translated here,
// once, into a result code and a message that names the operation, the path
// and the system's reason.
#include "platform/env/posix_env.h"

#include <fcntl.h>

#include <cstring>
#include <new>

namespace tarnxml {

Env* Env::Default() {
  static posix_env::PosixEnv* env = new posix_env::PosixEnv();  // never destroyed: usable until exit
  return env;
}

namespace posix_env {

namespace {

// strerror_r comes in two flavours (GNU returns a pointer, POSIX an int);
// these overloads accept either.
[[maybe_unused]] const char* ReasonFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* ReasonFrom(const char* result, const char*) { return result; }

}  // namespace

std::string Reason(int error) {
  char buffer[256];
  buffer[0] = '\0';
  return ReasonFrom(strerror_r(error, buffer, sizeof buffer), buffer);
}

HRESULT CodeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return E_MOR_NOTFOUND;
    case EACCES:
    case EPERM:
      return E_MOR_ACCESSDENIED;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

Status OsError(const char* operation, const std::string& path, int error) {
  try {
    std::string message(operation);
    message += " \"";
    message += path;
    message += "\": ";
    message += Reason(error);
    return Status::Error(CodeOf(error), std::move(message));
  } catch (const std::bad_alloc&) {
    return Status{E_OUTOFMEMORY, std::string()};
  }
}

Status OutOfMemory() {
  // Building a message could fail as well; the code says it all.
  return Status{E_OUTOFMEMORY, std::string()};
}

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace posix_env
}  // namespace tarnxml
