// What the Windows env does that the POSIX one has no part in: a file that
// another program holds open, paths longer than the old limit, both
// separators, names outside ASCII, and a build of a folder whose document
// another program holds. Built for Windows only; the second program is real
// (tests/programs/hold_file.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "support/ScratchFolder.h"
#include "support/process_start.h"
#include "support/run_program.h"
#include "support/wide_text.h"

namespace {

using tarnxml::Env;
using tarnxml::FileInfo;
using tarnxml::Status;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Another process that holds a file open with no sharing until the object
// goes (its standard input is closed then).
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&inRead, &_input, &inherit, 0)) return;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(_input, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring line = L"hold_file \"" + WideText(path) + L"\"";
    PROCESS_INFORMATION process = {};
    const bool started = StartProcess(WideText(TARNXML_HOLD_FILE), line, TRUE, 0, nullptr, nullptr, startup, process);
    CloseHandle(outWrite);
    CloseHandle(inRead);
    if (started) {
      _process = process.hProcess;
      CloseHandle(process.hThread);
      // It says "held" once the file is open.
      char said[16] = {};
      DWORD got = 0;
      _held = ReadFile(outRead, said, sizeof said - 1, &got, nullptr) && std::string(said, got).rfind("held", 0) == 0;
    }
    CloseHandle(outRead);
  }
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return _held; }
  // Lets go of the file and waits for the program to end.
  void Release() {
    if (_input) {
      CloseHandle(_input);
      _input = nullptr;
    }
    if (_process) {
      WaitForSingleObject(_process, INFINITE);
      CloseHandle(_process);
      _process = nullptr;
    }
    _held = false;
  }

 private:
  HANDLE _input = nullptr;
  HANDLE _process = nullptr;
  bool _held = false;
};

std::string Written(Env* env, const std::string& path, const std::string& bytes) {
  std::unique_ptr<tarnxml::WritableFile> file;
  Status status = env->NewWritableFile(path, file);
  if (!status.ok() || !file) return "cannot create: " + status.message;
  status = file->Append(bytes.data(), bytes.size());
  if (status.ok()) status = file->Sync();
  if (status.ok()) status = file->Close();
  return status.ok() ? std::string() : status.message;
}

std::vector<std::string> Names(Env* env, const std::string& folder) {
  std::vector<std::string> names;
  Status status = env->ListDirectory(folder, names);
  EXPECT_TRUE(status.ok()) << status.message;
  return names;
}

TEST(WindowsEnvTest, AFileAnotherProgramHoldsIsNotReplacedAndTheMessageSaysWhy) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  Env* env = Env::Default();
  const std::string target = dir / "TARNXML.xml";
  ASSERT_EQ("", Written(env, target, "earlier"));
  ASSERT_EQ("", Written(env, dir / "new.tmp", "new"));
  {
    HeldFile holder(target);
    ASSERT_TRUE(holder.held());
    Status status = env->RenameFile(dir / "new.tmp", target);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(Contains(status.message, target)) << status.message;
    EXPECT_TRUE(Contains(status.message, "another program holds it open")) << status.message;
    std::string contents;
    ASSERT_TRUE(env->ReadFile(dir / "new.tmp", contents).ok()) << "the new file is left to its writer";
    EXPECT_EQ("new", contents);
  }
  std::string contents;
  ASSERT_TRUE(env->ReadFile(target, contents).ok());
  EXPECT_EQ("earlier", contents) << "the held file is unchanged";
  ASSERT_TRUE(env->RenameFile(dir / "new.tmp", target).ok()) << "once let go of, it is replaced";
  ASSERT_TRUE(env->ReadFile(target, contents).ok());
  EXPECT_EQ("new", contents);
}

TEST(WindowsEnvTest, AHeldFileCanBeListedAndLookedAtButNotRemoved) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  Env* env = Env::Default();
  const std::string file = dir / "held.txt";
  ASSERT_EQ("", Written(env, file, "x"));
  HeldFile holder(file);
  ASSERT_TRUE(holder.held());
  FileInfo info;
  ASSERT_TRUE(env->Stat(file, info).ok());
  EXPECT_TRUE(info.exists && info.regular);
  EXPECT_EQ(std::vector<std::string>{"held.txt"}, Names(env, dir.path()));
  Status status = env->RemoveFile(file);
  EXPECT_FALSE(status.ok());
  EXPECT_TRUE(Contains(status.message, file) && Contains(status.message, "another program holds")) << status.message;
  holder.Release();
  EXPECT_TRUE(env->RemoveFile(file).ok());
}

