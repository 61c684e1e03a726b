// System services: folder listing, file access, paths, extensions, time,
// environment lookup.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "support/ScratchFolder.h"
#include "support/environment.h"
#include "testing/fault_env.h"

namespace {

// Copies the list out in its own order, with no sorting, so one comparison against a vector checks
// both which names came back and their order.
std::vector<std::string> Names(const MORListValMORUnicodeString& list) {
  std::vector<std::string> out;
  for (const MORUnicodeString& name : list) out.push_back(name.str());
  return out;
}

// Keeps the messages of one severity, in the order they were reported, each formatted by
// MessageLine. Messages of other severities are dropped without notice, so a test that also cares
// about those has to look for them itself.
std::vector<std::string> Texts(const std::vector<tarnxml::Message>& messages, tarnxml::Severity kind) {
  std::vector<std::string> out;
  for (const tarnxml::Message& m : messages)
    if (m.severity == kind) out.push_back(tarnxml::MessageLine(m));
  return out;
}

// An empty part is found in every text, so a check made with one proves nothing.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void MakeFolder(const std::string& path) {
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(path)));
}

class ListDirectoryTest : public ::testing::Test {
 protected:
  // Taking the messages empties the store, so what a test later peeks at or takes comes from its
  // own calls and not from an earlier test or from making the folder.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    tarnxml::TakeMessages();
  }
  void TearDown() override { tarnxml::TakeMessages(); }
  // GoogleTest builds a new fixture object for each test, so files written by one test are not in
  // the folder of the next.
  ScratchFolder dir;
};

TEST_F(ListDirectoryTest, ListsRegularFilesAndLinksToThemInByteOrder) {
  // Names alike in their first eight bytes, or one the start of another.
  for (const char* name : {"b.txt", "a.MORPart", "_x", "Z", "\xC3\xA9t\xC3\xA9.txt", "10", "9", "part0000\xC3\xA9",
                           "part00001", "part0000.MORPart", "part0000", "part000"})
    ASSERT_FALSE(dir.Write(name).empty()) << name;
  std::vector<std::string> expected = {"10",
                                       "9",
                                       "Z",
                                       "_x",
                                       "a.MORPart",
                                       "b.txt",
                                       "part000",
                                       "part0000",
                                       "part0000.MORPart",
                                       "part00001",
                                       "part0000\xC3\xA9",
                                       "\xC3\xA9t\xC3\xA9.txt"};
#if !defined(_WIN32)
  // Two names that differ in letter case alone, and a link: one file and a
  // privilege on Windows.
  ASSERT_FALSE(dir.Write("B.txt").empty());
  ASSERT_EQ(0, ::symlink("b.txt", (dir / "link.MORProduct").c_str()));
  expected.insert(expected.begin() + 2, "B.txt");
  expected.insert(expected.begin() + 7, "link.MORProduct");
#endif

  MORListValMORUnicodeString names;
  names.Append("stale entry from an earlier call");
  ASSERT_EQ(S_OK, MORListDirectory(dir.path(), names));
  EXPECT_EQ(expected, Names(names));
  EXPECT_TRUE(tarnxml::PeekMessages().empty());
}

TEST_F(ListDirectoryTest, LeavesOutEverythingThatIsNotAVisibleFileWithoutWarning) {
  dir.Write("keep.txt");
  dir.Write(".hidden");
  MakeFolder(dir / "folder");
  MakeFolder(dir / ".hiddenfolder");
#if !defined(_WIN32)
  // Links and a FIFO: a privilege on Windows, which has no FIFOs.
  ASSERT_EQ(0, ::symlink("nowhere", (dir / "dangling").c_str()));
  ASSERT_EQ(0, ::symlink("loop", (dir / "loop").c_str()));
  ASSERT_EQ(0, ::symlink("folder", (dir / "folderlink").c_str()));
  ASSERT_EQ(0, ::mkfifo((dir / "pipe").c_str(), 0666));
#endif

  MORListValMORUnicodeString names;
  ASSERT_EQ(S_OK, MORListDirectory(dir.path(), names));
  EXPECT_EQ(std::vector<std::string>{"keep.txt"}, Names(names));
  EXPECT_TRUE(tarnxml::PeekMessages().empty());
}

