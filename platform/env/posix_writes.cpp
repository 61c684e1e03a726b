// The POSIX env's writing: the write-access test, new files, the rename
// that puts a file in place, removal, permissions and the folder's sync.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <new>

#include "platform/env/posix_env.h"

namespace tarnxml {
namespace posix_env {

Status PosixWritableFile::Append(const char* data, size_t length) {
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

Status PosixWritableFile::Sync() {
  if (_fd < 0) return OsError("cannot sync file", _path, EBADF);
  while (::fsync(_fd) != 0) {
    if (errno != EINTR) return OsError("cannot sync file", _path, errno);
  }
  return Status::OK();
}

Status PosixWritableFile::Close() {
  if (_fd < 0) return Status::OK();
  int fd = _fd;
  _fd = -1;
  // The descriptor is released even when close reports an error (EINTR
  // included on Linux), so it is never retried; the error still counts,
  // since written data may be lost.
  if (::close(fd) != 0) return OsError("cannot close file", _path, errno);
  return Status::OK();
}

Status PosixWritableFile::WriteBehind() {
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

bool PosixWritableFile::SyncRange(uint64_t offset, unsigned flags) {
#if defined(SYNC_FILE_RANGE_WRITE)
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
#else
  (void)offset;
  (void)flags;
  _behind = false;
  return true;
#endif
}

Status PosixWritableFile::WriteBackFailed() {
  _behind = false;
  return OsError("cannot write to file", _path, _error);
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

}  // namespace posix_env
}  // namespace tarnxml
