#include "testing/memory_env.h"

#include <algorithm>
#include <cstring>

#include "platform/system/file_names.h"

namespace tarnxml {

namespace {

// The folder `key` is in; empty for "/" and for a path without a folder.
std::string ParentOf(const std::string& key) {
  // "/a/b" gives "/a", "/a" gives "/", and "a" gives the empty string.
  size_t slash = key.rfind('/');
  if (slash == std::string::npos || key == "/") return std::string();
  return slash == 0 ? std::string("/") : key.substr(0, slash);
}

// The closing slash keeps "/a" from matching "/ab". The root already ends in one, and "//" would
// match no normal key.
std::string PrefixOf(const std::string& folder) { return folder == "/" ? folder : folder + "/"; }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

Status NotFound(const char* operation, const std::string& path) {
  return Status::Error(E_MOR_NOTFOUND, std::string(operation) + " \"" + path + "\": no such file or folder");
}

// A file being written: its bytes go into the tree as they come. Bytes
// written after the file was removed are dropped, as the system drops
// those of an unlinked file.
class MemoryFile : public WritableFile {
 public:
  MemoryFile(std::map<std::string, std::string>* files, std::string key) : _files(files), _key(std::move(key)) {}
  Status Append(const char* data, size_t length) override {
    if (!_files) return Status::Error(E_FAIL, "cannot write to file \"" + _key + "\": closed");
    // Looks the key up on each write instead of holding a reference, which would dangle once the
    // file is erased from the map.
    auto it = _files->find(_key);
    if (it != _files->end()) it->second.append(data, length);
    return Status::OK();
  }
  Status Sync() override {
    if (!_files) return Status::Error(E_FAIL, "cannot sync file \"" + _key + "\": closed");
    return Status::OK();
  }
  Status Close() override {
    // A null map marks the file closed, so a later Append or Sync fails; closing twice is
    // harmless.
    _files = nullptr;
    return Status::OK();
  }

 private:
  std::map<std::string, std::string>* _files;
  std::string _key;
};

// A file without a name: its bytes live only in it.
class MemoryScratchFile : public WritableFile {
 public:
  Status Append(const char* data, size_t length) override {
    if (closed) return Status::Error(E_FAIL, "cannot write to a scratch file: closed");
    bytes.append(data, length);
    return Status::OK();
  }
  Status Sync() override { return Status::OK(); }
  Status Close() override {
    closed = true;
    std::string().swap(bytes);
    return Status::OK();
  }
  std::string bytes;
  bool closed = false;
};

// A stream over a copy of a file's bytes.
class MemoryStream : public SequentialFile {
 public:
  MemoryStream(std::string bytes, size_t most) : _bytes(std::move(bytes)), _most(most) {}
  Status Read(char* buffer, size_t size, size_t& got) override {
    // `_at` never passes the end, so the subtraction cannot wrap. A cap of 4 over 10 bytes gives
    // reads of 4, 4, 2 and then 0, which marks the end; a cap of 0 means none.
    got = std::min(size, _bytes.size() - _at);
    if (_most > 0) got = std::min(got, _most);
    std::memcpy(buffer, _bytes.data() + _at, got);
    _at += got;
    return Status::OK();
  }
  uint64_t Size() const override { return _bytes.size(); }

