// System services of the platform: environment, folders, files, paths, time,
// UUIDs, file extensions and the SHA-256 digest routine.
//
// Each service goes through the current tarnxml::Env (platform/env/env.h), so a test can
// replace it or make it fail. Paths may use "\" and "/" alike as separators;
// "\" becomes "/" where the operating system is called. A failing service
// returns a negative code and, where the failure is worth telling a user,
// records a message naming the path in the message log (MORMessages.h).
#ifndef TARNXML_PLATFORM_SYSTEM_MORSYSTEM_H
#define TARNXML_PLATFORM_SYSTEM_MORSYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tarnxml/MORTypes.h"

// The value of environment variable `name`: true and `value` set when the
// variable is set (possibly to the empty text), false and `value` emptied when
// it is unset. `value` may be null.
bool MORGetEnv(const char* name, MORUnicodeString* value);
// The same for a name held in a std::string. A caller that reads a variable
// for every node keeps its name in a static string, so that a read costs no
// allocation.
bool MORGetEnv(const std::string& name, MORUnicodeString* value);

namespace tarnxml {

// The variables that shape a build, read once when it starts: while a
// ScopedVariableSnapshot is alive on a thread, MORGetEnv answers for each of
// its names what the env said when the snapshot was made, so that a build
// reads each variable once instead of at every node, and a change while it
// runs does not reach it half way. Other names, and other threads, read the
// env as before. Snapshots do not nest (an inner one replaces the outer one
// until it goes).
class ScopedVariableSnapshot {
 public:
  explicit ScopedVariableSnapshot(const std::vector<std::string>& names);
  ~ScopedVariableSnapshot();
  ScopedVariableSnapshot(const ScopedVariableSnapshot&) = delete;
  ScopedVariableSnapshot& operator=(const ScopedVariableSnapshot&) = delete;

  // The snapshot's answer for `name`: false when it holds no such name.
  bool Find(const std::string& name, bool& set, const std::string*& value) const;

 private:
  struct Variable {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Variable> _variables;
  ScopedVariableSnapshot* _previous;
};

// Access tests answered ahead: the read of each of a build's design
// documents answers the access test of its file (on whichever thread read
// it), and the finder notes, for each document it opens, whether its file
// was found accessible so, so that the
// build's filter, which tests the file of every root reference, need not wait
// on the system again for each. While a ScopedFileAccessAnswers is alive on a
// thread, _MORFileAccess of a path noted accessible still asks its platform
// call first, then takes the noted answer, once; every other path is asked of
// the env as before. The filter asks in the order the documents were opened
// in a flat build: the answers are taken in that order at the cost of one
// comparison each, and looked up by path once a query leaves it.
class FileAccessAnswers {
 public:
  // What was found of `path` (a system path): accessible, or to be asked.
  void Note(const std::string& path, bool accessible) { _inOrder.push_back(Answer{path, accessible}); }
  // Whether `path` was noted accessible, forgetting it.
  bool TakeAccessible(const std::string& path);
  void Reserve(size_t count) { _inOrder.reserve(count); }
  void Clear();

 private:
  struct Answer {
    std::string path;
    bool accessible;
  };
  std::vector<Answer> _inOrder;  // as noted
  size_t _next = 0;              // the first not asked yet, while the queries keep the order
  bool _unordered = false;       // a query left the order: the answers left are in _accessible
  std::unordered_set<std::string> _accessible;
};

class ScopedFileAccessAnswers {
 public:
  explicit ScopedFileAccessAnswers(FileAccessAnswers* answers);
  ~ScopedFileAccessAnswers();
  ScopedFileAccessAnswers(const ScopedFileAccessAnswers&) = delete;
  ScopedFileAccessAnswers& operator=(const ScopedFileAccessAnswers&) = delete;

