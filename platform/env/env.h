// tarnxml::Env: the one seam between the product and the operating system.
//
// Every platform service reaches the system through the current tarnxml::Env
// (CurrentEnv(); the real system, Env::Default(), unless a ScopedEnv installed
// another). Before it does anything, each platform operation (system
// services, finder, model queries, descriptors, XML operations, writer steps)
// asks the env's OnCall() with its tarnxml::Call (through
// tarnxml::PlatformCall, platform/diag/platform_call.h); a failure returned
// there makes the operation fail as if the system had refused it.
//
// Env is a pure interface. The real one is PosixEnv (posix_env.h), on Windows
// WindowsEnv (windows_env.h). A double derives from tarnxml::EnvWrapper,
// which forwards every call to a target, and overrides the calls it wants to
// change, so that every other call, and every production path built on them,
// still runs. The doubles are in testing/.
//
// Errors are translated once, in the env: a failing call returns a
// tarnxml::Status whose message names the path and the system's reason.
#ifndef TARNXML_PLATFORM_ENV_ENV_H
#define TARNXML_PLATFORM_ENV_ENV_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnxml/MORTypes.h"

namespace tarnxml {

// Result of an OS-facing call: a code and, on failure, a message that names
// what failed and why.
struct Status {
  HRESULT code = S_OK;
  std::string message;

  bool ok() const { return SUCCEEDED(code); }
  static Status OK() { return Status(); }
  static Status Error(HRESULT code, std::string message) { return Status{code, std::move(message)}; }
};

// Every platform operation that can fail, for counting and fault injection.
enum class Call {
  kListDirectory,
  kFileAccess,
  kStat,
  kReadFile,
  kNewUuid,
  kCreateComponent,
  kQueryInterface,
  kFinderAddDocument,
  kFinderCollect,
  kRefDocumentPath,
  kRefUuid,
  kRefInstances,
  kRefIsRoot,
  kRefName,
  kRefDescription,
  kInstUuid,
  kInstName,
  kInstDescription,
  kInstReference,
  kCreateDescriptor,
  kDescriptorModTime,
  kDescriptorPointed,
  kDigest,
  kXmlCreateBuilder,
  kXmlCreateDocument,
  kXmlCreateElement,
  kXmlCreateTextNode,
  kXmlSetNodeValue,
  kXmlSetAttribute,
  kXmlAppendChild,
  kXmlAppendItem,
  kXmlWrite,
  kFileCreate,
  kFileWrite,
  kFileSync,
  kFileClose,
  kFileRename,
  kFileRemove,
  kDirSync,
  kFileCopy,
  kWriteAccess,
  kCount  // not a call
};
const char* CallName(Call call);

// What a folder listing tells of an entry, where it tells: a regular file,
// or something that is no file (a folder, a special file); unknown for a
// link and wherever the listing does not say.
enum class EntryKind : unsigned char { kUnknown, kRegular, kNotAFile };

// What the system tells of a process id on this machine.
enum class ProcessState : unsigned char {
  kRunning,  // a process has that id (perhaps one that reused it)
  kGone,     // no process has that id
  kUnknown,  // the system could not tell
};

// How the file system names files. The platform decides by this alone what a
// name is and which names are one file, so that a double can stand for either
// system on any machine.
enum class FileNaming : unsigned char {
  // Names are bytes compared exactly: two names that differ in letter case
  // are two files, and any name without "/" or NUL can exist.
  kPosix,
  // Names that differ only in letter case name one file; the device names
  // (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension, in any
  // case) and names holding < > : " | ? * or a control character, or ending
  // in a dot or a space, are no file's names.
  kWindows,
};

struct FileInfo {
  bool exists = false;
  bool regular = false;          // a regular file, or a link to one
  bool directory = false;        // a folder, or a link to one
  bool fifo = false;             // a FIFO (a named pipe), or a link to one
  int64_t modificationTime = 0;  // whole seconds since the epoch
};

// A file open for writing, owned by the caller; closed (unchecked) on
// destruction if Close() was not called.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(const char* data, size_t length) = 0;
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
};

// A file open to be read from its start to its end, owned by the caller;
// closed on destruction.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // Reads up to `size` bytes into `buffer`; `got` is how many came, which
  // may be fewer than asked (a pipe hands over what its writer wrote) and is
  // 0 only at the end of the file. On failure `got` is 0 and the message
  // names the file and the reason.
  virtual Status Read(char* buffer, size_t size, size_t& got) = 0;
  // The length of a regular file when it was opened; 0 for anything else (a
  // stream's length is not known ahead).
  virtual uint64_t Size() const = 0;
};