 private:
  std::string _bytes;
  size_t _most;
  size_t _at = 0;
};

}  // namespace

// Gives one spelling per path, as the maps compare keys byte by byte: "a\b\" becomes "a/b". A lone
// "/" is kept.
std::string MemoryEnv::Key(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void MemoryEnv::AddFolder(const std::string& folder, const std::vector<std::string>& names) {
  const std::string key = Key(folder);
  // Stored explicitly so that a folder without names exists too.
  _folders.insert(key);
  for (const std::string& name : names) AddFile(PrefixOf(key) + name);
}

void MemoryEnv::AddFile(const std::string& path, std::string contents) {
  const std::string key = Key(path);
  files[key] = std::move(contents);
  // Adding a file drops an access result planned earlier for the same path.
  _access.erase(key);
}

void MemoryEnv::AddLink(const std::string& path, const std::string& target) {
  const std::string key = Key(path);
  std::string to = Key(target);
  // A relative target starts at the folder of the link: "/a/l" to "b" is stored as "/a/b".
  if (to.empty() || to[0] != '/') to = PrefixOf(ParentOf(key)) + to;
  _links[key] = to;
}

std::string MemoryEnv::Resolve(const std::string& key) const {
  std::string at = key;
  for (int hops = 0; hops < 40; ++hops) {
    auto link = _links.find(at);
    if (link == _links.end()) return files.count(at) || IsFolder(at) ? at : std::string();
    at = Find(link->second);
  }
  return std::string();
}

std::string MemoryEnv::Find(const std::string& path) const {
  std::string key = Key(path);
  if (_naming != FileNaming::kWindows || !_namingSet || Exists(key)) return key;
  // Name by name from the top, each taken as the tree spells it while the
  // tree holds it.
  std::string spelled;
  size_t at = 0;
  if (!key.empty() && key[0] == '/') {
    spelled = "/";
    at = 1;
  }
  while (at <= key.size()) {
    size_t end = key.find('/', at);
    if (end == std::string::npos) end = key.size();
    std::string name = key.substr(at, end - at);
    const std::string folder = spelled;
    std::string candidate = folder.empty() ? name : PrefixOf(folder) + name;
    if (!Exists(candidate) && !folder.empty()) {
      const std::string like = EntryLike(folder, name);
      if (like.empty()) return candidate + key.substr(end);
      candidate = PrefixOf(folder) + like;
    }
    spelled = std::move(candidate);
    at = end + 1;
  }
  return spelled;
}

std::string MemoryEnv::EntryLike(const std::string& folder, const std::string& name) const {
  const std::string prefix = PrefixOf(folder);
  const std::string folded = FoldNameCase(name);
  auto first = [&](const std::string& path) -> std::string {
    if (!StartsWith(path, prefix)) return std::string();
    const std::string rest = path.substr(prefix.size());
    const std::string entry = rest.substr(0, rest.find('/'));
    return FoldNameCase(entry) == folded ? entry : std::string();
  };
  for (const auto& file : files)
    if (std::string entry = first(file.first); !entry.empty()) return entry;
  for (const std::string& each : _folders)
    if (std::string entry = first(each); !entry.empty()) return entry;
  for (const auto& link : _links)
    if (std::string entry = first(link.first); !entry.empty()) return entry;
  return std::string();
}

bool MemoryEnv::IsFolder(const std::string& key) const {
  if (_folders.count(key)) return true;
  // "/" holds everything; unsealed, the tree does not answer for it.
  if (key == "/" && !_sealed) return false;
  const std::string prefix = PrefixOf(key);
  // The keys are sorted, so if the first one not below the prefix does not start with it, none
  // does. A file "/a/b/c" thus makes both "/a" and "/a/b" folders.
  auto file = files.lower_bound(prefix);
  if (file != files.end() && StartsWith(file->first, prefix)) return true;
  auto folder = _folders.lower_bound(prefix);
  if (folder != _folders.end() && StartsWith(*folder, prefix)) return true;
  auto link = _links.lower_bound(prefix);
  return link != _links.end() && StartsWith(link->first, prefix);
}

bool MemoryEnv::Owns(const std::string& key) const {
  if (_sealed || files.count(key) || _links.count(key) || IsFolder(key)) return true;
  // A missing entry right below a known folder belongs to the tree, so it is reported as missing
  // instead of being looked up in the wrapped env. Unsealed, with only "/a/x" added, "/a/y" is
  // owned but "/a/y/z" is not.
  const std::string parent = ParentOf(key);
  return !parent.empty() && IsFolder(parent);
}

Status MemoryEnv::List(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  const std::string key = Find(folder);
  auto failure = _listingFailures.find(key);
  if (failure != _listingFailures.end())
    return Status::Error(failure->second, "cannot open folder \"" + folder + "\": test failure");
  if (!Owns(key)) {
    return kinds ? target()->ListDirectoryKinds(folder, names, *kinds) : target()->ListDirectory(folder, names);
  }
  if (!IsFolder(key)) {
    if (files.count(key)) return Status::Error(E_MOR_NOTFOUND, "cannot open folder \"" + folder + "\": not a folder");
    return NotFound("cannot open folder", folder);
  }
  if (_unreadable.count(key))
    return Status::Error(E_MOR_ACCESSDENIED, "cannot open folder \"" + folder + "\": permission denied");
  // The entries right below: files, and the first step of anything deeper
  // (a folder).
  const std::string prefix = PrefixOf(key);
  std::map<std::string, EntryKind> entries;
  auto collect = [&](const std::string& path) {
    const std::string rest = path.substr(prefix.size());
    if (rest.empty()) return;
    const size_t slash = rest.find('/');
    if (slash == std::string::npos && files.count(path))
      entries.emplace(rest, EntryKind::kRegular);
    else
      entries[rest.substr(0, slash)] = EntryKind::kNotAFile;
  };
  for (auto it = files.lower_bound(prefix); it != files.end() && StartsWith(it->first, prefix); ++it)
    collect(it->first);
  for (auto it = _folders.lower_bound(prefix); it != _folders.end() && StartsWith(*it, prefix); ++it) collect(*it);
  for (auto it = _links.lower_bound(prefix); it != _links.end() && StartsWith(it->first, prefix); ++it) {
    const std::string rest = it->first.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
      entries[rest] = EntryKind::kUnknown;
    else
      entries[rest.substr(0, slash)] = EntryKind::kNotAFile;
  }
  for (const auto& entry : entries) {
    names.push_back(entry.first);
    if (kinds) kinds->push_back(entry.second);
  }
  return Status::OK();
}

Status MemoryEnv::ListDirectory(const std::string& folder, std::vector<std::string>& names) {
  return List(folder, names, nullptr);
}

Status MemoryEnv::ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                                     std::vector<EntryKind>& kinds) {
  return List(folder, names, &kinds);
}

Status MemoryEnv::Stat(const std::string& path, FileInfo& info) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->Stat(path, info);
  info = FileInfo();
  const std::string at = Resolve(key);
  if (at.empty()) return Status::OK();
  if (files.count(at)) {
    info.exists = info.regular = true;
    info.modificationTime = fileTime;
  } else {
    info.exists = info.directory = true;
    info.modificationTime = fileTime;
  }
  return Status::OK();
}

