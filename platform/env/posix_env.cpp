// PosixEnv, the real env: POSIX calls, libuuid, standard error. Every system error is
// translated here, once, into a result code and a message that names the
// operation, the path and the system's reason.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/env/env.h"

namespace tarnxml {

namespace {

// strerror_r comes in two flavours (GNU returns a pointer, POSIX an int);
// these overloads accept either.
[[maybe_unused]] const char* ReasonFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* ReasonFrom(const char* result, const char*) { return result; }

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

// "<operation> "<path>": <reason>"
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

// How a written file's pages are handed to the disk as it grows: a file
// written behind starts the write-back of every kWriteBehindChunk bytes
// as soon as they are written, and once a chunk is kWriteBehindLag chunks
// behind the end it waits for that chunk to be on the disk and gives its
// pages back. A document of gigabytes then holds a few dozen megabytes of
// the page cache instead of its whole size (the pages it gives back are
// the ones its next bytes get, rather than pages the system must first
// take from other files or from the machine), and the flush before the
// document takes its name finds almost nothing left to write.
constexpr uint64_t kWriteBehindChunk = uint64_t(16) << 20;
constexpr uint64_t kWriteBehindLag = 2;

class PosixWritableFile : public WritableFile {
 public:
  // `behind`: the file is written behind (see above); a scratch file is not,
  // since it is read back soon after it is written.
  PosixWritableFile(int fd, std::string path, bool behind = false) : _fd(fd), _path(std::move(path)), _behind(behind) {}
  ~PosixWritableFile() override {
    if (_fd >= 0) ::close(_fd);
  }

  Status Append(const char* data, size_t length) override {
    if (_fd < 0) return OsError("cannot write to file", _path, EBADF);
    while (length > 0) {
      ssize_t written = ::write(_fd, data, length);
      if (written < 0) {
        if (errno == EINTR) continue;
        return OsError("cannot write to file", _path, errno);
      }
      data += written;
      length -= static_cast<size_t>(written);
      _end += static_cast<uint64_t>(written);
    }
    return WriteBehind();
  }

  Status Sync() override {
    if (_fd < 0) return OsError("cannot sync file", _path, EBADF);
    while (::fsync(_fd) != 0) {
      if (errno != EINTR) return OsError("cannot sync file", _path, errno);
    }
    return Status::OK();
  }

  Status Close() override {
    if (_fd < 0) return Status::OK();
    int fd = _fd;
    _fd = -1;
    // The descriptor is released even when close reports an error (EINTR
    // included on Linux), so it is never retried; the error still counts,
    // since written data may be lost.
    if (::close(fd) != 0) return OsError("cannot close file", _path, errno);
    return Status::OK();
  }

  // Counts bytes that reached the file other than through Append (a copy
  // from a scratch file) and writes them behind as Append's own.
  Status Appended(uint64_t length) {
    _end += length;
    return WriteBehind();
  }

  int fd() const { return _fd; }
  const std::string& path() const { return _path; }
  // How many bytes a copy into this file should move per call, so that
  // it is written behind as it goes.
  size_t CopyStep() const { return _behind ? size_t(kWriteBehindChunk) : size_t(1) << 30; }

