// TestEnv: an env for builder tests that stands in for the parts of the system
// a test wants to control, and forwards everything else to its target (the
// real system by default).
//
// - Folders: AddFolder() makes a folder whose listing gives the names handed
//   in (each a regular file), FailListing() makes a folder's listing fail.
// - Files: AddFile() makes a path exist (access test, Stat), SetAccess()
//   gives a path's access test a chosen result.
// - Environment: SetVar()/UnsetVar() decide what the library sees for a
//   variable, whatever the process environment holds; other names pass on.
// - Components: RegisterComponent() answers a type name with a given object
//   (a finder double), FailComponent() makes its creation fail.
// - Trace: the lines written are kept in traceLines (and not printed).
//
// Paths may be given with "\" or "/"; they are compared in "/" form, which is
// how the platform hands them to the env.
//
//   tarnxml_test::TestEnv env;
//   env.AddFolder("/fake/job", {"Bike.MORProduct", "notes.txt"});
//   tarnxml::ScopedEnv scope(&env);
#ifndef TARNXML_TESTS_SUPPORT_TEST_ENV_H
#define TARNXML_TESTS_SUPPORT_TEST_ENV_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "platform/objects/MORObjectModeler.h"

namespace tarnxml_test {

class TestEnv : public tarnxml::EnvWrapper {
 public:
  explicit TestEnv(tarnxml::Env* target = tarnxml::Env::Default()) : tarnxml::EnvWrapper(target) {}

  static std::string Key(std::string path) {
    for (char& c : path)
      if (c == '\\') c = '/';
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }

  // A folder listing `names`, all regular files (they also pass the access
  // test and Stat), with modification time `mtime`.
  void AddFolder(const std::string& folder, const std::vector<std::string>& names, int64_t mtime = 0) {
    std::string key = Key(folder);
    _folders[key] = names;
    for (const std::string& name : names) AddFile(key + "/" + name, mtime);
  }
  void FailListing(const std::string& folder, HRESULT code = E_FAIL) { _listingFailures[Key(folder)] = code; }

  // A regular file that exists at `path`.
  void AddFile(const std::string& path, int64_t mtime = 0) {
    std::string key = Key(path);
    _files[key] = mtime;
    _access.erase(key);
  }
  // The result of the access test for `path` (E_MOR_NOTFOUND, E_MOR_ACCESSDENIED...).
  void SetAccess(const std::string& path, HRESULT code) { _access[Key(path)] = code; }

  void SetVar(const std::string& name, const std::string& value) { _vars[name] = Var{true, value}; }
  void UnsetVar(const std::string& name) { _vars[name] = Var{false, std::string()}; }

  void RegisterComponent(const std::string& typeName, MORIUnknown* component) {
    _components[typeName] = MORIUnknown_var(component);
  }
  void FailComponent(const std::string& typeName, HRESULT code = E_FAIL) { _componentFailures[typeName] = code; }

  std::vector<std::string> componentRequests;
  std::vector<std::string> accessRequests;
  std::vector<std::string> traceLines;

  tarnxml::Status ListDirectory(const std::string& folder, std::vector<std::string>& names) override {
    std::string key = Key(folder);
    auto failure = _listingFailures.find(key);
    if (failure != _listingFailures.end())
      return tarnxml::Status::Error(failure->second, "cannot list folder " + folder + ": test failure");
    auto it = _folders.find(key);
    if (it == _folders.end()) return target()->ListDirectory(folder, names);
    names = it->second;
    return tarnxml::Status::OK();
  }

  tarnxml::Status Stat(const std::string& path, tarnxml::FileInfo& info) override {
    std::string key = Key(path);
    auto it = _files.find(key);
    if (it != _files.end()) {
      info = tarnxml::FileInfo();
      info.exists = true;
      info.regular = true;
      info.modificationTime = it->second;
      return tarnxml::Status::OK();
    }
    if (_folders.count(key)) {
      info = tarnxml::FileInfo();
      info.exists = true;
      info.directory = true;
      return tarnxml::Status::OK();
    }
    if (UnderFakeFolder(key)) {
      info = tarnxml::FileInfo();
      return tarnxml::Status::Error(E_MOR_NOTFOUND, path + ": no such file");
    }
    return target()->Stat(path, info);
  }

  tarnxml::Status FileAccess(const std::string& path) override {
    std::string key = Key(path);
    accessRequests.push_back(key);
    auto planned = _access.find(key);
    if (planned != _access.end()) {
      if (SUCCEEDED(planned->second)) return tarnxml::Status::OK();
      return tarnxml::Status::Error(planned->second, "cannot access " + path + ": test failure");
    }
    if (_files.count(key)) return tarnxml::Status::OK();
    if (UnderFakeFolder(key)) return tarnxml::Status::Error(E_MOR_NOTFOUND, path + ": no such file");
    return target()->FileAccess(path);
  }

  bool GetEnv(const std::string& name, std::string& value) override {
    auto it = _vars.find(name);
    if (it == _vars.end()) return target()->GetEnv(name, value);
    value = it->second.value;
    return it->second.set;
  }

  tarnxml::Status CreateComponent(const std::string& typeName, MORIUnknown_var& component) override {
    componentRequests.push_back(typeName);
    auto failure = _componentFailures.find(typeName);
    if (failure != _componentFailures.end())
      return tarnxml::Status::Error(failure->second, "cannot create component " + typeName + ": test failure");
    auto it = _components.find(typeName);
    if (it == _components.end()) return target()->CreateComponent(typeName, component);
    component = it->second;
    return tarnxml::Status::OK();
  }

  void WriteTrace(const std::string& line) override { traceLines.push_back(line); }

 private:
  struct Var {
    bool set;
    std::string value;
  };

  bool UnderFakeFolder(const std::string& key) const {
    size_t slash = key.rfind('/');
    if (slash == std::string::npos) return false;
    std::string folder = slash == 0 ? std::string("/") : key.substr(0, slash);
    return _folders.count(folder) != 0;
  }

  std::map<std::string, std::vector<std::string>> _folders;
  std::map<std::string, HRESULT> _listingFailures;
  std::map<std::string, int64_t> _files;
  std::map<std::string, HRESULT> _access;
  std::map<std::string, Var> _vars;
  std::map<std::string, MORIUnknown_var> _components;
  std::map<std::string, HRESULT> _componentFailures;
};

}  // namespace tarnxml_test

#endif