Status MemoryEnv::FileAccess(const std::string& path) {
  const std::string key = Find(path);
  accessRequests.push_back(key);
  auto planned = _access.find(key);
  if (planned != _access.end()) {
    if (SUCCEEDED(planned->second)) return Status::OK();
    return Status::Error(planned->second, "cannot access \"" + path + "\": test failure");
  }
  if (!Owns(key)) return target()->FileAccess(path);
  const std::string at = Resolve(key);
  if (at.empty()) return NotFound("cannot access", path);
  if (_unreadable.count(at))
    return Status::Error(E_MOR_ACCESSDENIED, "cannot access \"" + path + "\": permission denied");
  return Status::OK();
}

bool MemoryEnv::FileAccessAhead(const std::string& path, Status& status) {
  const std::string key = Find(path);
  if (_access.count(key) || Owns(key)) return false;
  return target()->FileAccessAhead(path, status);
}

Status MemoryEnv::ReadFile(const std::string& path, std::string& contents) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->ReadFile(path, contents);
  contents.clear();
  const std::string at = Resolve(key);
  if (at.empty()) return NotFound("cannot open file", path);
  if (_unreadable.count(at))
    return Status::Error(E_MOR_ACCESSDENIED, "cannot open file \"" + path + "\": permission denied");
  auto it = files.find(at);
  if (it == files.end()) return Status::Error(E_FAIL, "cannot read file \"" + path + "\": is a folder");
  contents = it->second;
  return Status::OK();
}

Status MemoryEnv::ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->ReadFileAndInfo(path, contents, info);
  contents.clear();
  Status status = Stat(path, info);
  if (!status.ok() || !info.regular) return status;
  status = ReadFile(path, contents);
  if (!status.ok()) info = FileInfo();
  return status;
}

Status MemoryEnv::NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                                    std::unique_ptr<SequentialFile>& file) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->NewSequentialFile(path, options, file);
  file.reset();
  std::string contents;
  Status status = ReadFile(path, contents);
  if (!status.ok()) return status;
  file.reset(new MemoryStream(std::move(contents), streamReadSize));
  return Status::OK();
}

