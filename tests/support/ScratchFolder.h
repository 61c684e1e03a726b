// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends; and reading a file back whole.
#ifndef TARNXML_TESTS_SUPPORT_SCRATCHFOLDER_H
#define TARNXML_TESTS_SUPPORT_SCRATCHFOLDER_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "support/temporary_folder.h"

class ScratchFolder {
 public:
  ScratchFolder() { _path = MakeTemporaryFolder(TemporaryRoot() + "/tarnxml-test-XXXXXX"); }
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
  const std::string& path() const { return _path; }
  std::string operator/(const std::string& name) const { return _path + "/" + name; }

  // Creates (or replaces) file `name` (UTF-8) holding `contents`; the path, or "" on failure.
  std::string Write(const std::string& name, const std::string& contents = "x") const {
    std::string file = *this / name;
    // As UTF-8: on Windows a plain string names the file in the code page.
    std::ofstream out(std::filesystem::u8path(file), std::ios::binary | std::ios::trunc);
    out << contents;
    return out.good() ? file : std::string();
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

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