TEST_F(ListDirectoryTest, SkipsNamesADocumentCannotCarryWithAWarningNamingEach) {
#if defined(_WIN32)
  GTEST_SKIP() << "makes names a POSIX file system holds and Windows refuses (a backslash, control characters, "
                  "bytes that are not UTF-8)";
#endif
  struct Case {
    std::string name;
    std::string shown;  // how the warning prints the name
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"back\\slash.txt", "back\\\\slash.txt", "backslash"},
      {"bad\xFF.txt", "bad\\xFF.txt", "not valid UTF-8"},
      {"overlong\xC0\xAF.txt", "overlong\\xC0\\xAF.txt", "not valid UTF-8"},
      {"ctl\x01.txt", "ctl\\x01.txt", "XML cannot hold"},
      {"esc\x1B.txt", "esc\\x1B.txt", "XML cannot hold"},
      {"nonchar\xEF\xBF\xBE.txt", "nonchar\\xEF\\xBF\\xBE.txt", "XML cannot hold"},
  };
  dir.Write("good.txt");
  for (const Case& c : cases) ASSERT_FALSE(dir.Write(c.name).empty()) << c.shown;

  MORListValMORUnicodeString names;
  ASSERT_EQ(S_OK, MORListDirectory(dir.path(), names));
  EXPECT_EQ(std::vector<std::string>{"good.txt"}, Names(names));

  std::vector<tarnxml::Message> messages = tarnxml::TakeMessages();
  EXPECT_TRUE(Texts(messages, tarnxml::Severity::Error).empty());
  std::vector<std::string> warnings = Texts(messages, tarnxml::Severity::Warning);
  ASSERT_EQ(cases.size(), warnings.size());
  for (const Case& c : cases) {
    int matching = 0;
    for (const std::string& w : warnings)
      if (Contains(w, "\"" + c.shown + "\"")) {
        ++matching;
        EXPECT_TRUE(Contains(w, c.reason)) << w;
        EXPECT_TRUE(Contains(w, dir.path())) << w;
      }
    EXPECT_EQ(1, matching) << c.shown;
  }
}

TEST_F(ListDirectoryTest, AcceptsBackslashesAndSlashesInTheFolderPath) {
  MakeFolder(dir / "sub");
  dir.Write("sub/inner.txt");
  for (const std::string& path : {dir.path() + "\\sub", dir.path() + "/sub/", dir.path() + "\\sub\\"}) {
    MORListValMORUnicodeString names;
    ASSERT_EQ(S_OK, MORListDirectory(path, names)) << path;
    EXPECT_EQ(std::vector<std::string>{"inner.txt"}, Names(names)) << path;
  }
}

TEST_F(ListDirectoryTest, FailsWithAMessageNamingTheFolder) {
  const std::string file = dir.Write("plain.txt");
  struct Case {
    std::string folder;
    // Zero is free to serve as this mark because it is S_OK, which can't be an expected failure
    // code.
    HRESULT code;  // 0: any failure
  };
  const std::vector<Case> cases = {
      {"", 0},
      {dir / "missing", E_MOR_NOTFOUND},
      {dir.path() + "\\missing\\deeper", E_MOR_NOTFOUND},
      {file, 0},
  };
  for (const Case& c : cases) {
    MORListValMORUnicodeString names;
    names.Append("stale");
    HRESULT hr = MORListDirectory(c.folder, names);
    EXPECT_TRUE(FAILED(hr)) << c.folder;
    if (c.code != 0) {
      EXPECT_EQ(c.code, hr) << c.folder;
    }
    EXPECT_EQ(0, names.Size()) << c.folder;
    // Taken inside the loop, so each case is held to exactly one error of its own and the next
    // case starts with none.
    std::vector<std::string> errors = Texts(tarnxml::TakeMessages(), tarnxml::Severity::Error);
    ASSERT_EQ(1u, errors.size()) << c.folder;
    // The message quotes the folder in its system form: a path given with "\missing\deeper" is
    // reported with "/missing/deeper", and the empty path appears as a bare pair of quotes.
    EXPECT_TRUE(Contains(errors[0], "\"" + tarnxml::ToSystemPath(c.folder) + "\"")) << errors[0];
  }
}