TEST(WindowsEnvTest, BothSeparatorsLongPathsAndNamesOutsideAscii) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  Env* env = Env::Default();
  // A folder name in several scripts, and a path far over 260 characters.
  const std::string accented = "Fahrrad \xc3\xbc\xc3\xa9 \xe8\xbd\xa6 \xf0\x9f\x9a\xb2";
  std::string deep = dir / accented;
  for (int i = 0; i < 12; ++i) deep += "/a-rather-long-folder-name-" + std::to_string(i);
  std::error_code error;
  std::wstring extended = L"\\\\?\\" + WideText(deep);
  std::replace(extended.begin(), extended.end(), L'/', L'\\');
  std::filesystem::create_directories(std::filesystem::path(extended), error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_GT(deep.size(), 300u);

  const std::string file = deep + "/Bike.MORProduct";
  ASSERT_EQ("", Written(env, file, "<DesignDocument/>"));
  std::string backslashed = file;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  std::string contents;
  ASSERT_TRUE(env->ReadFile(backslashed, contents).ok()) << "the same file through backslashes";
  EXPECT_EQ("<DesignDocument/>", contents);
  FileInfo info;
  ASSERT_TRUE(env->Stat(backslashed, info).ok());
  EXPECT_TRUE(info.exists && info.regular);
  EXPECT_EQ(std::vector<std::string>{"Bike.MORProduct"}, Names(env, deep));
  EXPECT_EQ(std::vector<std::string>{accented}, Names(env, dir.path())) << "the name comes back as UTF-8";
  ASSERT_EQ("", Written(env, deep + "/next.tmp", "next"));
  ASSERT_TRUE(env->RenameFile(deep + "/next.tmp", backslashed).ok());
  ASSERT_TRUE(env->ReadFile(file, contents).ok());
  EXPECT_EQ("next", contents);
}

TEST(WindowsEnvTest, FileTimesAreTheSecondsOfTheInstant) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  Env* env = Env::Default();
  const std::string file = dir / "timed.txt";
  ASSERT_EQ("", Written(env, file, "t"));
  // 2021-06-01T12:34:56.7Z, set through the system: the env gives its
  // whole seconds since 1970, as the POSIX env's st_mtime does.
  const int64_t seconds = 1622550896;
  const uint64_t ticks = (static_cast<uint64_t>(seconds) * 10000000ULL) + 7000000ULL + 116444736000000000ULL;
  FILETIME when = {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  HANDLE handle = CreateFileW(WideText(file).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &when));
  CloseHandle(handle);
  FileInfo info;
  ASSERT_TRUE(env->Stat(file, info).ok());
  EXPECT_EQ(seconds, info.modificationTime);
  std::string contents;
  FileInfo read;
  ASSERT_TRUE(env->ReadFileAndInfo(file, contents, read).ok());
  EXPECT_EQ(seconds, read.modificationTime);
}

TEST(WindowsEnvTest, ADeviceNameIsTheDevice) {
  Env* env = Env::Default();
  FileInfo info;
  ASSERT_TRUE(env->Stat("NUL", info).ok());
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.regular) << "a device is no regular file";
  std::unique_ptr<tarnxml::SequentialFile> stream;
  ASSERT_TRUE(env->NewSequentialFile("NUL", tarnxml::SequentialFileOptions(), stream).ok());
  char buffer[8];
  size_t got = 1;
  ASSERT_TRUE(stream->Read(buffer, sizeof buffer, got).ok());
  EXPECT_EQ(0u, got) << "NUL is empty";
}

// A build while another program holds the folder's document: it fails with
// the clear message, leaves the earlier document as it was and no temporary
// file, and succeeds once the document is let go of.
TEST(WindowsEnvTest, ABuildWhileTheDocumentIsHeldFailsClearlyAndLeavesItUnchanged) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  dir.Write("Bike.MORProduct", "<DesignDocument name=\"Bike\"/>\n");
  const std::string document = dir / "TARNXML.xml";
  dir.Write("TARNXML.xml", "earlier");
  std::string folder = dir.path();
  for (char& c : folder)
    if (c == '/') c = '\\';
  {
    HeldFile holder(document);
    ASSERT_TRUE(holder.held());
    const ProgramRun run = RunProgram(TARNXML_PROGRAM, {"build", folder});
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_TRUE(Contains(run.err, "another program holds it open")) << run.err;
    EXPECT_TRUE(Contains(run.err, "TARNXML.xml")) << run.err;
  }
  EXPECT_EQ("earlier", ReadWholeFile(document));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().u8string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"Bike.MORProduct", "TARNXML.xml"}), left) << "no temporary file is left";

  const ProgramRun again = RunProgram(TARNXML_PROGRAM, {"build", folder});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_EQ(folder + "\\TARNXML.xml\n", again.out) << "shown with the separator it was given with";
  EXPECT_TRUE(Contains(ReadWholeFile(document), "<TARNXML")) << "written once let go of";
}

}  // namespace
