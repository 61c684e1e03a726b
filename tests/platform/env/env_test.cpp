// The env seam: the real env's system calls and their error translation, env
// installation, fault injection, the message log and the trace.
#include "platform/env/env.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/system/MORSystem.h"
#include "support/ScratchFolder.h"
#include "support/file_times.h"
#include "testing/fault_env.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RealEnvTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test works in a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  tarnxml::Env* env = tarnxml::Env::Default();
  ScratchFolder dir;
};

TEST_F(RealEnvTest, WritesSyncsRenamesAndReadsBack) {
  const std::string temp = dir / "out.tmp";
  const std::string final = dir / "out.xml";
  std::unique_ptr<tarnxml::WritableFile> file;
  ASSERT_TRUE(env->NewWritableFile(temp, file).ok());
  ASSERT_TRUE(file);
  std::string big(300000, 'q');  // more than one write may take
  // The different first and last bytes show where a loss or a mix-up of chunks happened, which a
  // run of equal letters would hide.
  big[0] = '<';
  big.back() = '>';
  ASSERT_TRUE(file->Append(big.data(), big.size()).ok());
  // The length is given, so the leading zero is data: 5 bytes follow the 300000, which makes
  // 300005 in the file.
  ASSERT_TRUE(file->Append("\0tail", 5).ok());
  ASSERT_TRUE(file->Sync().ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_TRUE(file->Close().ok()) << "a second close is harmless";
  // The contents are synced and the file is closed before the rename, and the folder is synced
  // after it, so the final name never stands for half-written data and the rename itself is made
  // durable.
  ASSERT_TRUE(env->RenameFile(temp, final).ok());
  ASSERT_TRUE(env->SyncDirectory(dir.path()).ok());

  std::string contents;
  ASSERT_TRUE(env->ReadFile(final, contents).ok());
  // The expected tail is built with its length too; from a bare pointer the string would end at
  // the leading zero and come out empty.
  EXPECT_EQ(big + std::string("\0tail", 5), contents);
  EXPECT_EQ(E_MOR_NOTFOUND, env->FileAccess(temp).code);

  ASSERT_TRUE(env->RemoveFile(final).ok());
  EXPECT_EQ(E_MOR_NOTFOUND, env->FileAccess(final).code);
}

TEST_F(RealEnvTest, NewFileGetsTheModeOfANewFileUnderTheUmask) {
#if defined(_WIN32)
  GTEST_SKIP() << "mode bits and the umask are POSIX; a Windows file takes its folder's access list";
#else
  mode_t old = ::umask(027);
  std::unique_ptr<tarnxml::WritableFile> file;
  tarnxml::Status status = env->NewWritableFile(dir / "moded", file);
  ::umask(old);
  ASSERT_TRUE(status.ok());
  ASSERT_TRUE(file->Close().ok());
  struct stat st;
  ASSERT_EQ(0, ::stat((dir / "moded").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
#endif
}

TEST_F(RealEnvTest, StatTellsFilesFoldersAndLinksApart) {
  const std::string file = dir.Write("f.txt");
  ASSERT_TRUE(SetModificationSeconds(file, 1614838025));
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir / "d")));
  struct Case {
    std::string name;
    bool exists, regular, directory, fifo;
  };
  std::vector<Case> cases = {
      {"f.txt", true, true, false, false},
      {"d", true, false, true, false},
      {"absent", false, false, false, false},
      {"f.txt/below", false, false, false, false},
  };
#if !defined(_WIN32)
  // Links and FIFOs: a symbolic link needs a privilege on Windows, which has
  // no FIFOs.
  ASSERT_EQ(0, ::symlink("f.txt", (dir / "to-file").c_str()));
  ASSERT_EQ(0, ::symlink("d", (dir / "to-folder").c_str()));
  ASSERT_EQ(0, ::symlink("none", (dir / "dangling").c_str()));
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0666));
  ASSERT_EQ(0, ::symlink("fifo", (dir / "to-fifo").c_str()));
  cases.insert(cases.end(), {
                                {"to-file", true, true, false, false},
                                {"to-folder", true, false, true, false},
                                {"dangling", false, false, false, false},
                                {"fifo", true, false, false, true},
                                {"to-fifo", true, false, false, true},
                            });