Status MemoryEnv::WriteAccess(const std::string& path) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->WriteAccess(path);
  const std::string parent = ParentOf(key);
  if (parent.empty() || !IsFolder(parent)) return NotFound("cannot write into folder", parent.empty() ? "." : parent);
  if (_readOnly.count(parent) || _unreadable.count(parent))
    return Status::Error(E_MOR_ACCESSDENIED, "cannot write \"" + path + "\": folder \"" + parent +
                                                 "\" cannot be written: permission denied");
  if (IsFolder(key)) return Status::Error(E_FAIL, "cannot write \"" + path + "\": a folder stands there");
  return Status::OK();
}

Status MemoryEnv::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->NewWritableFile(path, file);
  file.reset();
  const std::string parent = ParentOf(key);
  if (parent.empty() || !IsFolder(parent)) return NotFound("cannot create file", path);
  if (_readOnly.count(parent) || _unreadable.count(parent))
    return Status::Error(E_MOR_ACCESSDENIED, "cannot create file \"" + path + "\": permission denied");
  if (files.count(key) || _links.count(key) || IsFolder(key))
    return Status::Error(E_FAIL, "cannot create file \"" + path + "\": it exists");
  files[key];
  file.reset(new MemoryFile(&files, key));
  return Status::OK();
}

Status MemoryEnv::RenameFile(const std::string& from, const std::string& to) {
  const std::string source = Find(from), destination = Find(to);
  if (!Owns(source)) return target()->RenameFile(from, to);
  auto it = files.find(source);
  if (it == files.end()) {
    if (IsFolder(source)) return Status::Error(E_FAIL, "cannot rename \"" + from + "\": is a folder");
    return NotFound("cannot rename", from);
  }
  const std::string parent = ParentOf(destination);
  if (!Owns(destination) || parent.empty() || !IsFolder(parent))
    return Status::Error(E_MOR_NOTFOUND, "cannot rename \"" + from + "\" to \"" + to + "\": no such folder");
  if (IsFolder(destination))
    return Status::Error(E_FAIL, "cannot rename \"" + from + "\" to \"" + to + "\": is a folder");
  if (source == destination) return Status::OK();
  std::string bytes = std::move(it->second);
  files.erase(it);
  files[destination] = std::move(bytes);
  return Status::OK();
}

Status MemoryEnv::RemoveFile(const std::string& path) {
  const std::string key = Find(path);
  if (!Owns(key)) return target()->RemoveFile(path);
  if (files.erase(key) || _links.erase(key)) return Status::OK();
  if (IsFolder(key)) return Status::Error(E_FAIL, "cannot remove file \"" + path + "\": is a folder");
  return NotFound("cannot remove file", path);
}

Status MemoryEnv::NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) {
  const std::string key = Key(folder);
  if (!Owns(key)) return target()->NewScratchFile(folder, file);
  file.reset();
  if (!IsFolder(key)) return NotFound("cannot create a scratch file in", folder);
  file.reset(new MemoryScratchFile());
  return Status::OK();
}

Status MemoryEnv::AppendFile(WritableFile& from, WritableFile& to) {
  auto* scratch = dynamic_cast<MemoryScratchFile*>(&from);
  if (!scratch) return target()->AppendFile(from, to);
  if (scratch->closed) return Status::Error(E_INVALIDARG, "cannot append a file that is no open scratch file");
  return to.Append(scratch->bytes.data(), scratch->bytes.size());
}

Status MemoryEnv::SyncDirectory(const std::string& folder) {
  const std::string key = Find(folder);
  if (!Owns(key)) return target()->SyncDirectory(folder);
  if (IsFolder(key)) return Status::OK();
  if (files.count(key)) return Status::Error(E_MOR_NOTFOUND, "cannot open folder \"" + folder + "\": not a folder");
  return NotFound("cannot open folder", folder);
}

bool MemoryEnv::GetEnv(const std::string& name, std::string& value) {
  auto it = _vars.find(name);
  if (it == _vars.end()) {
    if (!_sealed) return target()->GetEnv(name, value);
    value.clear();
    return false;
  }
  // A variable held here as not set returns false and so hides one of the same name in the wrapped
  // env.
  value = it->second.value;
  return it->second.set;
}

}  // namespace tarnxml
