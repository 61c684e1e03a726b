// The env contract: one table of cases run against every env, the real one
// on a scratch folder and each double, so that the doubles answer as the
// system does and cannot drift from it.
//
// Every env gets the same tree:
//   file.txt      "hello\n"
//   folder/       inner.txt
//   empty/
//   link          -> file.txt
//   dangling      -> absent
//   locked.txt    unreadable
//   lockedfolder/ unreadable
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/system/file_names.h"
#include "support/ScratchFolder.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"

namespace {

using tarnxml::EntryKind;
using tarnxml::Env;
using tarnxml::FileInfo;
using tarnxml::Status;

// The tree of one env, and what that env is.
class World {
 public:
  // Worlds are held and deleted through unique_ptr<World>, so the destructor has to be virtual for
  // the scratch folder or memory env of the derived class to be released.
  virtual ~World() = default;
  virtual Env* env() = 0;
  // The folder holding the tree, a system path.
  virtual std::string root() const = 0;
  // Whether permissions refuse anything (not to the superuser).
  virtual bool permissionsBind() const { return true; }

  // Joins with one slash and checks nothing, so a name may go deeper or lead nowhere: in the
  // memory world "absent/below" gives "/contract/tree/absent/below".
  std::string operator/(const std::string& name) const { return root() + "/" + name; }
};

// Builds the tree on disk in a scratch folder of its own. The env it hands out is the default one,
// so what is fresh for a case is the folder and not the env.
class PosixWorld : public World {
 public:
  PosixWorld() {
    dir.Write("file.txt", "hello\n");
    ::mkdir((dir / "folder").c_str(), 0777);
    dir.Write("folder/inner.txt", "x");
    ::mkdir((dir / "empty").c_str(), 0777);
    ::symlink("file.txt", (dir / "link").c_str());
    ::symlink("absent", (dir / "dangling").c_str());
    // The contents go in while the file can still be opened, and the mode is taken away
    // afterwards. The locked folder needs no second step, since nothing is put into it.
    dir.Write("locked.txt", "secret");
    ::chmod((dir / "locked.txt").c_str(), 0000);
    ::mkdir((dir / "lockedfolder").c_str(), 0000);
  }
  Env* env() override { return Env::Default(); }
  std::string root() const override { return dir.path(); }
  // The system checks permission bits against the effective user, and user 0 passes them even with
  // mode 0000, so a case that expects a refusal could not hold there.
  bool permissionsBind() const override { return ::geteuid() != 0; }

 private:
  ScratchFolder dir;
};

class MemoryWorld : public World {
 public:
  explicit MemoryWorld(bool sealed, tarnxml::FileNaming naming = tarnxml::FileNaming::kPosix) {
    if (sealed) memory.Seal();
    if (naming != tarnxml::FileNaming::kPosix) memory.SetNaming(naming);
    memory.AddFolder(kRoot);
    memory.AddFile(*this / "file.txt", "hello\n");
    memory.AddFolder(*this / "folder", {"inner.txt"});
    memory.files[*this / "folder/inner.txt"] = "x";
    memory.AddFolder(*this / "empty");
    memory.AddLink(*this / "link", "file.txt");
    memory.AddLink(*this / "dangling", "absent");
    memory.AddFile(*this / "locked.txt", "secret");
    memory.MakeUnreadable(*this / "locked.txt");
    memory.AddFolder(*this / "lockedfolder");
    memory.MakeUnreadable(*this / "lockedfolder");
  }
  Env* env() override { return &memory; }
  std::string root() const override { return kRoot; }

 private:
  static constexpr const char* kRoot = "/contract/tree";
  tarnxml::MemoryEnv memory;
};

// A fault env with no fault planned, in front of another world's env.
class FaultWorld : public World {
 public:
  // Reads the env from the member _inner, because the parameter has been moved from by then. This
  // relies on _inner being initialized first, which follows from the order of the declarations
  // below and not from this list.
  explicit FaultWorld(std::unique_ptr<World> inner) : _inner(std::move(inner)), _faults(_inner->env()) {}
  Env* env() override { return &_faults; }
  std::string root() const override { return _inner->root(); }
  // Passed on to the inner world: the fault env adds no rights of its own, so over the real system
  // the superuser has to be excepted here too.
  bool permissionsBind() const override { return _inner->permissionsBind(); }