#endif
  for (const Case& c : cases) {
    tarnxml::FileInfo info;
    info.exists = !c.exists;  // must be overwritten
    info.fifo = !c.fifo;
    ASSERT_TRUE(env->Stat(dir / c.name, info).ok()) << c.name;
    EXPECT_EQ(c.exists, info.exists) << c.name;
    EXPECT_EQ(c.regular, info.regular) << c.name;
    EXPECT_EQ(c.directory, info.directory) << c.name;
    EXPECT_EQ(c.fifo, info.fifo) << c.name;
  }
  tarnxml::FileInfo info;
  ASSERT_TRUE(env->Stat(dir / "f.txt", info).ok());
  EXPECT_EQ(1614838025, info.modificationTime);
#if !defined(_WIN32)
  ASSERT_TRUE(env->Stat(dir / "to-file", info).ok());
  EXPECT_EQ(1614838025, info.modificationTime) << "a link gives its target's time";
#endif
}

// A FIFO is opened without waiting: with no writer it is refused once the
// wait is over, and with one it is read as the writer writes, whether the
// writer came before the reader or after.
TEST_F(RealEnvTest, AFifoIsReadAsItsWriterWritesAndRefusedWithoutOne) {
#if defined(_WIN32)
  GTEST_SKIP() << "FIFOs are POSIX; Windows has named pipes in a space of their own";
#else
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  tarnxml::SequentialFileOptions brief;
  brief.writerWaitMilliseconds = 50;  // no writer ever comes
  std::unique_ptr<tarnxml::SequentialFile> file;
  tarnxml::Status status = env->NewSequentialFile(fifo, brief, file);
  EXPECT_EQ(E_FAIL, status.code);
  EXPECT_EQ(fifo + ": a FIFO and no one writes to it; nothing to read", status.message);
  EXPECT_FALSE(file);

  // More than a pipe holds, so that the reads wait for the writer.
  std::string sent(200000, 'p');
  sent.back() = '!';
  std::thread writer([&] {
    FILE* out = std::fopen(fifo.c_str(), "wb");  // waits for the reader
    if (!out) return;
    std::fwrite(sent.data(), 1, 7, out);
    std::fflush(out);
    std::fwrite(sent.data() + 7, 1, sent.size() - 7, out);
    std::fclose(out);
  });
  tarnxml::SequentialFileOptions patient;
  patient.writerWaitMilliseconds = 300000;  // only a hang reaches it
  status = env->NewSequentialFile(fifo, patient, file);
  std::string received;
  if (status.ok()) {
    EXPECT_EQ(0u, file->Size()) << "a stream's length is not known";
    char buffer[4096];
    size_t got = 0;
    while ((status = file->Read(buffer, sizeof buffer, got)).ok() && got > 0) received.append(buffer, got);
  }
  writer.join();
  ASSERT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(sent, received);
#endif
}

// The real env tells the kinds of a folder's entries from its listing (a
// link is left unknown, to be looked up), and a wrapper hands them on.
TEST_F(RealEnvTest, ListingTellsTheKindsOfEntriesThroughAnyWrapper) {
  dir.Write("f.txt");
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir / "d")));
  std::map<std::string, tarnxml::EntryKind> expected = {{"f.txt", tarnxml::EntryKind::kRegular},
                                                        {"d", tarnxml::EntryKind::kNotAFile}};
#if !defined(_WIN32)
  // A link and a FIFO (see above).
  ASSERT_EQ(0, ::symlink("f.txt", (dir / "to-file").c_str()));
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0666));
  expected["to-file"] = tarnxml::EntryKind::kUnknown;
  expected["fifo"] = tarnxml::EntryKind::kNotAFile;
