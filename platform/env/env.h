// tarnxml::Env: the one seam between the product and the operating system.
//
// Every platform service reaches the system through the current tarnxml::Env. Before
// it does anything, each platform operation (system services, finder, model
// queries, descriptors, XML operations, writer steps) calls OnCall() with its
// tarnxml::Call; a failure returned there makes the operation fail as if the system
// had refused it. The OS-facing calls below are virtual so that a test can
// replace any one of them: derive from tarnxml::EnvWrapper, override the call, and
// install the object with tarnxml::ScopedEnv. tarnxml::FaultEnv (testing/fault_env.h) counts
// calls and fails the k-th.
//
// Errors are translated once, here: a failing call returns a tarnxml::Status whose
// message names the path and the system's reason.
#ifndef TARNXML_PLATFORM_MORENV_H
#define TARNXML_PLATFORM_MORENV_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/objects/MORObjectModeler.h"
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
  kXmlWrite,
  kFileCreate,
  kFileWrite,
  kFileSync,
  kFileClose,
  kFileRename,
  kFileRemove,
  kDirSync,
  kCount  // not a call
};
const char* CallName(Call call);

// What a folder listing tells of an entry, where it tells: a regular file,
// or something that is no file (a folder, a special file); unknown for a
// link and wherever the listing does not say.
enum class EntryKind : unsigned char { kUnknown, kRegular, kNotAFile };

struct FileInfo {
  bool exists = false;
  bool regular = false;          // a regular file, or a link to one
  bool directory = false;        // a folder, or a link to one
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

class Env {
 public:
  virtual ~Env() = default;

  // The real system. Never null, lives for the whole process.
  static Env* Default();

  // Called first by every platform operation; a failure makes it fail.
  virtual Status OnCall(Call call);

  // OS-facing calls. Paths are system paths ("/" separators).
  // Entry names of a folder ("." and ".." excluded), unfiltered and unsorted:
  // MORListDirectory filters and sorts them.
  virtual Status ListDirectory(const std::string& folder, std::vector<std::string>& names);
  // The same names with what the listing tells of each (`kinds`, one per
  // name), so that the caller need not look up every entry. The real env
  // takes it from the listing; any other env gives the names of its
  // ListDirectory, all of unknown kind.
  virtual Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                                    std::vector<EntryKind>& kinds);
  // An absent path, or a link that leads nowhere, is no failure: OK with
  // info.exists false. Failures are the paths that cannot be checked.
  virtual Status Stat(const std::string& path, FileInfo& info);
  // E_MOR_NOTFOUND when absent.
  virtual Status FileAccess(const std::string& path);
  virtual Status ReadFile(const std::string& path, std::string& contents);
  // Creates a new file that must not exist yet (O_EXCL), mode 0666 under the umask.
  virtual Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file);
  virtual Status RenameFile(const std::string& from, const std::string& to);
  virtual Status RemoveFile(const std::string& path);
  virtual Status SyncDirectory(const std::string& folder);
  // false when unset.
  virtual bool GetEnv(const std::string& name, std::string& value);
  virtual Status NewUuid(unsigned char bytes[16]);
  // The component registered under `typeName` (the real finder for
  // "PELD_DocDocLinks_Finder"); E_NOINTERFACE when there is none.
  virtual Status CreateComponent(const std::string& typeName, MORIUnknown_var& component);
  // Writes one line of trace output (standard error).
  virtual void WriteTrace(const std::string& line);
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
  Status Stat(const std::string& path, FileInfo& info) override { return _target->Stat(path, info); }
  Status FileAccess(const std::string& path) override { return _target->FileAccess(path); }
  Status ReadFile(const std::string& path, std::string& contents) override { return _target->ReadFile(path, contents); }
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    return _target->NewWritableFile(path, file);
  }
  Status RenameFile(const std::string& from, const std::string& to) override { return _target->RenameFile(from, to); }
  Status RemoveFile(const std::string& path) override { return _target->RemoveFile(path); }
  Status SyncDirectory(const std::string& folder) override { return _target->SyncDirectory(folder); }
  bool GetEnv(const std::string& name, std::string& value) override { return _target->GetEnv(name, value); }
  Status NewUuid(unsigned char bytes[16]) override { return _target->NewUuid(bytes); }
  Status CreateComponent(const std::string& typeName, MORIUnknown_var& component) override {
    return _target->CreateComponent(typeName, component);
  }
  void WriteTrace(const std::string& line) override { _target->WriteTrace(line); }

 private:
  Env* _target;
};

// The env every platform service uses now.
Env* CurrentEnv();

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

// Shorthand used by platform operations: OnCall() on the current env, with
// the failure's message recorded as an error when it carries one.
HRESULT PlatformCall(Call call);

}  // namespace tarnxml

#endif