struct SequentialFileOptions {
  // How long a FIFO that has no writer when it is opened is waited on for
  // one before the open fails: a writer that is on its way opens it in far
  // less.
  int writerWaitMilliseconds = 5000;
};

class Env {
 public:
  virtual ~Env() = default;

  // The real system (PosixEnv, WindowsEnv). Never null, lives for the whole
  // process.
  static Env* Default();

  // Asked first by every platform operation; a failure makes the operation
  // fail with its code (and its message, when it has one, recorded as an
  // error). The real env refuses no call.
  virtual Status OnCall(Call call) = 0;

  // Paths are system paths ("/" separators). Every call that fails returns
  // a code and a message naming the operation, the path and the reason;
  // E_MOR_NOTFOUND for an absent path, E_MOR_ACCESSDENIED for a refused one,
  // E_OUTOFMEMORY (with no message) when memory runs out.

  // Entry names of a folder ("." and ".." excluded), unfiltered and unsorted:
  // MORListDirectory filters and sorts them. On failure `names` is empty.
  virtual Status ListDirectory(const std::string& folder, std::vector<std::string>& names) = 0;
  // The same names with what the listing tells of each (`kinds`, one per
  // name), so that the caller need not look up every entry. On failure both
  // are empty.
  virtual Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                                    std::vector<EntryKind>& kinds) = 0;
  // An absent path, or a link that leads nowhere, is no failure: OK with
  // info.exists false. Failures are the paths that cannot be checked (info
  // is then all false).
  virtual Status Stat(const std::string& path, FileInfo& info) = 0;
  // Whether `path` can be read: OK, E_MOR_NOTFOUND when absent,
  // E_MOR_ACCESSDENIED when refused.
  virtual Status FileAccess(const std::string& path) = 0;
  // What FileAccess(path) would answer, asked on any thread right after the
  // file at `path` was read whole through this env (ReadFileAndInfo, a
  // regular file), ahead of the moment the answer is used: true with
  // `status` when the env answers from that read (the real env: the file was
  // there and readable), false when it cannot answer so (a double that logs
  // or plans its answers), and the caller then asks FileAccess when it needs
  // the answer.
  virtual bool FileAccessAhead(const std::string& path, Status& status) = 0;
  // The whole contents of a file; on failure `contents` is empty.
  virtual Status ReadFile(const std::string& path, std::string& contents) = 0;
  // What Stat and ReadFile would tell, in one look-up, both of the file that
  // was opened: `info` as Stat gives it, and for a regular file its whole
  // contents, as long as the information tells (a file that grows while it
  // is read is read up to the size it had when opened). An absent path, a
  // folder or a special file is no failure (OK, `contents` empty; a special
  // file is never read). On failure `contents` is empty and `info` all false.
  virtual Status ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) = 0;
  // Opens a file to be read as a stream, from its start to its end: a
  // regular file, a device, or a FIFO. A FIFO is opened without waiting for
  // a writer: one that has a writer is read as its writer writes; one that
  // gets none within options.writerWaitMilliseconds is refused (E_FAIL,
  // "<path>: a FIFO and no one writes to it; nothing to read"). On failure
  // `file` is null.
  virtual Status NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                                   std::unique_ptr<SequentialFile>& file) = 0;
  // Whether a file could be put at `path` the way a document is written:
  // a new file made in its folder and renamed over whatever stands at `path`.
  // Asked of the system without creating or changing anything (a check
  // wants the build's answer before any build). OK when it could; otherwise
  // a message that names what cannot be written and why: E_MOR_NOTFOUND
  // when the folder is not there, E_MOR_ACCESSDENIED when the folder may not
  // be written (by this process's effective user and groups, or on a
  // read-only file system) or the file there may not be replaced, E_FAIL
  // when what stands there is a folder.
  virtual Status WriteAccess(const std::string& path) = 0;
  // Creates a new file that must not exist yet (O_EXCL), mode 0666 under the
  // umask. On failure `file` is null and nothing was created.
  virtual Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) = 0;
  // Replaces `to` with `from` in one step; on failure neither changes.
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;
  virtual Status RemoveFile(const std::string& path) = 0;
  // A new file without a name, on the file system of `folder`, for bytes
  // kept a while outside memory: nothing of it shows in the folder, and it
  // goes when it is closed or destroyed, or when the process dies. Its bytes
  // are read back only by AppendFile.
  virtual Status NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) = 0;
  // Appends everything written to `from` (a scratch file of this env) to
  // `to`, after what `to` holds. The real env has the system copy the bytes
  // without reading them into the process (copy_file_range) when `to` is one
  // of its own files; any other file is appended to through its Append. On
  // failure `to` may hold part of the bytes.
  virtual Status AppendFile(WritableFile& from, WritableFile& to) = 0;
  // Gives the file `to` the permissions of the file `from` (a file rewritten
  // in place of another keeps who may read and write it).
  virtual Status CopyPermissions(const std::string& from, const std::string& to) = 0;
  // Makes the folder's entries durable. A file system that cannot sync a
  // folder at all is no failure.
  virtual Status SyncDirectory(const std::string& folder) = 0;
  // The value of an environment variable; false (and `value` empty) when it
  // is unset or cannot be had.
  virtual bool GetEnv(const std::string& name, std::string& value) = 0;
  // 16 random bytes.
  virtual Status NewUuid(unsigned char bytes[16]) = 0;
  // Writes one line of trace output (standard error); a line that cannot be
  // written is dropped.
  virtual void WriteTrace(const std::string& line) = 0;
  // The processors this process may run on (at least 1).
  virtual size_t Processors() = 0;
  // The name of this machine as the system gives it; empty when it cannot be
  // had.
  virtual std::string HostName() = 0;
  // This process's id.
  virtual int64_t ProcessId() = 0;
  // Whether a process with id `pid` runs on this machine. kGone only when the
  // system says there is none; a process that exists but may not be
  // signalled (another user's) is kRunning.
  virtual ProcessState ProcessOnThisHost(int64_t pid) = 0;
  // How the file system names files (the POSIX env: kPosix; a Windows env:
  // kWindows).
  virtual FileNaming Naming() = 0;
};