#endif

  std::vector<std::string> names;
  std::vector<tarnxml::EntryKind> kinds;
  ASSERT_TRUE(env->ListDirectoryKinds(dir.path(), names, kinds).ok());
  ASSERT_EQ(names.size(), kinds.size());
  std::map<std::string, tarnxml::EntryKind> listed;
  for (size_t i = 0; i < names.size(); ++i) listed[names[i]] = kinds[i];
  EXPECT_EQ(expected, listed);

  // A wrapper forwards the kinds listing too, so the listing of the
  // production path still runs under a double that overrides other calls.
  class OtherCallsOnly : public tarnxml::EnvWrapper {
   public:
    OtherCallsOnly() : tarnxml::EnvWrapper(tarnxml::Env::Default()) {}
    tarnxml::Status Stat(const std::string&, tarnxml::FileInfo& info) override {
      info = tarnxml::FileInfo();
      return tarnxml::Status::Error(E_FAIL, "not asked");
    }
  } wrapped;
  names.clear();
  kinds.clear();
  ASSERT_TRUE(wrapped.ListDirectoryKinds(dir.path(), names, kinds).ok());
  ASSERT_EQ(names.size(), kinds.size());
  listed.clear();
  for (size_t i = 0; i < names.size(); ++i) listed[names[i]] = kinds[i];
  EXPECT_EQ(expected, listed);
}

// Every failing system call gives a code and a message naming what failed.
TEST_F(RealEnvTest, TranslatesSystemErrorsIntoCodesAndMessagesNamingThePath) {
  const std::string file = dir.Write("exists.txt");
  const std::string missing = dir / "missing";
  std::string contents;
  std::unique_ptr<tarnxml::WritableFile> writable;
  std::vector<std::string> names;

  // The reason is the system's own text; on Windows it is checked where the
  // env words it itself.
  struct Case {
    const char* what;
    tarnxml::Status status;
    HRESULT code;
    std::string path;
    const char* reason;
    const char* windowsReason;  // null: the system's text
  };
  const Case cases[] = {
      {"read missing", env->ReadFile(missing, contents), E_MOR_NOTFOUND, missing, "No such file", nullptr},
      {"read folder", env->ReadFile(dir.path(), contents), E_FAIL, dir.path(), "directory", "it is a folder"},
      {"read below file", env->ReadFile(file + "/x", contents), E_MOR_NOTFOUND, file + "/x", "Not a directory",
       nullptr},
      {"create existing", env->NewWritableFile(file, writable), E_FAIL, file, "exists", nullptr},
      {"create in missing folder", env->NewWritableFile(missing + "/new", writable), E_MOR_NOTFOUND, missing + "/new",
       "No such file", nullptr},
      {"list missing", env->ListDirectory(missing, names), E_MOR_NOTFOUND, missing, "No such file", nullptr},
      {"list file", env->ListDirectory(file, names), E_MOR_NOTFOUND, file, "Not a directory", nullptr},
      {"access missing", env->FileAccess(missing), E_MOR_NOTFOUND, missing, "No such file", nullptr},
      {"remove missing", env->RemoveFile(missing), E_MOR_NOTFOUND, missing, "No such file", nullptr},
      {"rename missing", env->RenameFile(missing, dir / "to"), E_MOR_NOTFOUND, missing, "No such file", nullptr},
      {"sync missing folder", env->SyncDirectory(missing), E_MOR_NOTFOUND, missing, "No such file", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, c.status.code) << c.what;
    EXPECT_TRUE(Contains(c.status.message, "\"" + c.path + "\"")) << c.what << ": " << c.status.message;
#if defined(_WIN32)
    const char* reason = c.windowsReason;
#else
    const char* reason = c.reason;
#endif
    if (reason) {
      EXPECT_TRUE(Contains(c.status.message, reason)) << c.what << ": " << c.status.message;
    }
    EXPECT_GT(c.status.message.size(), c.status.message.find("\": ") + 3) << c.what << ": a reason is given";
  }
  EXPECT_FALSE(writable);
  EXPECT_TRUE(contents.empty());

  tarnxml::Status rename = env->RenameFile(missing, dir / "target");
  EXPECT_TRUE(Contains(rename.message, dir / "target")) << "a rename names both paths: " << rename.message;
}

TEST_F(RealEnvTest, RefusedAccessIsAccessDenied) {
#if defined(_WIN32)
  GTEST_SKIP() << "refuses a file through its mode bits (POSIX); a Windows access list is not applied by Wine";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string file = dir.Write("secret.txt");
  ASSERT_EQ(0, ::chmod(file.c_str(), 0000));
  std::string contents;
  tarnxml::Status status = env->ReadFile(file, contents);
  EXPECT_EQ(E_MOR_ACCESSDENIED, status.code);
  EXPECT_TRUE(Contains(status.message, file));
#endif
}