 private:
  // The write-back of a chunk that reports an error is a write that failed:
  // the error is reported here, since the flush that follows would no
  // longer see it. A system that cannot write a range back ends the
  // writing behind and leaves everything to the flush.
  Status WriteBehind() {
#if defined(SYNC_FILE_RANGE_WRITE)
    while (_behind && _end - _started >= kWriteBehindChunk) {
      if (!SyncRange(_started, SYNC_FILE_RANGE_WRITE)) return WriteBackFailed();
      _started += kWriteBehindChunk;
      if (!_behind || _started - _given < (kWriteBehindLag + 1) * kWriteBehindChunk) continue;
      if (!SyncRange(_given, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
        return WriteBackFailed();
      if (_behind) ::posix_fadvise(_fd, static_cast<off_t>(_given), off_t(kWriteBehindChunk), POSIX_FADV_DONTNEED);
      _given += kWriteBehindChunk;
    }
#endif
    return Status::OK();
  }

#if defined(SYNC_FILE_RANGE_WRITE)
  // False on an error of the write-back (kept in _error); true when the
  // range is on its way, or when the system cannot do this at all (which
  // ends the writing behind).
  bool SyncRange(uint64_t offset, unsigned flags) {
    while (::sync_file_range(_fd, static_cast<off64_t>(offset), off64_t(kWriteBehindChunk), flags) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP) {
        _behind = false;
        return true;
      }
      _error = errno;
      return false;
    }
    return true;
  }
  Status WriteBackFailed() {
    _behind = false;
    return OsError("cannot write to file", _path, _error);
  }
#endif

  int _fd;
  std::string _path;
  bool _behind;
  int _error = 0;
  uint64_t _end = 0;      // bytes in the file
  uint64_t _started = 0;  // bytes whose write-back was started
  uint64_t _given = 0;    // bytes on the disk whose pages were given back
};

// The entries of a folder, with their kinds when `kinds` is given.
Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return OsError("cannot open folder", folder, errno);
  Status status;
  try {
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) status = OsError("cannot read folder", folder, errno);
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      names.emplace_back(name);
      if (!kinds) continue;
      switch (entry->d_type) {
        case DT_REG:
          kinds->push_back(EntryKind::kRegular);
          break;
        case DT_DIR:
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
          kinds->push_back(EntryKind::kNotAFile);
          break;
        default:  // a link, or a file system that does not tell
          kinds->push_back(EntryKind::kUnknown);
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  }
  ::closedir(dir);
  if (!status.ok()) {
    names.clear();
    if (kinds) kinds->clear();
  }
  return status;
}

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

}  // namespace

// The real system: POSIX calls, libuuid, standard error.
class PosixEnv : public Env {
 public:
  Status OnCall(Call) override { return Status::OK(); }
  Status ListDirectory(const std::string& folder, std::vector<std::string>& names) override {
    return ReadFolder(folder, names, nullptr);
  }
  Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                            std::vector<EntryKind>& kinds) override {
    return ReadFolder(folder, names, &kinds);
  }
  Status Stat(const std::string& path, FileInfo& info) override;
  Status FileAccess(const std::string& path) override;
  // Asked right after the file was read whole through this env: it was
  // there and readable, which is all access() would tell, so the answer
  // needs no second look-up of the path.
  bool FileAccessAhead(const std::string&, Status& status) override {
    status = Status::OK();
    return true;
  }
  Status ReadFile(const std::string& path, std::string& contents) override;
  Status ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) override;
  Status NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                           std::unique_ptr<SequentialFile>& file) override;
  Status WriteAccess(const std::string& path) override;
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  Status NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) override;
  Status AppendFile(WritableFile& from, WritableFile& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& folder) override;
  bool GetEnv(const std::string& name, std::string& value) override;
  Status NewUuid(unsigned char bytes[16]) override;
  size_t Processors() override;
  std::string HostName() override;
  int64_t ProcessId() override;
  ProcessState ProcessOnThisHost(int64_t pid) override;
  FileNaming Naming() override { return FileNaming::kPosix; }
  void WriteTrace(const std::string& line) override;
};

Env* Env::Default() {
  static PosixEnv* env = new PosixEnv();  // never destroyed: usable until exit
  return env;
}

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

