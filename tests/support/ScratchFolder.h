// The tests' scratch files: a fresh folder under the system's temporary
// folder for one test, removed with everything in it when the test ends
// (also when an assertion ends it early); writing a file whole, and reading
// one back whole.
#ifndef TARNXML_TESTS_SUPPORT_SCRATCHFOLDER_H
#define TARNXML_TESTS_SUPPORT_SCRATCHFOLDER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "support/temporary_folder.h"

// Writes `contents` to the file at `path` as bytes (no "\r\n" on Windows),
// replacing what was there and making the folders on the way; the path
// ("/" separated), or "" and a failure of the calling test when it cannot.
inline std::string WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  out.close();
  if (!out) {
    ADD_FAILURE() << "cannot write " << path.u8string();
    return std::string();
  }
  return path.generic_u8string();
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchFolder {
 public:
  ScratchFolder() {
    _path = MakeTemporaryFolder(TemporaryRoot() + "/tarnxml-test-XXXXXX");
    if (_path.empty()) ADD_FAILURE() << "cannot make a folder under " << TemporaryRoot();
  }
  ~ScratchFolder() {
    if (_path.empty()) return;
    // Give back permissions a test may have taken away, then remove.
    Unlock(_path);
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !_path.empty(); }
  // The folder's path, "/" separated (on Windows too).
  const std::string& path() const { return _path; }
  // `relative` below the folder ("/" separated).
  std::string operator/(const std::string& relative) const { return _path + "/" + relative; }

  // Writes file `relative` (UTF-8, "/" separated; folders on the way are
  // made) holding `contents`; its path, or "" on failure.
  std::string Write(const std::string& relative, const std::string& contents = "x") const {
    // As UTF-8: on Windows a plain string names the file in the code page.
    return WriteFile(std::filesystem::u8path(*this / relative), contents);
  }

 private:
  // Makes `folder` and every folder below it readable and writable again.
  static void Unlock(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) Unlock(it->path());
  }

  std::string _path;
};

#endif