TEST_F(RealEnvTest, RandomUuidsDifferAndCarryTheRandomVersion) {
  unsigned char a[16], b[16];
  ASSERT_TRUE(env->NewUuid(a).ok());
  ASSERT_TRUE(env->NewUuid(b).ok());
  EXPECT_NE(0, std::memcmp(a, b, 16));
  // The high half of byte 6 holds the version, 4 for a random UUID; the low half is random and
  // masked off.
  EXPECT_EQ(0x40, a[6] & 0xF0);
  // The top two bits of byte 8 are the variant and must be 10. For example 0x9A & 0xC0 = 0x80, so
  // the first digit of the fourth group is 8, 9, a or b.
  EXPECT_EQ(0x80, a[8] & 0xC0);
}

TEST(ScopedEnvTest, InstallsAndRestoresNestedEnvs) {
  tarnxml::Env* before = tarnxml::CurrentEnv();
  EXPECT_EQ(tarnxml::Env::Default(), before);
  // The wrappers are declared before the scopes that install them and so outlive them; the current
  // env is a plain pointer and must not be left pointing at a destroyed object.
  tarnxml::EnvWrapper outer(tarnxml::Env::Default()), inner(&outer);
  {
    tarnxml::ScopedEnv a(&outer);
    EXPECT_EQ(&outer, tarnxml::CurrentEnv());
    {
      tarnxml::ScopedEnv b(&inner);
      EXPECT_EQ(&inner, tarnxml::CurrentEnv());
    }
    // Leaving the inner scope brings back the env that was current when it began, which is outer
    // here and not the default env.
    EXPECT_EQ(&outer, tarnxml::CurrentEnv());
  }
  EXPECT_EQ(before, tarnxml::CurrentEnv());
}

// An env whose OnCall refuses one kind of call, with or without a message.
class RefusingEnv : public tarnxml::EnvWrapper {
 public:
  RefusingEnv(tarnxml::Call refused, std::string message)
      : tarnxml::EnvWrapper(tarnxml::Env::Default()), _refused(refused), _message(std::move(message)) {}
  // Decides by the kind alone and does not ask the wrapped env, so every kind but the refused one
  // succeeds.
  tarnxml::Status OnCall(tarnxml::Call call) override {
    if (call == _refused) return tarnxml::Status::Error(E_MOR_ACCESSDENIED, _message);
    return tarnxml::Status::OK();
  }

 private:
  tarnxml::Call _refused;
  std::string _message;
};

TEST(PlatformCallTest, RecordsTheRefusalsMessageAsAnError) {
  // The message log outlives a test, so whatever earlier tests left on this thread is dropped
  // first; otherwise the count of one below could not hold.
  tarnxml::TakeMessages();
  {
    RefusingEnv env(tarnxml::Call::kStat, "refused for the test");
    tarnxml::ScopedEnv scope(&env);
    // An allowed call must give S_OK and leave no message, which the count at the end also
    // confirms.
    EXPECT_EQ(S_OK, tarnxml::PlatformCall(tarnxml::Call::kReadFile));
    EXPECT_EQ(E_MOR_ACCESSDENIED, tarnxml::PlatformCall(tarnxml::Call::kStat));
  }
  {
    RefusingEnv env(tarnxml::Call::kStat, "");
    tarnxml::ScopedEnv scope(&env);
    EXPECT_EQ(E_MOR_ACCESSDENIED, tarnxml::PlatformCall(tarnxml::Call::kStat));
  }
  std::vector<tarnxml::Message> messages = tarnxml::TakeMessages();
  ASSERT_EQ(1u, messages.size()) << "a refusal without a message records nothing";
  EXPECT_EQ(tarnxml::Severity::Error, messages[0].severity);
  EXPECT_EQ("refused for the test", messages[0].text);
}

TEST(CallNameTest, EveryCallHasItsOwnName) {
  std::vector<std::string> seen;
  // The loop relies on the kinds being numbered from 0 without gaps and on kCount coming last. A
  // kind added without a name would show up as "Unknown".
  for (int i = 0; i < static_cast<int>(tarnxml::Call::kCount); ++i) {
    std::string name = tarnxml::CallName(static_cast<tarnxml::Call>(i));
    EXPECT_NE("Unknown", name) << i;
    for (const std::string& other : seen) EXPECT_NE(other, name);
    seen.push_back(name);
  }
  // Being distinct does not show that a name belongs to its kind; two swapped names would pass the
  // loop. One literal pins a pair down.
  EXPECT_STREQ("XmlCreateElement", tarnxml::CallName(tarnxml::Call::kXmlCreateElement));
}

