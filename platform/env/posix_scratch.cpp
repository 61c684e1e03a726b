// The POSIX env's scratch files: nameless files for bytes kept a while
// outside memory, and their bytes appended to another file.
#include <fcntl.h>

#include <cstdlib>
#include <new>

#include "platform/env/posix_env.h"

namespace tarnxml {
namespace posix_env {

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

}  // namespace posix_env
}  // namespace tarnxml
