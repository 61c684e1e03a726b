// MemoryEnv: a folder tree held in memory, for builds that must not touch
// the disk and must run fast (the whole-build fuzz target).
//
// Files live in a map from system path ("/job/Bike.MORProduct") to bytes; a
// folder exists when it is the root or some file lies below it. Listing,
// Stat, access, reading, creating (exclusive), renaming and removing work on
// that map; every other path does not exist. Environment variables come only
// from the env's own table, so the process environment cannot change a run.
// The platform calls, UUIDs and the finder component go to the real env.
#ifndef TARNXML_FUZZ_MEMORY_ENV_H
#define TARNXML_FUZZ_MEMORY_ENV_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml_fuzz {

class MemoryEnv : public tarnxml::EnvWrapper {
 public:
  explicit MemoryEnv(std::string root) : tarnxml::EnvWrapper(tarnxml::Env::Default()), _root(std::move(root)) {}

  // Files by system path.
  std::map<std::string, std::string> files;
  // Variables that are set; every other name is unset.
  std::map<std::string, std::string> variables;

  tarnxml::Status ListDirectory(const std::string& folder, std::vector<std::string>& names) override;
  tarnxml::Status Stat(const std::string& path, tarnxml::FileInfo& info) override;
  tarnxml::Status FileAccess(const std::string& path) override;
  tarnxml::Status ReadFile(const std::string& path, std::string& contents) override;
  tarnxml::Status NewWritableFile(const std::string& path, std::unique_ptr<tarnxml::WritableFile>& file) override;
  tarnxml::Status RenameFile(const std::string& from, const std::string& to) override;
  tarnxml::Status RemoveFile(const std::string& path) override;
  tarnxml::Status SyncDirectory(const std::string& folder) override;
  bool GetEnv(const std::string& name, std::string& value) override;
  void WriteTrace(const std::string&) override {}

 private:
  bool IsFolder(const std::string& path) const;

  std::string _root;
};

}  // namespace tarnxml_fuzz

#endif