TEST_F(ListDirectoryTest, UnreadableFolderFails) {
#if defined(_WIN32)
  GTEST_SKIP() << "locks a folder through its mode bits (POSIX); a Windows access list is not applied by Wine";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ASSERT_EQ(0, ::mkdir((dir / "locked").c_str(), 0000));
#endif
  MORListValMORUnicodeString names;
  EXPECT_EQ(E_MOR_ACCESSDENIED, MORListDirectory(dir / "locked", names));
  std::vector<std::string> errors = Texts(tarnxml::TakeMessages(), tarnxml::Severity::Error);
  ASSERT_EQ(1u, errors.size());
  EXPECT_TRUE(Contains(errors[0], dir / "locked")) << errors[0];
}

// An env that lists an invented folder: the listing must reach the system
// only through the current env. Its listing tells no kinds, so every entry
// is looked up.
class InventedFolderEnv : public tarnxml::EnvWrapper {
 public:
  InventedFolderEnv() : tarnxml::EnvWrapper(tarnxml::Env::Default()) {}
  // Keys are full paths with forward slashes, such as "/invented/a.txt". Each must lie directly
  // under "/invented/", since the listing cuts that prefix off by length.
  std::map<std::string, tarnxml::FileInfo> entries;  // by system path
  // Records every request, including refused ones, because the folder is added before it is
  // checked.
  std::vector<std::string> listed;

  // Names and kinds are parallel: kinds[i] belongs to names[i], so both are cleared first and end
  // with the same length. On failure both are left empty.
  tarnxml::Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                                     std::vector<tarnxml::EntryKind>& kinds) override {
    listed.push_back(folder);
    names.clear();
    kinds.clear();
    if (folder != "/invented") return tarnxml::Status::Error(E_MOR_NOTFOUND, "no folder \"" + folder + "\" here");
    // "/invented" has 9 characters, so the name starts at position 10, past the slash. A key
    // shorter than that would make substr throw.
    for (const auto& entry : entries) names.push_back(entry.first.substr(folder.size() + 1));
    kinds.assign(names.size(), tarnxml::EntryKind::kUnknown);
    return tarnxml::Status::OK();
  }
  // An unknown path gives OK with a default FileInfo, not an error: absence is told by the info,
  // and an error status means the lookup itself failed.
  tarnxml::Status Stat(const std::string& path, tarnxml::FileInfo& info) override {
    info = tarnxml::FileInfo();
    if (path == "/invented") {
      info.exists = info.directory = true;
      return tarnxml::Status::OK();
    }
    auto found = entries.find(path);
    if (found != entries.end()) info = found->second;
    return tarnxml::Status::OK();
  }
};

tarnxml::FileInfo File() {
  tarnxml::FileInfo info;
  info.exists = info.regular = true;
  return info;
}

TEST_F(ListDirectoryTest, GoesThroughTheCurrentEnv) {
  InventedFolderEnv env;
  env.entries["/invented/zeta.MORPart"] = File();
  env.entries["/invented/Alpha.MORProduct"] = File();
  env.entries["/invented/.secret"] = File();
  tarnxml::FileInfo folder;
  folder.exists = folder.directory = true;
  env.entries["/invented/sub"] = folder;
  // Declared after env, so it is destroyed first and the env it points to outlives its use as the
  // current one. The other tests that install an env rely on the same order.
  tarnxml::ScopedEnv scope(&env);

  MORListValMORUnicodeString names;
  ASSERT_EQ(S_OK, MORListDirectory("\\invented", names));
  EXPECT_EQ((std::vector<std::string>{"Alpha.MORProduct", "zeta.MORPart"}), Names(names));
  // The folder was given as "\invented", yet the env was asked for "/invented", and only once:
  // conversion happens before the env is reached.
  EXPECT_EQ(std::vector<std::string>{"/invented"}, env.listed);

  // The env's failure and its message come through unchanged.
  EXPECT_EQ(E_MOR_NOTFOUND, MORListDirectory("/elsewhere", names));
  std::vector<std::string> errors = Texts(tarnxml::TakeMessages(), tarnxml::Severity::Error);
  EXPECT_EQ(std::vector<std::string>{"no folder \"/elsewhere\" here"}, errors);
}