// Runs four platform operations of different kinds; the results in order.
std::vector<HRESULT> RunFourOperations() {
  uint32_t words[8];
  MORListValMORUnicodeString names;
  std::vector<HRESULT> results;
  // The tests below count on this order: call 1 is kFileAccess, 2 is kDigest, 3 is kNewUuid and 4
  // is kDigest again. Adding, removing or moving an operation changes their expected numbers.
  results.push_back(_MORFileAccess("/", 0, 0));
  results.push_back(tarnxml::Sha256Digest("abc", 3, words));
  // The constructor cannot return a code, so a failed generation is seen only as a nil UUID. It is
  // reported as E_FAIL whatever code the env gave.
  results.push_back(MORUuid().IsNil() ? E_FAIL : S_OK);
  results.push_back(tarnxml::Sha256Digest("abc", 3, words));
  return results;
}

TEST(FaultEnvTest, CountsEveryCallWithoutAPlan) {
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  tarnxml::ScopedEnv scope(&faults);
  EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK}), RunFourOperations());
  EXPECT_FALSE(faults.fired());
  EXPECT_EQ(4, faults.calls());
  EXPECT_EQ(1, faults.calls(tarnxml::Call::kFileAccess));
  EXPECT_EQ(2, faults.calls(tarnxml::Call::kDigest));
  EXPECT_EQ(1, faults.calls(tarnxml::Call::kNewUuid));
  EXPECT_EQ(0, faults.calls(tarnxml::Call::kXmlWrite));
}

TEST(FaultEnvTest, FailsExactlyThePlannedCall) {
  tarnxml::TakeMessages();
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  tarnxml::ScopedEnv scope(&faults);

  struct Case {
    long k;
    tarnxml::Call hit;
    std::vector<HRESULT> results;
  };
  // In the case for call 3 the planned E_MOR_ACCESSDENIED is expected as E_FAIL, because the UUID
  // operation gives no code of its own. The digest and file access cases hand the planned code
  // through.
  const Case cases[] = {
      {1, tarnxml::Call::kFileAccess, {E_MOR_ACCESSDENIED, S_OK, S_OK, S_OK}},
      {3, tarnxml::Call::kNewUuid, {S_OK, S_OK, E_FAIL, S_OK}},
      {4, tarnxml::Call::kDigest, {S_OK, S_OK, S_OK, E_MOR_ACCESSDENIED}},
  };
  for (const Case& c : cases) {
    // Counting starts again with each case, so k is a position within one run of the four
    // operations and not within the whole test.
    faults.Reset();
    faults.FailAt(c.k, E_MOR_ACCESSDENIED);
    std::vector<HRESULT> results = RunFourOperations();
    EXPECT_EQ(c.results, results) << c.k;
    EXPECT_TRUE(faults.fired()) << c.k;
    EXPECT_EQ(c.hit, faults.firedCall()) << c.k;
    // A failed call is counted like any other and does not stop those after it, so the total stays
    // 4.
    EXPECT_EQ(4, faults.calls()) << c.k;
    std::vector<tarnxml::Message> messages = tarnxml::TakeMessages();
    ASSERT_EQ(1u, messages.size()) << c.k;
    EXPECT_EQ("injected fault at call " + std::to_string(c.k) + " (" + tarnxml::CallName(c.hit) + ")",
              messages[0].text);
  }

  // Beyond the last call the plan is never reached, and fired() says so.
  faults.Reset();
  faults.FailAt(5);
  EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK}), RunFourOperations());
  EXPECT_FALSE(faults.fired());

  // The second call of one kind, whatever lies between.
  faults.Reset();
  // The digests are calls 2 and 4 of the run, so the second of its kind is the last operation and
  // only results[3] changes.
  faults.FailCallAt(tarnxml::Call::kDigest, 2, E_OUTOFMEMORY);
  EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK, S_OK, E_OUTOFMEMORY}), RunFourOperations());
  EXPECT_TRUE(faults.fired());
  EXPECT_EQ(tarnxml::Call::kDigest, faults.firedCall());

  // A planned "failure" with a success code still fails.
  faults.Reset();
  faults.FailAt(2, S_OK);
  EXPECT_TRUE(FAILED(RunFourOperations()[1]));
  // The injected faults above also left messages in the log; they are taken away so that the next
  // test on this thread does not find them.
  tarnxml::TakeMessages();
}