namespace {

// Opens `path`, again after an interruption; -1 on an error (errno tells).
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads up to `size` bytes, again after an interruption; -1 on an error.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Reads what is left of an open file into `contents` (cleared on failure);
// `size` is what the file's information tells of its length. With `upToSize`
// the reading stops once that many bytes are in (no read that only finds the
// end), so that the contents are those the information describes.
Status ReadOpenFile(int fd, const std::string& path, off_t size, bool upToSize, std::string& contents) {
  Status status;
  try {
    if (size > 0) contents.reserve(static_cast<size_t>(size));
    char buffer[65536];
    for (;;) {
      if (upToSize && size > 0 && contents.size() >= static_cast<size_t>(size)) break;
      const ssize_t got = ReadSome(fd, buffer, sizeof buffer);
      if (got < 0) {
        status = OsError("cannot read file", path, errno);
        break;
      }
      if (got == 0) break;
      contents.append(buffer, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  } catch (const std::length_error&) {
    status = OutOfMemory();
  }
  if (!status.ok()) {
    contents.clear();
    contents.shrink_to_fit();
  }
  return status;
}

}  // namespace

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

Status PosixEnv::WriteAccess(const std::string& path) {
  try {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const std::string cannot = "cannot write \"" + path + "\": ";
    struct stat place;
    if (::stat(folder.c_str(), &place) != 0) return OsError("cannot write into folder", folder, errno);
    if (!S_ISDIR(place.st_mode)) return OsError("cannot write into folder", folder, ENOTDIR);
    // A read-only mount refuses every user, root included; the access test
    // below says so too on most systems, this says it on all.
    struct statvfs volume;
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)
      return Status::Error(E_MOR_ACCESSDENIED, cannot + "folder \"" + folder + "\" is on a read-only file system");
    // Creating the temporary file and renaming it takes writing and
    // searching the folder, as the effective user and groups.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      const int error = errno;
      return Status::Error(error == EROFS ? E_MOR_ACCESSDENIED : CodeOf(error),
                           cannot + "folder \"" + folder + "\" cannot be written: " + Reason(error));
    }
    struct stat earlier;
    if (::lstat(path.c_str(), &earlier) != 0) {
      if (errno == ENOENT) return Status::OK();
      return OsError("cannot get information on", path, errno);
    }
    if (S_ISDIR(earlier.st_mode)) return Status::Error(E_FAIL, cannot + "a folder stands there");
    // In a folder with the sticky bit (a shared /tmp-like folder) only the
    // owner of the file or of the folder, or a process with the capability
    // (root), may replace the file.
    const uid_t user = ::geteuid();
    if ((place.st_mode & S_ISVTX) != 0 && user != 0 && user != earlier.st_uid && user != place.st_uid)
      return Status::Error(E_MOR_ACCESSDENIED, cannot + "the earlier file belongs to another user and folder \"" +
                                                   folder + "\" lets only its owner replace it");
    return Status::OK();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Status PosixEnv::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  file.reset();
  const int fd = OpenRetrying(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return OsError("cannot create file", path, errno);
  try {
    file.reset(new PosixWritableFile(fd, path, /*behind=*/true));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    ::unlink(path.c_str());
    return OutOfMemory();
  }
  return Status::OK();
}

namespace {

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

Status PosixEnv::RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int error = errno;
    Status status = OsError("cannot rename", from, error);
    try {
      status.message = "cannot rename \"" + from + "\" to \"" + to + "\": " + Reason(error);
    } catch (const std::bad_alloc&) {
    }
    return status;
  }
  return Status::OK();
}

Status PosixEnv::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return OsError("cannot remove file", path, errno);
  return Status::OK();
}

Status PosixEnv::NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) {
  file.reset();
  int fd = -1;
#ifdef O_TMPFILE
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  // A file system without nameless files: a named one, its name removed at once.
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return OsError("cannot create a scratch file in", folder, errno);
#endif
  try {
    if (fd < 0) {
      std::string pattern = folder + "/.tarnxml-scratch-XXXXXX";
      fd = ::mkostemp(&pattern[0], O_CLOEXEC);
      if (fd < 0) return OsError("cannot create a scratch file in", folder, errno);
      ::unlink(pattern.c_str());
    }
    file.reset(new PosixWritableFile(fd, "a scratch file in " + folder));
  } catch (const std::bad_alloc&) {
    if (fd >= 0) ::close(fd);
    return OutOfMemory();
  }
  return Status::OK();
}