TEST_F(ListDirectoryTest, AnEntryGoneSinceTheReadIsSkippedButOneThatCannotBeCheckedFails) {
  // Both files stay in the listing, and only their lookup changes. "gone.txt" plays a file deleted
  // between the read of the folder and the check of the entry, while "locked.txt" behaves normally
  // until lockedFails is set, so one env serves both halves of the test.
  class RacingEnv : public InventedFolderEnv {
   public:
    tarnxml::Status Stat(const std::string& path, tarnxml::FileInfo& info) override {
      if (path == "/invented/gone.txt") return tarnxml::Status::Error(E_MOR_NOTFOUND, "gone");
      if (path == "/invented/locked.txt" && lockedFails)
        return tarnxml::Status::Error(E_MOR_ACCESSDENIED, "cannot get information on \"" + path + "\"");
      return InventedFolderEnv::Stat(path, info);
    }
    bool lockedFails = false;
  } env;
  env.entries["/invented/gone.txt"] = File();
  env.entries["/invented/locked.txt"] = File();
  env.entries["/invented/stays.txt"] = File();
  tarnxml::ScopedEnv scope(&env);

  MORListValMORUnicodeString names;
  ASSERT_EQ(S_OK, MORListDirectory("/invented", names));
  EXPECT_EQ((std::vector<std::string>{"locked.txt", "stays.txt"}), Names(names));
  EXPECT_TRUE(tarnxml::PeekMessages().empty());

  env.lockedFails = true;
  EXPECT_EQ(E_MOR_ACCESSDENIED, MORListDirectory("/invented", names));
  // The list held two names from the call before, and "stays.txt" could still be checked, yet
  // nothing remains: a failed listing hands back no partial result.
  EXPECT_EQ(0, names.Size());
  std::vector<std::string> errors = Texts(tarnxml::TakeMessages(), tarnxml::Severity::Error);
  ASSERT_EQ(1u, errors.size());
  EXPECT_TRUE(Contains(errors[0], "/invented/locked.txt")) << errors[0];
}

TEST_F(ListDirectoryTest, InjectedFaultFailsTheListingBeforeTheSystemIsAsked) {
  InventedFolderEnv target;
  target.entries["/invented/a.txt"] = File();
  tarnxml::FaultEnv faults(&target);
  // Calls are counted from 1, so the first listing passes through to the target and the second
  // fails. The target's record of a single request then shows that the fault came before the
  // target was asked.
  faults.FailCallAt(tarnxml::Call::kListDirectory, 2, E_OUTOFMEMORY);
  tarnxml::ScopedEnv scope(&faults);

  MORListValMORUnicodeString names;
  EXPECT_EQ(S_OK, MORListDirectory("/invented", names));
  EXPECT_FALSE(faults.fired());
  EXPECT_EQ(E_OUTOFMEMORY, MORListDirectory("/invented", names));
  EXPECT_TRUE(faults.fired());
  EXPECT_EQ(tarnxml::Call::kListDirectory, faults.firedCall());
  EXPECT_EQ(1u, target.listed.size());
  EXPECT_EQ(0, names.Size());
  std::vector<std::string> errors = Texts(tarnxml::TakeMessages(), tarnxml::Severity::Error);
  EXPECT_EQ(std::vector<std::string>{"injected fault at call 2 (ListDirectory)"}, errors);
}

