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
#include <cstdint>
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

// A file open for writing (posix_writes.cpp).
class PosixWritableFile : public WritableFile {
 public:
  // `behind`: the file is written behind (see above); a scratch file is not,
  // since it is read back soon after it is written.
  PosixWritableFile(int fd, std::string path, bool behind = false) : _fd(fd), _path(std::move(path)), _behind(behind) {}
  ~PosixWritableFile() override {
    if (_fd >= 0) ::close(_fd);
  }

  Status Append(const char* data, size_t length) override;
  Status Sync() override;
  Status Close() override;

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
  Status WriteBehind();
  // False on an error of the write-back (kept in _error); true when the
  // range is on its way, or when the system cannot do this at all (which
  // ends the writing behind).
  bool SyncRange(uint64_t offset, unsigned flags);
  Status WriteBackFailed();

  int _fd;
  std::string _path;
  bool _behind;
  int _error = 0;
  uint64_t _end = 0;      // bytes in the file
  uint64_t _started = 0;  // bytes whose write-back was started
  uint64_t _given = 0;    // bytes on the disk whose pages were given back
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
