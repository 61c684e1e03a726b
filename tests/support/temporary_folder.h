// A new folder of a unique name under the system's temporary folder, for
// tests: mkdtemp where there is one, on Windows the same made by hand.
#ifndef TARNXML_TESTS_SUPPORT_TEMPORARY_FOLDER_H
#define TARNXML_TESTS_SUPPORT_TEMPORARY_FOLDER_H

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <direct.h>

#include <cerrno>
#include <random>
#else
#include <unistd.h>
#endif

// The system's temporary folder: TMPDIR, or on Windows TEMP or TMP, or /tmp.
inline std::string TemporaryRoot() {
#if defined(_WIN32)
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C:/Windows/Temp";
#else
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
#endif
}

// Makes a folder from `pattern`, whose last six characters are XXXXXX and
// are replaced; the folder's path, or "" when none could be made. On
// Windows the path has "/" separators, as the paths the library gives back
// have, so that a test compares them as they are.
inline std::string MakeTemporaryFolder(std::string pattern) {
#if defined(_WIN32)
  if (pattern.size() < 6) return std::string();
  for (char& c : pattern)
    if (c == '\\') c = '/';
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = pattern.size() - 6; i < pattern.size(); ++i) pattern[i] = kLetters[random() % 36];
    if (::_mkdir(pattern.c_str()) == 0) return pattern;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
#else
  if (char* made = ::mkdtemp(&pattern[0])) return made;
  return std::string();
#endif
}

#endif