TEST(FileAccessTest, TellsPresentFromAbsent) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  const std::string file = dir.Write("here.txt");
  tarnxml::TakeMessages();
  struct Case {
    std::string path;
    HRESULT code;
  };
  // The path below a regular file fails in the system with ENOTDIR rather than ENOENT, but the
  // caller must get the same "not found" for both. A folder counts as present just as a file does.
  const std::vector<Case> cases = {
      {file, S_OK},
      {dir.path() + "\\here.txt", S_OK},
      {dir.path(), S_OK},
      {dir / "absent.txt", E_MOR_NOTFOUND},
      {file + "/below-a-file", E_MOR_NOTFOUND},
      {"", E_MOR_NOTFOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, _MORFileAccess(c.path, 0, 0)) << c.path;
  // Absence is an answer, not an error to report.
  EXPECT_TRUE(tarnxml::TakeMessages().empty());
}

TEST(FileAccessTest, UnreadableFileIsAnotherFailureWithAMessage) {
  ScratchFolder dir;
  const std::string file = dir.Write("locked.txt");
#if defined(_WIN32)
  GTEST_SKIP() << "locks a file through its mode bits (POSIX); a Windows access list is not applied by Wine";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ASSERT_EQ(0, ::chmod(file.c_str(), 0000));
#endif
  tarnxml::TakeMessages();
  EXPECT_EQ(E_MOR_ACCESSDENIED, _MORFileAccess(file, 0, 0));
  std::vector<std::string> errors = Texts(tarnxml::TakeMessages(), tarnxml::Severity::Error);
  ASSERT_EQ(1u, errors.size());
  EXPECT_TRUE(Contains(errors[0], file));
}

// Counts the access tests that reach the env.
class AccessCountEnv : public tarnxml::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  // Counts before forwarding, so queries that fail are included.
  tarnxml::Status FileAccess(const std::string& path) override {
    ++asked[path];
    return EnvWrapper::FileAccess(path);
  }
  // A path gets an entry only when it is asked about, so comparing the whole map also proves which
  // paths did not reach FileAccess.
  std::map<std::string, int> asked;
};

// An access test answered ahead serves one query of its path, after the
// platform call (where a planned fault still fails it); every other query
// asks the env, and no answer is taken while none is installed.
TEST(FileAccessTest, AnAnswerNotedAheadServesOneQueryAfterThePlatformCall) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  const std::string noted = dir.Write("noted.txt");
  const std::string other = dir.Write("other.txt");
  const std::string gone = dir / "gone.txt";  // noted as accessible, but absent
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  // Calls pass from counting to faults to the default env, so a query can be counted here and
  // still be failed by a planned fault.
  AccessCountEnv counting(&faults);
  tarnxml::ScopedEnv scope(&counting);
  tarnxml::FileAccessAnswers answers;
  answers.Note(noted, true);
  answers.Note(gone, true);

  EXPECT_EQ(E_MOR_NOTFOUND, _MORFileAccess(gone, 0, 0)) << "not installed: no answer is taken";
  {
    tarnxml::ScopedFileAccessAnswers installed(&answers);
    EXPECT_EQ(S_OK, _MORFileAccess(gone, 0, 0)) << "the noted answer";
    EXPECT_EQ(E_MOR_NOTFOUND, _MORFileAccess(gone, 0, 0)) << "taken once: the env is asked again";
    EXPECT_EQ(S_OK, _MORFileAccess(other, 0, 0));
    // The queries above have already been counted, so the count must restart for "call 1" to mean
    // the next query.
    faults.Reset();
    faults.FailCallAt(tarnxml::Call::kFileAccess, 1, E_MOR_ACCESSDENIED);
    EXPECT_EQ(E_MOR_ACCESSDENIED, _MORFileAccess(noted, 0, 0)) << "the platform call comes first";
    EXPECT_TRUE(faults.fired());
    faults.Reset();
    EXPECT_EQ(S_OK, _MORFileAccess(dir.path() + "\\noted.txt", 0, 0)) << "the answer, by the system path";
    // A query served by a noted answer still counts as a platform call, which is why a planned
    // fault can hit it.
    EXPECT_EQ(1, faults.calls(tarnxml::Call::kFileAccess));
  }
  // "gone" was asked before the installation and again after its answer was used up. "noted" must
  // be absent: the file exists, so S_OK alone would not tell its answer from the env's, but the
  // missing entry does. It also shows that the failed query left the answer in place for the next
  // one.
  EXPECT_EQ((std::map<std::string, int>{{gone, 2}, {other, 1}}), counting.asked);

  // Asked in the order noted, and then out of it: each path's answer is the
  // one noted for it, whatever the order.
  counting.asked.clear();
  // None of these files is created, so S_OK can only come from a noted answer and E_MOR_NOTFOUND
  // only from the env.
  const std::string files[] = {dir / "a", dir / "b", dir / "c", dir / "d", dir / "e"};
  answers.Clear();
  // Noting false does not store "absent" as an answer; it sends the query on to the env, as the
  // count for b confirms.
  for (size_t i = 0; i < 5; ++i) answers.Note(files[i], i != 1);  // b is to be asked
  {
    tarnxml::ScopedFileAccessAnswers installed(&answers);
    // Index 3 is asked before 2, which breaks the noted order, and both must still be answered.
    // The last query repeats 0, whose answer is spent, so a reaches the env once, as b does.
    const struct {
      size_t file;
      HRESULT result;
    } queries[] = {{0, S_OK}, {1, E_MOR_NOTFOUND}, {3, S_OK}, {2, S_OK}, {4, S_OK}, {0, E_MOR_NOTFOUND}};
    for (const auto& query : queries)
      EXPECT_EQ(query.result, _MORFileAccess(files[query.file], 0, 0)) << files[query.file];
  }
  EXPECT_EQ((std::map<std::string, int>{{files[0], 1}, {files[1], 1}}), counting.asked);
  tarnxml::TakeMessages();
}