Status PosixEnv::AppendFile(WritableFile& from, WritableFile& to) {
  auto* in = dynamic_cast<PosixWritableFile*>(&from);
  if (!in || in->fd() < 0) return Status::Error(E_INVALIDARG, "cannot append a file that is no open scratch file");
  loff_t offset = 0;
  auto* out = dynamic_cast<PosixWritableFile*>(&to);
  if (out && out->fd() >= 0) {
    // The kernel copies the bytes from file to file (sharing the blocks
    // where the file system can); where it cannot copy between these two
    // files at all, they are read and appended.
    for (;;) {
      const ssize_t n = ::copy_file_range(in->fd(), &offset, out->fd(), nullptr, out->CopyStep(), 0);
      if (n > 0) {
        Status status = out->Appended(static_cast<uint64_t>(n));
        if (!status.ok()) return status;
        continue;
      }
      if (n == 0) return Status::OK();
      if (errno == EINTR) continue;
      if (offset == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
      return OsError("cannot copy into file", out->path(), errno);
    }
  }
  std::unique_ptr<char[]> buffer;
  try {
    buffer.reset(new char[256 * 1024]);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  for (;;) {
    const ssize_t n = ::pread(in->fd(), buffer.get(), 256 * 1024, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsError("cannot read", in->path(), errno);
    }
    if (n == 0) return Status::OK();
    offset += n;
    Status status = to.Append(buffer.get(), static_cast<size_t>(n));
    if (!status.ok()) return status;
  }
}

Status PosixEnv::CopyPermissions(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return OsError("cannot look at file", from, errno);
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return OsError("cannot set the permissions of", to, errno);
  return Status::OK();
}

Status PosixEnv::SyncDirectory(const std::string& folder) {
  const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return OsError("cannot open folder", folder, errno);
  Status status;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems cannot sync a folder at all; there is nothing more
    // that could be done for the entry then.
    if (errno != EINVAL && errno != ENOTSUP) status = OsError("cannot sync folder", folder, errno);
    break;
  }
  ::close(fd);
  return status;
}

bool PosixEnv::GetEnv(const std::string& name, std::string& value) {
  const char* found = std::getenv(name.c_str());
  if (!found) {
    value.clear();
    return false;
  }
  try {
    value.assign(found);
  } catch (const std::bad_alloc&) {
    value.clear();
    return false;
  }
  return true;
}

size_t PosixEnv::Processors() {
  // Those of the process's affinity (taskset, a container's share), not
  // every processor of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

std::string PosixEnv::HostName() {
  // The name may fill the buffer without its terminator; the last byte
  // stays a terminator.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  try {
    return std::string(name);
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

int64_t PosixEnv::ProcessId() { return static_cast<int64_t>(::getpid()); }

ProcessState PosixEnv::ProcessOnThisHost(int64_t pid) {
  // Signal 0 only asks: nothing is sent. Ids the system cannot hold, and
  // those kill() reads as a group or as every process, are no answer.
  if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) return ProcessState::kUnknown;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return ProcessState::kRunning;
  if (errno == ESRCH) return ProcessState::kGone;
  if (errno == EPERM) return ProcessState::kRunning;
  return ProcessState::kUnknown;
}

Status PosixEnv::NewUuid(unsigned char bytes[16]) {
  uuid_t id;
  uuid_generate_random(id);
  std::memcpy(bytes, id, 16);
  return Status::OK();
}

void PosixEnv::WriteTrace(const std::string& line) {
  // One write per line keeps lines whole when several threads trace.
  std::string text;
  try {
    text.reserve(line.size() + 1);
    text = line;
    text += '\n';
  } catch (const std::bad_alloc&) {
    return;
  }
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace tarnxml
