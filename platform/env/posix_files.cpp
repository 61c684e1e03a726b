// The POSIX env's look at files and its reading of them: Stat, the access
// test, whole files with their information, and streams (FIFOs, devices).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/env/posix_env.h"
#include "platform/env/real_env.h"

namespace tarnxml {
namespace posix_env {

namespace {

// What the env tells of a file that exists, from the system's information
// on it (followed through links).
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.exists = true;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.fifo = S_ISFIFO(st.st_mode);
  info.modificationTime = static_cast<int64_t>(st.st_mtime);
  return info;
}

// Reads what is left of an open file into `contents` (see ReadWhole).
Status ReadOpenFile(int fd, const std::string& path, off_t size, bool upToSize, std::string& contents) {
  return ReadWhole(size > 0 ? static_cast<uint64_t>(size) : 0, upToSize, contents,
                   [&](char* buffer, size_t length, size_t& got) {
                     const ssize_t some = ReadSome(fd, buffer, length);
                     if (some < 0) return OsError("cannot read file", path, errno);
                     got = static_cast<size_t>(some);
                     return Status::OK();
                   });
}

class PosixSequentialFile : public SequentialFile {
 public:
  PosixSequentialFile(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}
  ~PosixSequentialFile() override {
    if (_fd >= 0) ::close(_fd);
  }
  PosixSequentialFile(const PosixSequentialFile&) = delete;
  PosixSequentialFile& operator=(const PosixSequentialFile&) = delete;

  int fd() const { return _fd; }
  const std::string& path() const { return _path; }
  void SetSize(uint64_t size) { _size = size; }
  // Bytes read ahead on opening, handed over by the first reads.
  std::string& ahead() { return _ahead; }

  Status Read(char* buffer, size_t size, size_t& got) override {
    got = 0;
    if (size == 0) return Status::OK();
    if (_aheadAt < _ahead.size()) {
      got = std::min(size, _ahead.size() - _aheadAt);
      std::memcpy(buffer, _ahead.data() + _aheadAt, got);
      _aheadAt += got;
      if (_aheadAt == _ahead.size()) {
        std::string().swap(_ahead);
        _aheadAt = 0;
      }
      return Status::OK();
    }
    const ssize_t some = ReadSome(_fd, buffer, size);
    if (some < 0) return OsError("cannot read file", _path, errno);
    got = static_cast<size_t>(some);
    return Status::OK();
  }
  uint64_t Size() const override { return _size; }

 private:
  int _fd;
  std::string _path;
  uint64_t _size = 0;
  std::string _ahead;
  size_t _aheadAt = 0;
};

// A FIFO just opened without waiting: when it has no writer yet, waits up to
// `waitMilliseconds` for one to come and write (or close), then keeps what
// came first in `file.ahead()` and makes the reads wait for the writer.
Status AwaitWriter(PosixSequentialFile& file, int waitMilliseconds) {
  const int fd = file.fd();
  const std::string& path = file.path();
  char probe[4096];
  ssize_t got = ReadSome(fd, probe, sizeof probe);
  if (got == 0) {
    struct pollfd wait = {fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, waitMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return OsError("cannot wait for", path, errno);
    if (ready == 0) {
      try {
        return Status::Error(E_FAIL, path + ": a FIFO and no one writes to it; nothing to read");
      } catch (const std::bad_alloc&) {
        return OutOfMemory();
      }
    }
    got = ReadSome(fd, probe, sizeof probe);
  }
  if (got < 0 && errno != EAGAIN) return OsError("cannot read file", path, errno);
  if (got > 0) {
    try {
      file.ahead().assign(probe, static_cast<size_t>(got));
    } catch (const std::bad_alloc&) {
      return OutOfMemory();
    }
  }
  return Status::OK();
}

}  // namespace

Status PosixEnv::Stat(const std::string& path, FileInfo& info) {
  info = FileInfo();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int error = errno;
    // Absent, or a link that leads nowhere (dangling, or a loop of links):
    // nothing exists there to be read.
    if (error == ENOENT || error == ENOTDIR) return Status::OK();
    struct stat lst;
    if (error == ELOOP && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return Status::OK();
    return OsError("cannot get information on", path, error);
  }
  info = InfoOf(st);
  return Status::OK();
}

Status PosixEnv::FileAccess(const std::string& path) {
  if (::access(path.c_str(), R_OK) != 0) return OsError("cannot access", path, errno);
  return Status::OK();
}

Status PosixEnv::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OsError("cannot open file", path, errno);
  struct stat st;
  const off_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  Status status = ReadOpenFile(fd, path, size, false, contents);
  ::close(fd);
  return status;
}

Status PosixEnv::ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) {
  contents.clear();
  info = FileInfo();
  // Without waiting: a pipe is opened, found to be no file and not read.
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // What cannot be opened is told apart as Stat tells it: absent, a
    // folder or special file that cannot be opened, or a file that cannot
    // be read.
    const int error = errno;
    Status status = Stat(path, info);
    if (!status.ok() || !info.exists || !info.regular) return status;
    info = FileInfo();
    return OsError("cannot open file", path, error);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return OsError("cannot get information on", path, error);
  }
  info = InfoOf(st);
  Status status;
  if (info.regular) status = ReadOpenFile(fd, path, st.st_size, true, contents);
  ::close(fd);
  if (!status.ok()) info = FileInfo();
  return status;
}

Status PosixEnv::NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                                   std::unique_ptr<SequentialFile>& file) {
  file.reset();
  // Without waiting, so that a FIFO with no writer does not hold the open;
  // whatever was opened is told apart from the descriptor itself.
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return OsError("cannot open file", path, errno);
  std::unique_ptr<PosixSequentialFile> opened;
  try {
    opened.reset(new PosixSequentialFile(fd, path));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return OutOfMemory();
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return OsError("cannot get information on", path, errno);
  if (S_ISREG(st.st_mode)) opened->SetSize(static_cast<uint64_t>(st.st_size));
  if (S_ISFIFO(st.st_mode)) {
    Status status = AwaitWriter(*opened, options.writerWaitMilliseconds);
    if (!status.ok()) return status;
  }
  // From now on the reads wait for what comes (a pipe's writer, a device).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return OsError("cannot read file", path, errno);
  file = std::move(opened);
  return Status::OK();
}

}  // namespace posix_env
}  // namespace tarnxml