// A stream of the planned file hands over exactly the bytes before the
// fault, then fails with the file named; a plan past its end is never
// reached, and says so.
TEST(FaultEnvTest, FailsAStreamAfterItsBytesOrAtItsNthRead) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.Write("ten.txt", "0123456789");
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  struct Case {
    bool byBytes;
    // With byBytes set this is the number of bytes handed over before the fault; otherwise it is
    // the number of the failing read, counted from 1.
    long n;
    std::string handed;  // before the failure, or all of it
    bool fails;
    long reads;  // of 4 bytes at the most
  };
  // Without a fault the 10 bytes arrive as 4, 4, 2 and then 0, which makes four reads. With a
  // fault after 5 bytes the reads give 4, then 1, cut short at the plan, and the third fails.
  // After 10 bytes it is the fourth read, otherwise the end of the file, that fails.
  const Case cases[] = {
      {true, 0, "", true, 1},
      {true, 5, "01234", true, 3},
      {true, 10, "0123456789", true, 4},
      {true, 11, "0123456789", false, 4},
      {false, 1, "", true, 1},
      {false, 3, "01234567", true, 3},
      {false, 4, "0123456789", true, 4},
      {false, 5, "0123456789", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.byBytes ? "after bytes " : "at read ") + std::to_string(c.n));
    faults.Reset();
    if (c.byBytes)
      faults.FailStreamAfter(path, static_cast<uint64_t>(c.n));
    else
      faults.FailStreamAt(path, c.n);
    std::unique_ptr<tarnxml::SequentialFile> file;
    ASSERT_TRUE(faults.NewSequentialFile(path, tarnxml::SequentialFileOptions(), file).ok());
    // A planned fault does not change the reported size, so a caller cannot tell from it that the
    // stream will break off.
    EXPECT_EQ(10u, file->Size());
    std::string handed;
    tarnxml::Status status;
    char buffer[4];
    size_t got = 0;
    while ((status = file->Read(buffer, sizeof buffer, got)).ok() && got > 0) handed.append(buffer, got);
    EXPECT_EQ(c.handed, handed);
    EXPECT_EQ(c.fails, !status.ok());
    EXPECT_EQ(c.fails, faults.streamFailed());
    // The count includes the read that fails or finds the end. A plan for read 4 therefore hits
    // the read that would have returned 0 bytes, and a plan for read 5 is never reached, since the
    // loop stops after four.
    EXPECT_EQ(c.reads, faults.streamReads());
    if (c.fails) {
      EXPECT_EQ("cannot read file \"" + path + "\": injected fault", status.message);
    }
  }

  // Another file's stream is left alone, and a read plan fails the open.
  const std::string other = dir.Write("other.txt", "abc");
  faults.Reset();
  faults.FailStreamAt(path, 1);
  std::unique_ptr<tarnxml::SequentialFile> file;
  ASSERT_TRUE(faults.NewSequentialFile(other, tarnxml::SequentialFileOptions(), file).ok());
  char buffer[8];
  size_t got = 0;
  ASSERT_TRUE(file->Read(buffer, sizeof buffer, got).ok());
  EXPECT_EQ("abc", std::string(buffer, got));
  // Only reads of the planned file are counted, so the successful read of the other file leaves
  // this at 0.
  EXPECT_EQ(0, faults.streamReads());
  faults.FailReadOf(other, E_OUTOFMEMORY);
  const tarnxml::Status opened = faults.NewSequentialFile(other, tarnxml::SequentialFileOptions(), file);
  EXPECT_EQ(E_OUTOFMEMORY, opened.code);
  // The pointer still held the stream opened above, so this shows that a failed open clears it and
  // does not leave the old stream in place.
  EXPECT_FALSE(file);
  EXPECT_TRUE(faults.readFailed());
}