 private:
  FileAccessAnswers* _previous;
};

// The answers installed on this thread; null when none is.
FileAccessAnswers* CurrentFileAccessAnswers();

}  // namespace tarnxml

// The entry names (not paths) of `folder`: regular files (or links to them)
// whose names do not start with "."; names holding "\", invalid UTF-8 or
// characters XML cannot hold are skipped with a warning. Sorted by byte order.
// Negative, with a message naming the folder, for an empty path or a folder
// that is missing or cannot be read.
HRESULT MORListDirectory(const MORUnicodeString& folder, MORListValMORUnicodeString& names);

// S_OK when `path` exists and can be read; E_MOR_NOTFOUND when it does not
// exist; another negative code (with a message) when it cannot be checked.
// `mode` and `flags` are accepted for the host's signature; pass 0.
HRESULT _MORFileAccess(const MORUnicodeString& path, int mode, int flags);

// S_OK when a document could be written at `path` (a new file made in its
// folder and renamed over what stands there), asked of the system without
// creating anything; otherwise negative, with an error message that names
// what cannot be written and why (a folder this user may not write, a
// read-only file system, an earlier file that may not be replaced, a folder
// standing there).
HRESULT MORWriteAccess(const MORUnicodeString& path);

// Splits `path` at its last separator ("\" or "/"). `folder` (may be null)
// gets the part before the separator, `fileName` the part after; a path
// without separator is all file name.
HRESULT MORSplitPath(const MORUnicodeString& path, MORUnicodeString* folder, MORUnicodeString& fileName);

// Path helpers used inside the platform: `path` with "\" turned into "/", and
// the lexically normalised form of a path ("." and ".." resolved, repeated
// separators folded, "/" as separator; a leading ".." of a relative path is
// kept, "/.." is "/"). Like any std::string operation they may throw
// std::bad_alloc, which the calling service turns into E_OUTOFMEMORY.
namespace tarnxml {
std::string ToSystemPath(const MORUnicodeString& path);
std::string NormalizePath(const std::string& path);
// The same two steps on a path of one's own, in place: a path that is its
// own normal form (most are) is left as it stands, with no copy made.
void MakeSystemPath(std::string& path);
void MakeNormalPath(std::string& path);
// Where the last separator ("/" or "\") of `path` stands, or npos.
size_t LastSeparator(std::string_view path);
// The text after the last dot of the path's file name, without the dot;
// empty when the name has no dot. Part of `path`.
std::string_view FileExtension(std::string_view path);
}  // namespace tarnxml

// File extensions.
class MORWoldImportFileDocumentServices {
 public:
  // The text after the last dot of the path's file name, without the dot, as
  // written; empty when the name has no dot. Always S_OK.
  static HRESULT GetFileExtension(const MORUnicodeString& path, MORUnicodeString& extension);
};

// Time zones understood by MORTime::ConvertToString; the first is UTC.
enum MORTz { MORTzUTC = 0, MORTzLocal = 1 };

// A point in time, in whole seconds since the epoch.
class MORTime {
 public:
  explicit MORTime(int64_t seconds) : _seconds(seconds) {}
  // strftime-style formatting; an empty text when the time cannot be formatted.
  MORUnicodeString ConvertToString(const MORUnicodeString& format, MORTz zone) const;
  int64_t Seconds() const { return _seconds; }

 private:
  int64_t _seconds;
};

// Size of the buffer UUID_to_chaine writes: 36 characters and a zero.
#define MOR_UUID_TEXT_SIZE 37

// A 128-bit UUID.
class MORUuid {
 public:
  // A new random UUID from the system's generator (the nil UUID if the
  // generator failed: test with IsNil()).
  MORUuid();
  explicit MORUuid(const unsigned char bytes[16]);
  static MORUuid Nil();
  // Parses the 8-4-4-4-12 form (any letter case); false for anything else.
  static bool Parse(const char* text, MORUuid& out);

  bool IsNil() const;
  // Writes the lower-case 8-4-4-4-12 text into `buffer` (MOR_UUID_TEXT_SIZE
  // bytes at least). `mode` is accepted for the host's signature; pass 0.
  void UUID_to_chaine(char* buffer, int mode) const;
  const unsigned char* Bytes() const { return _bytes; }
  friend bool operator==(const MORUuid& a, const MORUuid& b);

 private:
  struct NilTag {};
  explicit MORUuid(NilTag);
  unsigned char _bytes[16];
};

// The SHA-256 digest (FIPS 180-4) of `length` bytes at `data`, as eight 32-bit
// words, first word first. Negative only when the digest cannot be computed.
namespace tarnxml {
HRESULT Sha256Digest(const void* data, size_t length, uint32_t words[8]);
}  // namespace tarnxml

#endif
