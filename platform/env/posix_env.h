// The real env on POSIX systems, in parts by concern: posix_env.cpp (the
// env, the one translation of the system's errors, the calls every part
// makes), posix_files.cpp (looking at files and reading them, FIFOs too),
// posix_writes.cpp (writing, renaming, removing), posix_folders.cpp (folder
// listings), posix_scratch.cpp (scratch files and their copying) and
// posix_process.cpp (this process, its machine and its environment). Only
// those sources include this header.
#ifndef TARNXML_PLATFORM_ENV_POSIX_ENV_H
#define TARNXML_PLATFORM_ENV_POSIX_ENV_H

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml {
namespace posix_env {

// The system's reason for `error` (an errno value).
std::string Reason(int error);
HRESULT CodeOf(int error);
// "<operation> "<path>": <reason>", with the code of `error`.
Status OsError(const char* operation, const std::string& path, int error);
Status OutOfMemory();

// Opens `path`, again after an interruption; -1 on an error (errno tells).
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0);
// Reads up to `size` bytes, again after an interruption; -1 on an error.
ssize_t ReadSome(int fd, char* buffer, size_t size);

// The entries of a folder, with their kinds when `kinds` is given.
Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds);

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}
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
    }
    return Status::OK();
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

  int fd() const { return _fd; }
  const std::string& path() const { return _path; }

 private:
  int _fd;
  std::string _path;
};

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

}  // namespace posix_env
}  // namespace tarnxml

#endif
