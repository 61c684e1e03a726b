// tarnxml::MemoryEnv: the env double of the tests, fuzz targets and
// benchmarks. A tree of folders and files held in memory, in front of a
// target env (the real system by default), with knobs for what a test wants
// to control.
//
// - Tree: AddFolder() makes a folder (and the files named in it), AddFile()
//   a file with its bytes; `files` holds every file's bytes by path. A
//   folder exists when it was added or something lies below it. The tree
//   answers for its own paths and for every path in one of its folders (an
//   absent one: it does not exist); every other path goes to the target.
//   Seal() makes the tree answer for every path, so nothing of the real
//   system is seen.
// - Links: AddLink() makes a symbolic link, which every call but the
//   listing (where its kind is unknown) and removal follows; a link whose
//   target is absent leads nowhere.
// - Streams: NewSequentialFile() reads a copy of the file's bytes as they
//   were when it was opened, in reads of at most `streamReadSize` bytes
//   when that is set, as a pipe hands over a little at a time.
// - Failures: MakeUnreadable() refuses reading a file or listing a folder,
//   as permissions would (and, for a folder, making files in it, as mode
//   0000 does); MakeReadOnly() refuses making files in a folder
//   (and says so to WriteAccess), as a read-only folder or mount does;
//   FailListing() makes a folder's listing fail;
//   SetAccess() gives a path's access test a chosen result.
// - Environment: SetVar()/UnsetVar() decide what the library sees for a
//   variable; other names go to the target (unset once sealed).
// - Processes: `hostName` and `processId`, when set, are this machine's name
//   and this process's id; `processes` gives planned answers on process ids
//   of this machine. Whatever is not set goes to the target.
// - Names: SetNaming(FileNaming::kWindows) makes the tree compare names as
//   Windows does, without regard to letter case (as FoldNameCase folds
//   them): a path in other letter case reaches the file, and listings give
//   names as they were added. The tree's own answers change; what the env
//   says of its names (Naming()) is then kWindows, so the platform takes it
//   for a Windows file system. Left alone, Naming() is the target's.
// - Trace: the lines written are kept in traceLines (and not printed).
// - The platform calls (OnCall) and UUIDs go to the target, so a FaultEnv
//   may sit on either side.
//
// Paths may be given with "\" or "/"; they are compared in "/" form without
// a trailing "/", which is how the platform hands them to the env. Files
// written through the env land in `files`.
//
//   tarnxml::MemoryEnv env;
//   env.AddFolder("/fake/job", {"Bike.MORProduct", "notes.txt"});
//   tarnxml::ScopedEnv scope(&env);
#ifndef TARNXML_TESTING_MEMORY_ENV_H
#define TARNXML_TESTING_MEMORY_ENV_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml {

class MemoryEnv : public EnvWrapper {
 public:
  explicit MemoryEnv(Env* target = Env::Default()) : EnvWrapper(target) {}

  // `path` in the form the tree keys it by.
  static std::string Key(std::string path);

  // A folder holding `names`, each an empty regular file.
  void AddFolder(const std::string& folder, const std::vector<std::string>& names = {});
  // A regular file at `path` holding `contents`.
  void AddFile(const std::string& path, std::string contents = std::string());
  // A symbolic link at `path` to `target` (absolute, or relative to the
  // link's folder).
  void AddLink(const std::string& path, const std::string& target);
  // Reading the file, or listing the folder, at `path` is refused.
  void MakeUnreadable(const std::string& path) { _unreadable.insert(Key(path)); }
  // Making files in the folder at `path` is refused (WriteAccess says so
  // first), as a folder the user may not write or a read-only mount does.
  void MakeReadOnly(const std::string& folder) { _readOnly.insert(Key(folder)); }
  // Answers for every path and variable from memory alone.
  void Seal() { _sealed = true; }