TEST(FaultEnvTest, ForwardsToItsTargetFirst) {
  tarnxml::TakeMessages();
  RefusingEnv target(tarnxml::Call::kDigest, "target refused");
  tarnxml::FaultEnv faults(&target);
  tarnxml::ScopedEnv scope(&faults);
  faults.FailAt(1);
  // Call 1 is allowed by the target and then fails by the plan with E_FAIL. Calls 2 and 4 are
  // digests, which the target itself refuses with its own code, and call 3 passes both.
  EXPECT_EQ((std::vector<HRESULT>{E_FAIL, E_MOR_ACCESSDENIED, S_OK, E_MOR_ACCESSDENIED}), RunFourOperations());
  // Calls refused by the target are counted as well, yet firedCall() below still names the planned
  // one: a refusal by the target is not taken for an injected fault.
  EXPECT_EQ(4, faults.calls());
  EXPECT_EQ(tarnxml::Call::kFileAccess, faults.firedCall());
  tarnxml::TakeMessages();
}

TEST(MessagesTest, EachThreadKeepsItsOwnLog) {
  tarnxml::TakeMessages();
  tarnxml::ReportWarning(tarnxml::MessageKind::Other, "first");
  tarnxml::ReportError("second");
  std::vector<tarnxml::Message> other;
  // The worker reports and takes while two messages wait on the main thread. It must see only its
  // own one, and its take must not empty the other log. The join makes it safe to read other
  // afterwards.
  std::thread worker([&other] {
    tarnxml::ReportError("from the worker");
    other = tarnxml::TakeMessages();
  });
  worker.join();
  ASSERT_EQ(1u, other.size());
  EXPECT_EQ("from the worker", other[0].text);

  ASSERT_EQ(2u, tarnxml::PeekMessages().size()) << "peeking leaves the log as it is";
  std::vector<tarnxml::Message> mine = tarnxml::TakeMessages();
  ASSERT_EQ(2u, mine.size());
  EXPECT_EQ(tarnxml::Severity::Warning, mine[0].severity);
  EXPECT_EQ("first", mine[0].text);
  EXPECT_EQ(tarnxml::Severity::Error, mine[1].severity);
  EXPECT_EQ("second", mine[1].text);
  EXPECT_TRUE(tarnxml::TakeMessages().empty());
}

class TraceCapture : public tarnxml::EnvWrapper {
 public:
  TraceCapture() : tarnxml::EnvWrapper(tarnxml::Env::Default()) {}
  // Trace lines go through the current env, so keeping them here lets a test compare them without
  // reading any output stream.
  void WriteTrace(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

TEST(TraceTest, WritesEntryPassageAndExitLinesOnlyWhenOn) {
  // The switch outlives the test, so its state is remembered and put back before the lines are
  // compared.
  bool wasOn = tarnxml::TraceEnabled();
  TraceCapture capture;
  tarnxml::ScopedEnv scope(&capture);

  tarnxml::SetTraceEnabled(false);
  WOLD_ENTREE(10, "MORConverterTARNBuilder::Build");
  EXPECT_TRUE(capture.lines.empty());

  tarnxml::SetTraceEnabled(true);
  WOLD_ENTREE(10, "MORConverterTARNBuilder::Build");
  WOLD_PASSAGE(10, "write failed");
  // An exit line ends with the result as eight hexadecimal digits, so S_OK reads 0x00000000 and
  // E_FAIL 0x80004005. The number given first does not appear in any line.
  WOLD_SORTIE_HRESULT(10, "MORConverterTARNBuilder::Build", S_OK);
  WOLD_SORTIE_HRESULT(10, "MORConverterTARNBuilder::_GetFiles", E_FAIL);
  tarnxml::SetTraceEnabled(wasOn);

  EXPECT_EQ((std::vector<std::string>{
                "tarnxml-trace: > MORConverterTARNBuilder::Build",
                "tarnxml-trace: - write failed",
                "tarnxml-trace: < MORConverterTARNBuilder::Build 0x00000000",
                "tarnxml-trace: < MORConverterTARNBuilder::_GetFiles 0x80004005",
            }),
            capture.lines);
  MORTrace channel("MORConverterTARNBuilder", "builder trace", MORTraModeDefault, "stderr", 0);
  EXPECT_EQ("MORConverterTARNBuilder", channel.Name().str());
}

}  // namespace