TEST(PathTest, SplitsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // The folder part keeps its separators as given and loses only the one it was split at.
  // "/top.txt" therefore gives an empty folder, the same as a bare file name.
  const Case cases[] = {
      {"/data/job\\TARNXML.xml", "/data/job", "TARNXML.xml"},
      {"a\\b/c.MORPart", "a\\b", "c.MORPart"},
      {"a/b\\c.MORPart", "a/b", "c.MORPart"},
      {"c.MORPart", "", "c.MORPart"},
      {"/top.txt", "", "top.txt"},
      {"dir\\", "dir", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The old text must be gone even where the result is empty, so both outputs are written on
    // every path.
    MORUnicodeString folder("old"), name("old");
    EXPECT_EQ(S_OK, MORSplitPath(c.path, &folder, name));
    EXPECT_EQ(c.folder, folder.str()) << c.path;
    EXPECT_EQ(c.name, name.str()) << c.path;
    MORUnicodeString nameOnly;
    EXPECT_EQ(S_OK, MORSplitPath(c.path, nullptr, nameOnly));
    EXPECT_EQ(c.name, nameOnly.str()) << c.path;
  }
}

TEST(PathTest, NormalisesLexically) {
  struct Case {
    const char* path;
    const char* normal;
  };
  // Only the text is worked on, so "a/b/../c" becomes "a/c" even if a/b were a link elsewhere. In
  // "a/../../b" the first ".." cancels a and the second has nothing left to cancel, so it stays:
  // "../b". After a leading "/" such a ".." is dropped instead. A path that cancels out entirely
  // becomes ".", but an empty one stays empty.
  const Case cases[] = {
      {"a/./b", "a/b"},
      {"a//b///c", "a/b/c"},
      {"a/b/../c", "a/c"},
      {"a\\b\\..\\c", "a/c"},
      {"/data\\job/./parts\\..\\Bike.MORProduct", "/data/job/Bike.MORProduct"},
      {"../a", "../a"},
      {"../../x/..", "../.."},
      {"a/../../b", "../b"},
      {"./a", "a"},
      {"a/..", "."},
      {".", "."},
      {"/../a", "/a"},
      {"/..", "/"},
      {"/", "/"},
      {"//a", "/a"},
      {"a/b/", "a/b"},
      {"...", "..."},
      {"a/..b/.c", "a/..b/.c"},
      {"/data/job/Bike.MORProduct", "/data/job/Bike.MORProduct"},
      {"a", "a"},
      {"a\\b", "a/b"},
      {"a/b\\", "a/b"},
      {"a/.", "a"},
      {"a/b/..", "a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.normal, tarnxml::NormalizePath(c.path)) << c.path;
    std::string inPlace = c.path;  // the same, made on the caller's own text
    tarnxml::MakeNormalPath(inPlace);
    EXPECT_EQ(c.normal, inPlace) << c.path;
  }
}

TEST(PathTest, SystemPathTurnsBackslashesIntoSlashes) {
  EXPECT_EQ("/data/job/sub/TARNXML.xml", tarnxml::ToSystemPath("/data/job\\sub\\TARNXML.xml"));
}

TEST(FileExtensionTest, IsTheTextAfterTheLastDotOfTheFileName) {
  struct Case {
    const char* path;
    const char* extension;
  };
  // Dots in folder names do not count, whichever separator follows them. A dot at the start of the
  // name does, so ".profile" has an extension, while "trailing." gives the same empty result as no
  // dot. Letter case is kept.
  const Case cases[] = {
      {"Bike.MORProduct", "MORProduct"},
      {"/data/job\\Frame.MORPart", "MORPart"},
      {"dir\\a.b.MORDrawing", "MORDrawing"},
      {"Sheet.XLSX", "XLSX"},
      {"Sheet.xlsx", "xlsx"},
      {"README", ""},
      {"a.b/c", ""},
      {"a.b\\c", ""},
      {"trailing.", ""},
      {".profile", "profile"},
      {"", ""},
  };
  for (const Case& c : cases) {
    MORUnicodeString extension("old");
    EXPECT_EQ(S_OK, MORWoldImportFileDocumentServices::GetFileExtension(c.path, extension));
    EXPECT_EQ(c.extension, extension.str()) << c.path;
  }
}

// The C library reads the time zone again from TZ.
void ReadTimeZone() {
#if defined(_WIN32)
  ::_tzset();
#else
  ::tzset();
#endif
}

// Sets TZ for the life of the object and restores it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    _had = old != nullptr;
    if (_had) _old = old;
    SetEnvVar("TZ", zone);
    ReadTimeZone();
  }
  ~ScopedTimeZone() {
    SetEnvVar("TZ", _had ? _old.c_str() : nullptr);
    ReadTimeZone();
  }

 private:
  bool _had = false;
  std::string _old;
};