 private:
  // Must stay declared before _faults. Members are destroyed in reverse order, so the fault env
  // goes while the env it stands in front of is still alive.
  std::unique_ptr<World> _inner;
  tarnxml::FaultEnv _faults;
};

// One env under test. It holds a factory and not a world because cases rename, create and remove
// files, so each test needs a tree nobody has touched. The name becomes part of the test name and
// may hold only letters, digits and underscores.
struct Subject {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
};

const Subject kSubjects[] = {
    {"Posix", [] { return std::unique_ptr<World>(new PosixWorld()); }},
    {"Memory", [] { return std::unique_ptr<World>(new MemoryWorld(false)); }},
    {"SealedMemory", [] { return std::unique_ptr<World>(new MemoryWorld(true)); }},
    {"WindowsNamesMemory", [] { return std::unique_ptr<World>(new MemoryWorld(true, tarnxml::FileNaming::kWindows)); }},
    {"FaultOverPosix", [] { return std::unique_ptr<World>(new FaultWorld(std::unique_ptr<World>(new PosixWorld()))); }},
    {"FaultOverMemory",
     [] { return std::unique_ptr<World>(new FaultWorld(std::unique_ptr<World>(new MemoryWorld(false)))); }},
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A failure with `code` whose message names `path`.
void ExpectFailure(HRESULT code, const std::string& path, const Status& status, const char* what) {
  // Both checks are EXPECT, so a wrong code does not hide a wrong message. The path needs only to
  // occur somewhere in the message, which leaves the wording free to differ between envs.
  EXPECT_EQ(code, status.code) << what << ": " << status.message;
  EXPECT_TRUE(Contains(status.message, path)) << what << ": the message names the path: " << status.message;
}

// Expects the call itself to succeed, even for a path that is absent: absence is an answer in
// `exists` and not an error. The other calls report it as E_MOR_NOTFOUND.
FileInfo StatOf(Env* env, const std::string& path) {
  FileInfo info;
  info.exists = info.regular = info.directory = true;  // must all be set by the call
  Status status = env->Stat(path, info);
  EXPECT_TRUE(status.ok()) << path << ": " << status.message;
  return info;
}

// Lists a folder with both listing calls and holds them against each other, then returns name and
// kind as a map. The map drops the env's own order, so callers can compare with a fixed table
// although no order is promised across envs.
std::map<std::string, EntryKind> Listing(Env* env, const std::string& folder) {
  std::vector<std::string> names, plainNames;
  std::vector<EntryKind> kinds;
  Status status = env->ListDirectoryKinds(folder, names, kinds);
  EXPECT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(names.size(), kinds.size());
  EXPECT_TRUE(env->ListDirectory(folder, plainNames).ok());
  EXPECT_EQ(names, plainNames) << "both listings give the same names in the same order";
  std::map<std::string, EntryKind> listed;
  // Bounded by both sizes because the EXPECT on equal sizes above does not stop the function. A
  // repeated name would overwrite its entry, so two equal names would leave a map of one and fail
  // the next check.
  for (size_t i = 0; i < names.size() && i < kinds.size(); ++i) listed[names[i]] = kinds[i];
  EXPECT_EQ(names.size(), listed.size()) << "each name once";
  return listed;
}

// Creates `path` with `bytes` through append, sync and close, stopping at the first step that
// fails. Returns the empty string on success and otherwise the message, so that a caller's
// EXPECT_EQ("", ...) prints the reason when it fails.
std::string Written(Env* env, const std::string& path, const std::string& bytes) {
  std::unique_ptr<tarnxml::WritableFile> file;
  Status status = env->NewWritableFile(path, file);
  if (!status.ok() || !file) return "cannot create: " + status.message;
  status = file->Append(bytes.data(), bytes.size());
  if (status.ok()) status = file->Sync();
  if (status.ok()) status = file->Close();
  return status.ok() ? std::string() : status.message;
}

// Everything a stream of `path` hands over, in reads of at most `piece`
// bytes; the failure's message, when one fails, in `failure`.
std::string Streamed(Env* env, const std::string& path, size_t piece, Status& failure, uint64_t* size = nullptr) {
  // `piece` must be at least 1, since a read of zero bytes would be taken for the end of the
  // stream. On a failure midway, the bytes read before it are still returned.
  std::unique_ptr<tarnxml::SequentialFile> file;
  failure = env->NewSequentialFile(path, tarnxml::SequentialFileOptions(), file);
  if (!failure.ok()) {
    EXPECT_FALSE(file) << path << ": no file on a failed open";
    return std::string();
  }
  if (!file) {
    // A success without a file is turned into a failure here, so the caller's check of the status
    // reports it instead of the loop below using a null pointer.
    failure = Status::Error(E_FAIL, "no file on a successful open");
    return std::string();
  }
  if (size) *size = file->Size();
  std::string bytes, buffer(piece, '\0');
  for (;;) {
    // Starts at a value no read may give, so a read that forgets to set it is caught: by the check
    // for 0 if it failed, by the check against `piece` if it succeeded.
    size_t got = piece + 1;
    failure = file->Read(&buffer[0], piece, got);
    if (!failure.ok()) {
      EXPECT_EQ(0u, got) << path << ": nothing handed over by a failed read";
      return bytes;
    }
    EXPECT_LE(got, piece);
    // Only zero bytes mean the end. A read that gives fewer than `piece` bytes is allowed and the
    // loop goes on.
    if (got == 0) return bytes;
    bytes.append(buffer, 0, got);
  }
}

// A file of no env: it hands every byte on to the file it wraps, and counts
// them.
class ForwardingFile : public tarnxml::WritableFile {
 public:
  explicit ForwardingFile(tarnxml::WritableFile* file) : _file(file) {}
  Status Append(const char* data, size_t length) override {
    appended += length;
    return _file->Append(data, length);
  }
  Status Sync() override { return _file->Sync(); }
  Status Close() override { return _file->Close(); }
  size_t appended = 0;

 private:
  tarnxml::WritableFile* _file;
};

// One rule of the contract. The check may change the world as it likes, since the world is made
// for that one test. An ASSERT that fails inside it leaves only the check, and the test body still
// runs on to its cleanup. Set needsPermissions when the check expects a refusal by permissions.
struct Case {
  const char* name;
  bool needsPermissions;
  std::function<void(World&)> check;
};

const Case kCases[] = {
    {"AbsentPathExistsNotButOtherCallsFailAsNotFound", false,
     [](World& w) {
       Env* env = w.env();
       const std::string absent = w / "absent";
       const FileInfo info = StatOf(env, absent);
       EXPECT_FALSE(info.exists || info.regular || info.directory);
       // For a path below a regular file the system reports "not a directory" instead of "no such
       // file". Stat has to give the same answer for both: success, and nothing exists.
       EXPECT_FALSE(StatOf(env, w / "file.txt/below").exists) << "below a file";
       EXPECT_FALSE(StatOf(env, w / "absent/below").exists) << "below an absent folder";
       // Filled beforehand so that the checks below show the failed calls emptying their output;
       // with empty variables a call that left them alone would pass.
       std::string contents = "stale";
       std::vector<std::string> names = {"stale"};
       ExpectFailure(E_MOR_NOTFOUND, absent, env->FileAccess(absent), "access");
       ExpectFailure(E_MOR_NOTFOUND, absent, env->ReadFile(absent, contents), "read");
       EXPECT_EQ("", contents);
       ExpectFailure(E_MOR_NOTFOUND, absent, env->ListDirectory(absent, names), "list");
       EXPECT_TRUE(names.empty());
       ExpectFailure(E_MOR_NOTFOUND, absent, env->RemoveFile(absent), "remove");
       // The target's folder exists, so the missing source is the cause, and it is the source that
       // the message must name.
       ExpectFailure(E_MOR_NOTFOUND, absent, env->RenameFile(absent, w / "to"), "rename");
       ExpectFailure(E_MOR_NOTFOUND, absent, env->SyncDirectory(absent), "sync");
       std::unique_ptr<tarnxml::WritableFile> file;
       ExpectFailure(E_MOR_NOTFOUND, absent + "/new", env->NewWritableFile(absent + "/new", file), "create in absent");
       EXPECT_FALSE(file);
     }},
    {"FolderIsAFolderAndNoFile", false,
     [](World& w) {
       Env* env = w.env();
       const std::string folder = w / "folder";
       const FileInfo info = StatOf(env, folder);
       EXPECT_TRUE(info.exists && info.directory && !info.regular);
       EXPECT_TRUE(env->FileAccess(folder).ok());
       std::string contents;
       // A folder is there, so the failure must be the general one. E_MOR_NOTFOUND would tell
       // callers that the path is absent.
       ExpectFailure(E_FAIL, folder, env->ReadFile(folder, contents), "read a folder");
       ExpectFailure(E_FAIL, folder, env->RemoveFile(folder), "remove a folder");
       std::unique_ptr<tarnxml::WritableFile> file;
       ExpectFailure(E_FAIL, folder, env->NewWritableFile(folder, file), "create over a folder");
       EXPECT_FALSE(file);
       EXPECT_TRUE(env->SyncDirectory(folder).ok());
       EXPECT_TRUE(StatOf(env, folder).exists) << "the failed calls left it";
     }},
    {"FileIsAFileAndNoFolder", false,
     [](World& w) {
       Env* env = w.env();
       const std::string file = w / "file.txt";
       const FileInfo info = StatOf(env, file);
       EXPECT_TRUE(info.exists && info.regular && !info.directory);
       EXPECT_TRUE(env->FileAccess(file).ok());
       std::string contents;
       ASSERT_TRUE(env->ReadFile(file, contents).ok());
       EXPECT_EQ("hello\n", contents);
       std::vector<std::string> names;
       // Here a file does count as not found: no folder exists under that path, which is also what
       // the system's "not a directory" error amounts to for these two calls.
       ExpectFailure(E_MOR_NOTFOUND, file, env->ListDirectory(file, names), "list a file");
       ExpectFailure(E_MOR_NOTFOUND, file, env->SyncDirectory(file), "sync a file as a folder");
       std::unique_ptr<tarnxml::WritableFile> created;
       // Creating never truncates or replaces an existing file. Replacing is done by writing under
       // another name and renaming, as a later case checks.
       ExpectFailure(E_FAIL, file, env->NewWritableFile(file, created), "create over a file");
       ASSERT_TRUE(env->ReadFile(file, contents).ok());
       EXPECT_EQ("hello\n", contents) << "left as it was";
     }},
    {"LinkIsFollowedAndALinkToNothingLeadsNowhere", false,
     [](World& w) {
       Env* env = w.env();
       const FileInfo info = StatOf(env, w / "link");
       EXPECT_TRUE(info.exists && info.regular && !info.directory);
       std::string contents;
       ASSERT_TRUE(env->ReadFile(w / "link", contents).ok());
       EXPECT_EQ("hello\n", contents);
       EXPECT_TRUE(env->FileAccess(w / "link").ok());

       const std::string dangling = w / "dangling";
       EXPECT_FALSE(StatOf(env, dangling).exists);
       ExpectFailure(E_MOR_NOTFOUND, dangling, env->FileAccess(dangling), "access a link to nothing");
       ExpectFailure(E_MOR_NOTFOUND, dangling, env->ReadFile(dangling, contents), "read a link to nothing");
     }},
    {"ReadingWithTheInformationAnswersAsStatAndReadFileDo", false,
     [](World& w) {
       Env* env = w.env();
       // The list mixes paths that are absent, a folder, a file and links, and the call must
       // succeed for each of them. Only a file that exists and cannot be read makes it fail, which
       // the case on unreadable files covers.
       for (const std::string& path :
            {w / "absent", w / "file.txt/below", w / "folder", w / "file.txt", w / "link", w / "dangling"}) {
         const FileInfo stat = StatOf(env, path);
         FileInfo info;
         info.exists = info.regular = info.directory = true;  // must all be set by the call
         info.modificationTime = -1;
         // `read` stays empty unless Stat calls the path a regular file, so for the other paths
         // the final comparison demands that "stale" has been cleared.
         std::string contents = "stale", read;
         Status status = env->ReadFileAndInfo(path, contents, info);
         ASSERT_TRUE(status.ok()) << path << ": " << status.message;
         EXPECT_EQ(stat.exists, info.exists) << path;
         EXPECT_EQ(stat.regular, info.regular) << path;
         EXPECT_EQ(stat.directory, info.directory) << path;
         EXPECT_EQ(stat.modificationTime, info.modificationTime) << path;
         if (stat.regular) {
           ASSERT_TRUE(env->ReadFile(path, read).ok()) << path;
         }
         EXPECT_EQ(read, contents) << path << ": a regular file's contents, nothing else";
       }
     }},
    {"StreamHandsOverWhatReadFileReads", false,
     [](World& w) {
       Env* env = w.env();
       std::string big(300000, 'b');
       // The length is given because a string built from the plain literal would end at the
       // leading zero byte. The four bytes would show up a stream that stops at a zero or
       // translates line ends.
       big += std::string("\0\r\n\xff", 4);
       EXPECT_EQ("", Written(env, w / "big.tmp", big));
       for (const std::string& path : {w / "file.txt", w / "link", w / "big.tmp", w / "folder/inner.txt"}) {
         std::string whole;
         ASSERT_TRUE(env->ReadFile(path, whole).ok()) << path;
         // The big file has 300004 bytes. Reads of 7 do not divide it evenly and leave 5 bytes for
         // the last one, while a read of 1048576 asks for more than the whole file.
         for (size_t piece : {size_t(1), size_t(7), size_t(1) << 20}) {
           Status status;
           uint64_t size = 0;
           EXPECT_EQ(whole, Streamed(env, path, piece, status, &size)) << path << " in reads of " << piece;
           EXPECT_TRUE(status.ok()) << path << ": " << status.message;
           EXPECT_EQ(whole.size(), size) << path << ": a regular file's length";
         }
       }
       for (const std::string& absent : {w / "absent", w / "dangling", w / "file.txt/below"}) {
         Status status;
         EXPECT_EQ("", Streamed(env, absent, 64, status));
         ExpectFailure(E_MOR_NOTFOUND, absent, status, "open an absent file as a stream");
       }
       // A folder is no stream: refused when opened or at its first read.
       Status status;
       // On POSIX systems a folder can often be opened for reading and fails only when read.
       // Streamed returns no bytes and a failed status in both cases, so either moment is
       // accepted.
       EXPECT_EQ("", Streamed(env, w / "folder", 64, status));
       ExpectFailure(E_FAIL, w / "folder", status, "stream a folder");
     }},
    {"UnreadableIsRefusedButSeen", true,
     [](World& w) {
       Env* env = w.env();
       const std::string locked = w / "locked.txt";
       // Looking up a file's information needs access to the folders above it and not to the file
       // itself, so Stat must succeed where opening is refused.
       const FileInfo info = StatOf(env, locked);
       EXPECT_TRUE(info.exists && info.regular);
       std::string contents = "stale";
       ExpectFailure(E_MOR_ACCESSDENIED, locked, env->FileAccess(locked), "access");
       ExpectFailure(E_MOR_ACCESSDENIED, locked, env->ReadFile(locked, contents), "read");
       EXPECT_EQ("", contents);
       Status streamed;
       EXPECT_EQ("", Streamed(env, locked, 64, streamed));
       ExpectFailure(E_MOR_ACCESSDENIED, locked, streamed, "open as a stream");
       FileInfo read;
       contents = "stale";
       ExpectFailure(E_MOR_ACCESSDENIED, locked, env->ReadFileAndInfo(locked, contents, read), "read with information");
       EXPECT_FALSE(read.exists || read.regular || read.directory);
       EXPECT_EQ("", contents);
       const std::string folder = w / "lockedfolder";
       EXPECT_TRUE(StatOf(env, folder).directory);
       // Succeeds although listing the same folder is refused below: a folder has no contents to
       // hand over, so being unable to open it loses nothing. For the locked regular file above
       // the contents are missing, and the call must fail.
       ASSERT_TRUE(env->ReadFileAndInfo(folder, contents, read).ok()) << "a folder that cannot be opened";
       EXPECT_TRUE(read.exists && read.directory && !read.regular);
       std::vector<std::string> names;
       ExpectFailure(E_MOR_ACCESSDENIED, folder, env->ListDirectory(folder, names), "list");
       std::vector<EntryKind> kinds;
       ExpectFailure(E_MOR_ACCESSDENIED, folder, env->ListDirectoryKinds(folder, names, kinds), "list with kinds");
       EXPECT_TRUE(names.empty() && kinds.empty());
     }},
    {"ListingGivesEveryEntryWithWhatItTellsOfIt", false,
     [](World& w) {
       // A link is kUnknown whether or not it leads anywhere, since the directory entry tells only
       // that it is a link; finding out more takes a Stat. The table is complete, so "." and ".."
       // must not be listed either.
       const std::map<std::string, EntryKind> expected = {
           {"file.txt", EntryKind::kRegular},     {"folder", EntryKind::kNotAFile},
           {"empty", EntryKind::kNotAFile},       {"link", EntryKind::kUnknown},
           {"dangling", EntryKind::kUnknown},     {"locked.txt", EntryKind::kRegular},
           {"lockedfolder", EntryKind::kNotAFile}};
       EXPECT_EQ(expected, Listing(w.env(), w.root()));
       EXPECT_EQ((std::map<std::string, EntryKind>{{"inner.txt", EntryKind::kRegular}}),
                 Listing(w.env(), w / "folder"));
       EXPECT_TRUE(Listing(w.env(), w / "empty").empty());
     }},
    {"ProductListingIsTheSameSortedFiles", false,
     [](World& w) {
       // What the build sees of the folder: its files (and links to
       // files), sorted, whatever order the env lists them in.
       w.env()->RenameFile(w / "file.txt", w / "b.txt");
       // MORListDirectory is given no env, so the one under test is put in place for it. The
       // rename above must come first: with file.txt gone the link dangles, and a link to a file
       // would otherwise be listed.
       tarnxml::ScopedEnv scope(w.env());
       MORListValMORUnicodeString names;
       ASSERT_EQ(S_OK, MORListDirectory(w.root(), names));
       std::vector<std::string> listed;
       // This list counts from 1 to Size() inclusive.
       for (int i = 1; i <= names.Size(); ++i) listed.push_back(names[i].str());
       EXPECT_EQ((std::vector<std::string>{"b.txt", "locked.txt"}), listed) << "the link now leads nowhere";
       tarnxml::TakeMessages();
     }},
    {"WrittenFileReadsBackByteForByte", false,
     [](World& w) {
       Env* env = w.env();
       std::string bytes(100000, 'q');
       bytes += std::string("\0\r\n\xff", 4);
       EXPECT_EQ("", Written(env, w / "new.tmp", bytes));
       std::string contents;
       ASSERT_TRUE(env->ReadFile(w / "new.tmp", contents).ok());
       EXPECT_EQ(bytes, contents);
       const FileInfo info = StatOf(env, w / "new.tmp");
       EXPECT_TRUE(info.exists && info.regular);

       std::unique_ptr<tarnxml::WritableFile> file;
       ExpectFailure(E_FAIL, w / "new.tmp", env->NewWritableFile(w / "new.tmp", file), "create it again");
       EXPECT_FALSE(file);
       // Closed without any append, the file must still exist afterwards with no contents, which
       // the read at the end of the case confirms.
       ASSERT_TRUE(env->NewWritableFile(w / "closed.tmp", file).ok());
       ASSERT_TRUE(file->Close().ok());
       EXPECT_TRUE(file->Close().ok()) << "a second close is harmless";
       EXPECT_FALSE(file->Append("x", 1).ok()) << "no write after close";
       ASSERT_TRUE(env->ReadFile(w / "closed.tmp", contents).ok());
       EXPECT_EQ("", contents);
     }},
    {"RenameReplacesTheTargetInOneStep", false,
     [](World& w) {
       Env* env = w.env();
       EXPECT_EQ("", Written(env, w / "next.tmp", "next"));
       // The target already exists and must be replaced without being removed first. The link
       // stores a name and not the file, so it reads "next" from then on.
       ASSERT_TRUE(env->RenameFile(w / "next.tmp", w / "file.txt").ok());
       EXPECT_FALSE(StatOf(env, w / "next.tmp").exists);
       std::string contents;
       ASSERT_TRUE(env->ReadFile(w / "file.txt", contents).ok());
       EXPECT_EQ("next", contents);
       ASSERT_TRUE(env->ReadFile(w / "link", contents).ok());
       EXPECT_EQ("next", contents) << "the link leads to the new file";

       EXPECT_EQ("", Written(env, w / "other.tmp", "other"));
       ExpectFailure(E_FAIL, w / "other.tmp", env->RenameFile(w / "other.tmp", w / "empty"), "rename onto a folder");
       // The source exists here, so the not-found code stands for the target's missing folder, yet
       // the message must still name the source.
       ExpectFailure(E_MOR_NOTFOUND, w / "other.tmp", env->RenameFile(w / "other.tmp", w / "absent/x"),
                     "rename into an absent folder");
       EXPECT_TRUE(StatOf(env, w / "other.tmp").exists) << "a failed rename leaves the file";
     }},
    {"ThisMachineAndItsProcesses", false,
     [](World& w) {
       Env* env = w.env();
       EXPECT_FALSE(env->HostName().empty());
       EXPECT_EQ(env->HostName(), env->HostName());
       EXPECT_EQ(static_cast<int64_t>(::getpid()), env->ProcessId());
       EXPECT_EQ(tarnxml::ProcessState::kRunning, env->ProcessOnThisHost(env->ProcessId()));
       EXPECT_EQ(tarnxml::ProcessState::kRunning, env->ProcessOnThisHost(1)) << "another user's process";
       // A child that has ended and been waited for has no process left.
       const pid_t child = ::fork();
       ASSERT_GE(child, 0);
       if (child == 0) ::_exit(0);
       int status = 0;
       ASSERT_EQ(child, ::waitpid(child, &status, 0));
       EXPECT_EQ(tarnxml::ProcessState::kGone, env->ProcessOnThisHost(child));
       EXPECT_EQ(tarnxml::ProcessState::kUnknown, env->ProcessOnThisHost(0)) << "0 names no one process";
       EXPECT_EQ(tarnxml::ProcessState::kUnknown, env->ProcessOnThisHost(-1));
     }},
    {"ScratchFileLeavesNoTraceAndAppendsItsBytes", false,
     [](World& w) {
       Env* env = w.env();
       const std::map<std::string, EntryKind> before = Listing(env, w.root());
       std::string big;
       for (int i = 0; big.size() < 700000; ++i) big += std::to_string(i) + (i % 7 ? " " : "\n");
       std::unique_ptr<tarnxml::WritableFile> scratch, empty;
       ASSERT_TRUE(env->NewScratchFile(w.root(), scratch).ok());
       ASSERT_TRUE(scratch);
       ASSERT_TRUE(env->NewScratchFile(w.root(), empty).ok());
       ASSERT_TRUE(scratch->Append(big.data(), big.size()).ok());
       EXPECT_EQ(before, Listing(env, w.root())) << "a scratch file has no name in its folder";

       std::unique_ptr<tarnxml::WritableFile> file;
       ASSERT_TRUE(env->NewWritableFile(w / "joined.tmp", file).ok());
       ASSERT_TRUE(file->Append("head ", 5).ok());
       EXPECT_TRUE(env->AppendFile(*scratch, *file).ok());
       EXPECT_TRUE(env->AppendFile(*empty, *file).ok());
       ASSERT_TRUE(file->Append(" tail ", 6).ok());
       // Into a file the env did not make: appended by its Append.
       ForwardingFile forwarding(file.get());
       ASSERT_TRUE(scratch->Append("more", 4).ok());
       EXPECT_TRUE(env->AppendFile(*scratch, forwarding).ok());
       EXPECT_EQ(big.size() + 4, forwarding.appended) << "everything written to the scratch file, every time";
       ASSERT_TRUE(file->Close().ok());
       std::string contents;
       ASSERT_TRUE(env->ReadFile(w / "joined.tmp", contents).ok());
       EXPECT_EQ("head " + big + " tail " + big + "more", contents);

       // Only a scratch file is appended from.
       std::unique_ptr<tarnxml::WritableFile> other;
       ASSERT_TRUE(env->NewWritableFile(w / "other.tmp", other).ok());
       EXPECT_FALSE(env->AppendFile(forwarding, *other).ok());
       ExpectFailure(E_MOR_NOTFOUND, w / "absent", env->NewScratchFile(w / "absent", file),
                     "scratch in an absent folder");
       scratch.reset();
       empty.reset();
       std::map<std::string, EntryKind> after = Listing(env, w.root());
       after.erase("joined.tmp");
       after.erase("other.tmp");
       EXPECT_EQ(before, after);
     }},
    {"NamesCompareAsTheEnvSays", false,
     [](World& w) {
       Env* env = w.env();
       const bool withoutCase = env->Naming() == tarnxml::FileNaming::kWindows;
       // Another spelling of a file's name, and of a folder's on the way.
       EXPECT_EQ(withoutCase, StatOf(env, w / "FILE.txt").exists);
       EXPECT_EQ(withoutCase, StatOf(env, w / "Folder/Inner.TXT").regular);
       std::string contents;
       Status read = env->ReadFile(w / "File.Txt", contents);
       EXPECT_EQ(withoutCase, read.ok()) << read.message;
       EXPECT_EQ(withoutCase ? "hello\n" : "", contents);
       // A file moved to another spelling of an existing one replaces it
       // there, and the folder keeps one entry of that name (in whichever
       // spelling); here it is a second file.
       ASSERT_EQ("", Written(env, w / "new.txt", "new"));
       ASSERT_TRUE(env->RenameFile(w / "new.txt", w / "FILE.TXT").ok());
       size_t spellings = 0;
       for (const auto& entry : Listing(env, w.root())) spellings += tarnxml::FoldNameCase(entry.first) == "FILE.TXT";
       EXPECT_EQ(withoutCase ? 1u : 2u, spellings);
       ASSERT_TRUE(env->ReadFile(w / "file.txt", contents).ok());
       EXPECT_EQ(withoutCase ? "new" : "hello\n", contents);
       ASSERT_TRUE(env->ReadFile(w / "FILE.TXT", contents).ok());
       EXPECT_EQ("new", contents);
     }},
    {"WriteAccessAnswersWithoutMakingAnything", false,
     [](World& w) {
       Env* env = w.env();
       const std::map<std::string, EntryKind> before = Listing(env, w.root());
       for (const std::string& path : {w / "new.xml", w / "file.txt", w / "link", w / "dangling", w / "empty/new.xml"})
         EXPECT_TRUE(env->WriteAccess(path).ok()) << path << ": " << env->WriteAccess(path).message;
       ExpectFailure(E_FAIL, w / "folder", env->WriteAccess(w / "folder"), "a folder stands there");
       ExpectFailure(E_MOR_NOTFOUND, w / "absent", env->WriteAccess(w / "absent/new.xml"), "into an absent folder");
       EXPECT_EQ(before, Listing(env, w.root())) << "nothing was made or changed";
       EXPECT_TRUE(Listing(env, w / "empty").empty());
     }},
    {"WriteAccessRefusesAFolderThatCannotBeWritten", true,
     [](World& w) {
       Env* env = w.env();
       const std::string folder = w / "lockedfolder";
       ExpectFailure(E_MOR_ACCESSDENIED, folder, env->WriteAccess(folder + "/new.xml"), "a folder without rights");
       std::unique_ptr<tarnxml::WritableFile> file;
       EXPECT_FALSE(env->NewWritableFile(folder + "/new.xml", file).ok()) << "the write fails as the answer said";
     }},
    {"SyncAndRemove", false,
     [](World& w) {
       Env* env = w.env();
       EXPECT_TRUE(env->SyncDirectory(w.root()).ok());
       EXPECT_TRUE(env->SyncDirectory(w / "empty").ok());
       ASSERT_TRUE(env->RemoveFile(w / "file.txt").ok());
       EXPECT_FALSE(StatOf(env, w / "file.txt").exists);
       EXPECT_FALSE(StatOf(env, w / "link").exists) << "the link now leads nowhere";
       ExpectFailure(E_MOR_NOTFOUND, w / "file.txt", env->RemoveFile(w / "file.txt"), "remove again");
       // The target is already gone, so a removal that followed the link would find nothing and
       // fail.
       ASSERT_TRUE(env->RemoveFile(w / "link").ok()) << "removes the link itself";
       // Checked through the listing because Stat follows links: it would say "absent" for a
       // dangling link that was still there.
       EXPECT_EQ(0u, Listing(env, w.root()).count("link"));
     }},
};

// The parameter is a pair of indexes, first into kSubjects and then into kCases.
class EnvContractTest : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(EnvContractTest, Holds) {
  const Subject& subject = kSubjects[std::get<0>(GetParam())];
  const Case& c = kCases[std::get<1>(GetParam())];
  std::unique_ptr<World> world = subject.make();
  // The world has to be built before this question, since the answer depends on the env and on the
  // user running the test. GTEST_SKIP leaves the test body at once.
  if (c.needsPermissions && !world->permissionsBind()) GTEST_SKIP() << "permissions do not bind the superuser";
  // Messages are taken and dropped before and after the check, so that none raised by one test
  // remains for the next.
  tarnxml::TakeMessages();
  c.check(*world);
  tarnxml::TakeMessages();
}

// Range excludes its end, so the array lengths give the indexes 0 to 4 and 0 to 11, and new rows
// are picked up by themselves.
INSTANTIATE_TEST_SUITE_P(EveryEnv, EnvContractTest,
                         ::testing::Combine(::testing::Range<size_t>(0, sizeof kSubjects / sizeof kSubjects[0]),
                                            ::testing::Range<size_t>(0, sizeof kCases / sizeof kCases[0])),
                         [](const ::testing::TestParamInfo<EnvContractTest::ParamType>& info) {
                           // Gives names such as "FaultOverPosix_SyncAndRemove". They must be
                           // unique, so no two subjects and no two cases may share a name.
                           return std::string(kSubjects[std::get<0>(info.param)].name) + "_" +
                                  kCases[std::get<1>(info.param)].name;
                         });

}  // namespace
