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

class MemoryEnv : public MOREnvWrapper {
 public:
  explicit MemoryEnv(std::string root) : MOREnvWrapper(MOREnv::Default()), _root(std::move(root)) {}

  // Files by system path.
  std::map<std::string, std::string> files;
  // Variables that are set; every other name is unset.
  std::map<std::string, std::string> variables;

  MORStatus ListDirectory(const std::string& folder, std::vector<std::string>& names) override;
  MORStatus Stat(const std::string& path, MORFileInfo& info) override;
  MORStatus FileAccess(const std::string& path) override;
  MORStatus ReadFile(const std::string& path, std::string& contents) override;
  MORStatus NewWritableFile(const std::string& path, std::unique_ptr<MORWritableFile>& file) override;
  MORStatus RenameFile(const std::string& from, const std::string& to) override;
  MORStatus RemoveFile(const std::string& path) override;
  MORStatus SyncDirectory(const std::string& folder) override;
  bool GetEnv(const std::string& name, std::string& value) override;
  void WriteTrace(const std::string&) override {}

 private:
  bool IsFolder(const std::string& path) const;

  std::string _root;
};

}  // namespace tarnxml_fuzz

#endif