TEST(TimeTest, FirstZoneIsUniversalTimeWhateverTheProcessZone) {
  const int64_t when = 1614838025;  // 2021-03-04 06:07:05 UTC
  // POSIX zone texts count hours west of Greenwich, so "XYZ-5" is five hours ahead of UTC and
  // "ABC+11" eleven behind. A local conversion under the latter would show 19:07:05 on the day
  // before.
  for (const char* zone : {"UTC0", "XYZ-5", "ABC+11"}) {
    ScopedTimeZone tz(zone);
    EXPECT_EQ("2021-03-04T06:07:05", MORTime(when).ConvertToString("%Y-%m-%dT%H:%M:%S", MORTzUTC).str()) << zone;
  }
  ScopedTimeZone tz("XYZ-5");
  // 06:07:05 plus five hours is 11:07:05, which shows that the zone set here really affects the
  // local conversion and the loop above was not passing by accident.
  EXPECT_EQ("2021-03-04T11:07:05", MORTime(when).ConvertToString("%Y-%m-%dT%H:%M:%S", MORTzLocal).str());
}

// The calendar across leap days, centuries and the years before 1970, with
// the weekday and the day of the year, the same on every system.
TEST(TimeTest, GivesTheCalendarDateOfAnyInstant) {
  const struct {
    int64_t when;
    const char* text;
  } kCases[] = {
      {951868799, "2000-02-29T23:59:59 Tue 060"},   {-2203934400, "1900-02-28T12:00:00 Wed 059"},
      {-2203891200, "1900-03-01T00:00:00 Thu 060"}, {-11670975000, "1600-02-29T06:30:00 Tue 060"},
      {-31536000, "1969-01-01T00:00:00 Wed 001"},   {4107542400, "2100-03-01T00:00:00 Mon 060"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.text, MORTime(c.when).ConvertToString("%Y-%m-%dT%H:%M:%S %a %j", MORTzUTC).str()) << c.when;
}

TEST(TimeTest, FormatsEdgesAndFailsToEmptyText) {
  const MORUnicodeString iso("%Y-%m-%dT%H:%M:%S");
  EXPECT_EQ("1970-01-01T00:00:00", MORTime(0).ConvertToString(iso, MORTzUTC).str());
  EXPECT_EQ("1969-12-31T23:59:59", MORTime(-1).ConvertToString(iso, MORTzUTC).str());
  // One second past the largest signed 32-bit value, 2147483647, so the time must be held in 64
  // bits throughout.
  EXPECT_EQ("2038-01-19T03:14:08", MORTime(2147483648LL).ConvertToString(iso, MORTzUTC).str());
  EXPECT_EQ("", MORTime(0).ConvertToString("", MORTzUTC).str());
  // A year beyond what the calendar routines can hold.
  EXPECT_EQ("", MORTime(INT64_MAX).ConvertToString(iso, MORTzUTC).str());
  // The value 7 matches neither zone used in these tests, and an unknown zone gives empty text
  // rather than falling back to one of them.
  EXPECT_EQ("", MORTime(0).ConvertToString(iso, static_cast<MORTz>(7)).str());

  // Output much longer than any first guess at its size.
  std::string longFormat, expected;
  // Each "%Y|" of three characters becomes five, so a format of 1500 characters yields 2500. Room
  // sized from the format's own length would be too small.
  for (int i = 0; i < 500; ++i) {
    longFormat += "%Y|";
    expected += "1970|";
  }
  EXPECT_EQ(expected, MORTime(0).ConvertToString(longFormat, MORTzUTC).str());
}

TEST(GetEnvTest, TellsUnsetFromEmpty) {
  const char* name = "TARNXML_TEST_GETENV_VARIABLE";
  MORUnicodeString value("junk");

  UnsetEnvVar(name);
  EXPECT_FALSE(MORGetEnv(name, &value));
  EXPECT_EQ("", value.str());

  SetEnvVar(name, "");
  value = "junk";
  EXPECT_TRUE(MORGetEnv(name, &value));
  EXPECT_EQ("", value.str());

  SetEnvVar(name, "2021-01-01T00:00:00");
  EXPECT_TRUE(MORGetEnv(name, &value));
  EXPECT_EQ("2021-01-01T00:00:00", value.str());
  EXPECT_TRUE(MORGetEnv(name, nullptr));
  UnsetEnvVar(name);

  EXPECT_FALSE(MORGetEnv(nullptr, &value));
}

TEST(GetEnvTest, AsksTheCurrentEnv) {
  class FixedEnv : public tarnxml::EnvWrapper {
   public:
    FixedEnv() : tarnxml::EnvWrapper(tarnxml::Env::Default()) {}
    bool GetEnv(const std::string& name, std::string& value) override {
      if (name != "tarnGen_Date") return false;
      value = "fixed";
      return true;
    }
  } env;
  SetEnvVar("TARNXML_TEST_SHADOWED", "real");
  tarnxml::ScopedEnv scope(&env);
  MORUnicodeString value;
  EXPECT_TRUE(MORGetEnv("tarnGen_Date", &value));
  EXPECT_EQ("fixed", value.str());
  EXPECT_FALSE(MORGetEnv("TARNXML_TEST_SHADOWED", &value));
  UnsetEnvVar("TARNXML_TEST_SHADOWED");
}

}  // namespace