  void FailListing(const std::string& folder, HRESULT code = E_FAIL) { _listingFailures[Key(folder)] = code; }
  // The result of the access test for `path` (E_MOR_NOTFOUND, E_MOR_ACCESSDENIED...).
  void SetAccess(const std::string& path, HRESULT code) { _access[Key(path)] = code; }

  void SetNaming(FileNaming naming) {
    _naming = naming;
    _namingSet = true;
  }

  void SetVar(const std::string& name, const std::string& value) { _vars[name] = Var{true, value}; }
  void UnsetVar(const std::string& name) { _vars[name] = Var{false, std::string()}; }

  // Files by path, and the modification time every file has.
  std::map<std::string, std::string> files;
  int64_t fileTime = 0;
  // The most a read of a stream hands over; 0 for as much as is asked.
  size_t streamReadSize = 0;

  // What HostName, ProcessId and ProcessOnThisHost answer, where set.
  std::optional<std::string> hostName;
  std::optional<int64_t> processId;
  std::map<int64_t, ProcessState> processes;

  std::vector<std::string> accessRequests;
  std::vector<std::string> traceLines;

  Status ListDirectory(const std::string& folder, std::vector<std::string>& names) override;
  Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                            std::vector<EntryKind>& kinds) override;
  Status Stat(const std::string& path, FileInfo& info) override;
  Status FileAccess(const std::string& path) override;
  // A path of the real system without a planned answer is answered ahead by
  // the target; the tree's own paths and planned answers are asked in place.
  bool FileAccessAhead(const std::string& path, Status& status) override;
  Status ReadFile(const std::string& path, std::string& contents) override;
  Status ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) override;
  Status NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                           std::unique_ptr<SequentialFile>& file) override;
  // Refused for a folder made read-only or unreadable (mode 0000 refuses
  // writing too).
  Status WriteAccess(const std::string& path) override;
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status RemoveFile(const std::string& path) override;
  Status NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) override;
  Status AppendFile(WritableFile& from, WritableFile& to) override;
  Status SyncDirectory(const std::string& folder) override;
  bool GetEnv(const std::string& name, std::string& value) override;
  void WriteTrace(const std::string& line) override { traceLines.push_back(line); }
  std::string HostName() override { return hostName ? *hostName : EnvWrapper::HostName(); }
  int64_t ProcessId() override { return processId ? *processId : EnvWrapper::ProcessId(); }
  ProcessState ProcessOnThisHost(int64_t pid) override {
    auto planned = processes.find(pid);
    return planned != processes.end() ? planned->second : EnvWrapper::ProcessOnThisHost(pid);
  }
  FileNaming Naming() override { return _namingSet ? _naming : target()->Naming(); }

 private:
  struct Var {
    bool set;
    std::string value;
  };

  // `path` in the form the tree keys it by, and where names compare without
  // regard to letter case, spelled as the tree holds it (as far as it does).
  std::string Find(const std::string& path) const;
  // The name of the entry of folder `folder` (a key) that is `name` but for
  // letter case; empty when there is none.
  std::string EntryLike(const std::string& folder, const std::string& name) const;
  bool Exists(const std::string& key) const { return files.count(key) || _links.count(key) || IsFolder(key); }
  bool IsFolder(const std::string& key) const;
  // Where `key` leads once links are followed; empty for a link that leads
  // nowhere (to an absent path, or round a loop).
  std::string Resolve(const std::string& key) const;
  // Whether the tree answers for `key` rather than the target.
  bool Owns(const std::string& key) const;
  Status List(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds);

  bool _sealed = false;
  FileNaming _naming = FileNaming::kPosix;
  bool _namingSet = false;
  std::set<std::string> _folders;
  std::map<std::string, std::string> _links;
  std::set<std::string> _unreadable;
  std::set<std::string> _readOnly;
  std::map<std::string, HRESULT> _listingFailures;
  std::map<std::string, HRESULT> _access;
  std::map<std::string, Var> _vars;
};

}  // namespace tarnxml

#endif