// Forwards every call to a target; override the calls you want to change.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : _target(target) {}
  Env* target() const { return _target; }

  Status OnCall(Call call) override { return _target->OnCall(call); }
  Status ListDirectory(const std::string& folder, std::vector<std::string>& names) override {
    return _target->ListDirectory(folder, names);
  }
  Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                            std::vector<EntryKind>& kinds) override {
    return _target->ListDirectoryKinds(folder, names, kinds);
  }
  Status Stat(const std::string& path, FileInfo& info) override { return _target->Stat(path, info); }
  Status FileAccess(const std::string& path) override { return _target->FileAccess(path); }
  // Not forwarded: a wrapper that changes FileAccess would be passed over by
  // its target's answer. A wrapper that leaves FileAccess alone may forward.
  bool FileAccessAhead(const std::string&, Status&) override { return false; }
  Status ReadFile(const std::string& path, std::string& contents) override { return _target->ReadFile(path, contents); }
  Status ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) override {
    return _target->ReadFileAndInfo(path, contents, info);
  }
  Status NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                           std::unique_ptr<SequentialFile>& file) override {
    return _target->NewSequentialFile(path, options, file);
  }
  Status WriteAccess(const std::string& path) override { return _target->WriteAccess(path); }
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    return _target->NewWritableFile(path, file);
  }
  Status RenameFile(const std::string& from, const std::string& to) override { return _target->RenameFile(from, to); }
  Status RemoveFile(const std::string& path) override { return _target->RemoveFile(path); }
  Status NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) override {
    return _target->NewScratchFile(folder, file);
  }
  Status AppendFile(WritableFile& from, WritableFile& to) override { return _target->AppendFile(from, to); }
  Status CopyPermissions(const std::string& from, const std::string& to) override {
    return _target->CopyPermissions(from, to);
  }
  Status SyncDirectory(const std::string& folder) override { return _target->SyncDirectory(folder); }
  bool GetEnv(const std::string& name, std::string& value) override { return _target->GetEnv(name, value); }
  Status NewUuid(unsigned char bytes[16]) override { return _target->NewUuid(bytes); }
  void WriteTrace(const std::string& line) override { _target->WriteTrace(line); }
  size_t Processors() override { return _target->Processors(); }
  std::string HostName() override { return _target->HostName(); }
  int64_t ProcessId() override { return _target->ProcessId(); }
  ProcessState ProcessOnThisHost(int64_t pid) override { return _target->ProcessOnThisHost(pid); }
  FileNaming Naming() override { return _target->Naming(); }

 private:
  Env* _target;
};

// The env every platform service uses now.
Env* CurrentEnv();
// The env a ScopedEnv installed, null while none is (the real env is then
// current): lets a caller skip the virtual call the real env answers anyway.
Env* InstalledEnv();

// Installs an env for the lifetime of the guard and restores the previous one.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* _previous;
};

}  // namespace tarnxml

#endif
