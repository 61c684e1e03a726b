#include "testing/memory_env.h"

#include <set>

namespace tarnxml_fuzz {

namespace {

// A file being written: its bytes go straight into the map entry made when
// it was created.
class MemoryFile : public tarnxml::WritableFile {
 public:
  explicit MemoryFile(std::string* bytes) : _bytes(bytes) {}
  tarnxml::Status Append(const char* data, size_t length) override {
    if (!_bytes) return tarnxml::Status::Error(E_FAIL, "write after close");
    _bytes->append(data, length);
    return tarnxml::Status::OK();
  }
  tarnxml::Status Sync() override { return tarnxml::Status::OK(); }
  tarnxml::Status Close() override {
    _bytes = nullptr;
    return tarnxml::Status::OK();
  }

 private:
  std::string* _bytes;
};

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool MemoryEnv::IsFolder(const std::string& path) const {
  const std::string folder = Trimmed(path);
  if (folder == _root) return true;
  const std::string prefix = folder + "/";
  auto it = files.lower_bound(prefix);
  return it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

tarnxml::Status MemoryEnv::ListDirectory(const std::string& folder, std::vector<std::string>& names) {
  if (!IsFolder(folder))
    return tarnxml::Status::Error(E_MOR_NOTFOUND, "cannot list folder \"" + folder + "\": no such folder");
  const std::string prefix = Trimmed(folder) + "/";
  std::set<std::string> entries;
  for (auto it = files.lower_bound(prefix); it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::string rest = it->first.substr(prefix.size());
    entries.insert(rest.substr(0, rest.find('/')));
  }
  names.assign(entries.begin(), entries.end());
  return tarnxml::Status::OK();
}

tarnxml::Status MemoryEnv::Stat(const std::string& path, tarnxml::FileInfo& info) {
  info = tarnxml::FileInfo();
  if (files.count(path)) {
    info.exists = info.regular = true;
    info.modificationTime = 1700000000;
  } else if (IsFolder(path)) {
    info.exists = info.directory = true;
  }
  return tarnxml::Status::OK();
}

tarnxml::Status MemoryEnv::FileAccess(const std::string& path) {
  if (files.count(path) || IsFolder(path)) return tarnxml::Status::OK();
  return tarnxml::Status::Error(E_MOR_NOTFOUND, "\"" + path + "\": no such file");
}

tarnxml::Status MemoryEnv::ReadFile(const std::string& path, std::string& contents) {
  auto it = files.find(path);
  if (it == files.end()) return tarnxml::Status::Error(E_MOR_NOTFOUND, "cannot read \"" + path + "\": no such file");
  contents = it->second;
  return tarnxml::Status::OK();
}

tarnxml::Status MemoryEnv::NewWritableFile(const std::string& path, std::unique_ptr<tarnxml::WritableFile>& file) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || !IsFolder(slash == 0 ? "/" : path.substr(0, slash)))
    return tarnxml::Status::Error(E_MOR_NOTFOUND, "cannot create \"" + path + "\": no such folder");
  if (files.count(path) || IsFolder(path))
    return tarnxml::Status::Error(E_FAIL, "cannot create \"" + path + "\": it exists");
  file.reset(new MemoryFile(&files[path]));
  return tarnxml::Status::OK();
}

tarnxml::Status MemoryEnv::RenameFile(const std::string& from, const std::string& to) {
  auto it = files.find(from);
  if (it == files.end()) return tarnxml::Status::Error(E_MOR_NOTFOUND, "cannot rename \"" + from + "\": no such file");
  if (IsFolder(to)) return tarnxml::Status::Error(E_FAIL, "cannot rename onto folder \"" + to + "\"");
  std::string bytes = std::move(it->second);
  files.erase(it);
  files[to] = std::move(bytes);
  return tarnxml::Status::OK();
}

tarnxml::Status MemoryEnv::RemoveFile(const std::string& path) {
  if (!files.erase(path)) return tarnxml::Status::Error(E_MOR_NOTFOUND, "cannot remove \"" + path + "\": no such file");
  return tarnxml::Status::OK();
}

tarnxml::Status MemoryEnv::SyncDirectory(const std::string& folder) {
  return IsFolder(folder) ? tarnxml::Status::OK()
                          : tarnxml::Status::Error(E_MOR_NOTFOUND, "no folder \"" + folder + "\"");
}

bool MemoryEnv::GetEnv(const std::string& name, std::string& value) {
  auto it = variables.find(name);
  if (it == variables.end()) {
    value.clear();
    return false;
  }
  value = it->second;
  return true;
}

}  // namespace tarnxml_fuzz
