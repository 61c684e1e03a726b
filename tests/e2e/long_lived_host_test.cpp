// The library in a long-lived host: thousands of builds in one process leave
// memory and open descriptors where they were, and a build killed at any
// point leaves the folder's document whole (the earlier one or the new one).
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
// The process's memory counters, declared on the types of <windows.h>.
#include <psapi.h>
#else
#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/environment.h"
#include "support/process_start.h"
#include "support/run_program.h"
#include "support/sanitizers.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace fs = std::filesystem;

namespace {

constexpr bool kMemoryIsMeasurable = !kAddressSanitizer;  // the sanitizer keeps freed memory in quarantine

#if defined(_WIN32)
long ResidentKiB() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.WorkingSetSize / 1024);
}

// The handles this process holds (Windows' open descriptors), counted in the
// system's table of handles: Wine's GetProcessHandleCount answers 0.
int OpenDescriptors() {
  struct HandleEntry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO
    ULONG process;
    BYTE type;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
  };
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  const ULONG kSystemHandleInformation = 16;
  const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<char> table(1 << 16);
  LONG status;
  while ((status = query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), nullptr)) ==
         kInfoLengthMismatch)
    table.resize(table.size() * 2);
  if (status != 0) return -1;
  ULONG entries = 0;
  std::memcpy(&entries, table.data(), sizeof entries);
  const auto* entry = reinterpret_cast<const HandleEntry*>(table.data() + sizeof(void*));
  int count = 0;
  for (ULONG i = 0; i < entries; ++i)
    if (entry[i].process == ::GetCurrentProcessId()) ++count;
  return count;
}
#else
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the listing's own descriptor
}
#endif

void WriteProduct(const ScratchFolder& folder, int parts, bool missing) {
  std::string product = "<DesignDocument name=\"Bike\">\n";
  for (int i = 1; i <= parts; ++i)
    product += "<Instance name=\"Spoke." + std::to_string(i) + "\" reference=\"Spoke.MORPart\"/>\n";
  if (missing) product += "<Instance name=\"Lamp.1\" reference=\"Lamp.MORPart\"/>\n";
  product += "</DesignDocument>\n";
  folder.Write("Bike.MORProduct", product);
  folder.Write("Spoke.MORPart", "<DesignDocument name=\"Spoke\"/>\n");
  folder.Write("notes.txt", "plain text");
}

// One build as a host runs it; counts it as a success, a success with
// messages, or a failure.
void BuildOnce(const std::string& folder, int outcomes[3]) {
  tarnGen_Param param;
  param.structureMode = 1;
  MORConverterTARNBuilder builder(MORUnicodeString(folder), param);
  if (FAILED(builder.Build()))
    ++outcomes[2];
  else
    ++outcomes[builder.Messages().empty() ? 0 : 1];
}

TEST(LongLivedHostTest, FourThousandBuildsKeepMemoryAndDescriptorsFlat) {
  // A build reads on threads of its own, and each new thread may get a new
  // heap of the allocator when the last build's threads have not quite
  // ended (on a loaded machine they often have not), which would count as
  // growth here; with the heaps capped at two, what grows is what is kept.
#if !defined(_WIN32)
  ::mallopt(M_ARENA_MAX, 2);  // glibc's heaps; the Windows C library keeps one
#endif
  ScratchFolder fine, warned, broken;
  ASSERT_TRUE(fine.ok() && warned.ok() && broken.ok());
  WriteProduct(fine, 20, false);
  WriteProduct(warned, 20, true);
  WriteProduct(broken, 20, false);
  broken.Write("Broken.MORPart", "<DesignDocument name=\"x\">\n<oops\n");
  const std::string folders[] = {fine.path(), warned.path(), broken.path()};

  int outcomes[3] = {0, 0, 0};  // succeeded, succeeded with a warning, failed
  int built = 0;
  const int kWarmUp = 200;
  const int kBuilds = 4000;
  for (int i = 0; i < kWarmUp; ++i) BuildOnce(folders[built++ % 3], outcomes);
  const long rssBefore = ResidentKiB();
  const int fdsBefore = OpenDescriptors();
  for (int i = 0; i < kBuilds; ++i) BuildOnce(folders[built++ % 3], outcomes);
  const long rssAfter = ResidentKiB();
  const int fdsAfter = OpenDescriptors();
  std::printf("[ host ] %d builds after %d of warm-up: resident %ld KiB -> %ld KiB (%+ld KiB), descriptors %d -> %d\n",
              kBuilds, kWarmUp, rssBefore, rssAfter, rssAfter - rssBefore, fdsBefore, fdsAfter);

  // 4,200 builds in turn over the three folders.
  EXPECT_EQ(1400, outcomes[0]);
  EXPECT_EQ(1400, outcomes[1]);
  EXPECT_EQ(1400, outcomes[2]);
  EXPECT_EQ(fdsBefore, fdsAfter);
  // What the builds' threads leave of the heap depends on how they happened
  // to interleave: up to about 300 KiB on a loaded machine (0 to 60 KiB on a
  // quiet one), the same after 2,000 builds as after 4,000. A message log kept
  // across these builds grows by about 920 KiB.
  const long kToleranceKiB = 512;
  if (kMemoryIsMeasurable) {
    EXPECT_LE(rssAfter - rssBefore, kToleranceKiB);
  }
}

// ---------------------------------------------------------------------------
// Builds killed with SIGKILL (on Windows: terminated, with status 137)

const char kKillBuild[] = TARNXML_KILL_BUILD;

// Whether the kill program's run ended by its kill.
bool Killed(const ProgramRun& run) {
#if defined(_WIN32)
  return run.status == 137;
#else
  return run.signal == SIGKILL;
#endif
}

// The folder holds exactly `earlier` or `complete` as its document.
void ExpectWhole(const ScratchFolder& folder, const std::string& earlier, const std::string& complete,
                 const std::string& where) {
  const std::string now = ReadWholeFile(folder / "TARNXML.xml");
  EXPECT_TRUE(now == earlier || now == complete)
      << where << ": the document is neither the earlier one nor the new one (" << now.size() << " bytes)";
}

class KilledBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    options.env = {{"tarnGen_CustomUuid", std::string("C-")},
                   {"tarnGen_Date", std::string("2024-01-01T00:00:00")},
                   {"tarnGen_NoSha256", std::string()},
                   {"TARNXML_KILL_AT_CALL", std::nullopt},
                   {"TARNXML_THREADS", std::nullopt}};
  }

  // The document a build of the folder writes now, with the earlier one put
  // back; the number of platform calls the build makes, counted with the
  // earlier document in place, as every build after it finds the folder.
  long Prepare(const std::string& earlierText) {
    earlier = earlierText;
    folder.Write("TARNXML.xml", earlier);
    const ProgramRun whole = RunProgram(kKillBuild, {folder.path()}, options);
    EXPECT_EQ(0, whole.status) << whole.failure << whole.err;
    complete = ReadWholeFile(folder / "TARNXML.xml");
    EXPECT_FALSE(complete.empty());
    folder.Write("TARNXML.xml", earlier);
    return std::atol(whole.out.c_str());
  }

  // The platform calls of one whole build of the folder with `threads`
  // reading threads; the earlier document is put back after it.
  long CountCalls(const std::string& threads) {
    ProgramOptions counted = options;
    counted.env["TARNXML_THREADS"] = threads;
    const ProgramRun whole = RunProgram(kKillBuild, {folder.path()}, counted);
    EXPECT_EQ(0, whole.status) << threads << " threads: " << whole.failure << whole.err;
    folder.Write("TARNXML.xml", earlier);
    return std::atol(whole.out.c_str());
  }

  // A build after the kill succeeds and writes the new document.
  void ExpectNextBuildSucceeds(const std::string& where) {
    ProgramOptions plain = options;
    const ProgramRun next = RunProgram(kKillBuild, {folder.path()}, plain);
    EXPECT_EQ(0, next.status) << where << ": " << next.err;
    EXPECT_EQ(complete, ReadWholeFile(folder / "TARNXML.xml")) << where;
  }

  ScratchFolder folder;
  ProgramOptions options;
  std::string earlier;
  std::string complete;
};

// Killed at each platform call in turn: before the first listing, between
// reads, while the nodes are built, between the writes of the temporary
// file, just before and just after the rename. The builds read on one thread
// and each starts from the folder the counted build found (the earlier
// document, no temporary left by the build killed before it), so that the
// N-th call is the same call in every run.
TEST_F(KilledBuildTest, KilledAtEveryPlatformCallLeavesAWholeDocument) {
  options.env["TARNXML_THREADS"] = "1";
  WriteProduct(folder, 3, true);
  const long calls = Prepare("<earlier document=\"yes\"/>\n");
  ASSERT_GT(calls, 20);
  int killed = 0;
  for (long at = 1; at <= calls; ++at) {
    const std::string where = "killed at call " + std::to_string(at) + " of " + std::to_string(calls);
    folder.Write("TARNXML.xml", earlier);
    ProgramOptions kill = options;
    kill.env["TARNXML_KILL_AT_CALL"] = std::to_string(at);
    const ProgramRun run = RunProgram(kKillBuild, {folder.path()}, kill);
    // A build that ran to its end printed the number of calls it made.
    ASSERT_TRUE(Killed(run)) << where << ": " << run.failure << " status " << run.status << ", " << run.out
                             << " calls: " << run.err;
    ++killed;
    ExpectWhole(folder, earlier, complete, where);
    // Only the document, the design files and hidden temporaries are there.
    std::vector<fs::path> temporaries;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      const bool temporary = name.rfind(".TARNXML.xml.tmp-", 0) == 0;
      EXPECT_TRUE(temporary || name == "TARNXML.xml" || name == "Bike.MORProduct" || name == "Spoke.MORPart" ||
                  name == "notes.txt")
          << where << ": " << name;
      if (temporary) temporaries.push_back(entry.path());
    }
    for (const fs::path& temporary : temporaries) fs::remove(temporary);
  }
  ExpectNextBuildSucceeds("after the last kill");
  std::printf("[ crash ] %d builds killed, one at each of the %ld platform calls\n", killed, calls);
}

// The number of platform calls is a property of the folder: a build that
// reads ahead on several threads asks the env about the same calls, all on
// the build's own thread (the program refuses a call asked elsewhere), as
// often as a build on one thread, every time.
TEST_F(KilledBuildTest, ABuildMakesAsManyPlatformCallsOnEveryNumberOfThreads) {
  WriteProduct(folder, 3, true);
  for (int i = 1; i <= 24; ++i)
    folder.Write("Wheel" + std::to_string(i) + ".MORPart", "<DesignDocument name=\"Wheel\"/>\n");
  earlier = "<earlier document=\"yes\"/>\n";
  folder.Write("TARNXML.xml", earlier);
  const long once = CountCalls("1");
  ASSERT_GT(once, 20);
  for (const char* threads : {"2", "4", "8"})
    for (int run = 0; run < 8; ++run) EXPECT_EQ(once, CountCalls(threads)) << threads << " threads, run " << run;
}

// Starts the kill program on `path` without a planned kill, with the
// reproducible output's variables, and kills it (SIGKILL; on Windows the
// system terminates it) after `micros` microseconds; whether it was still
// running then.
bool StartAndKillAfter(const std::string& path, long micros) {
#if defined(_WIN32)
  ScopedEnvVar uuids("tarnGen_CustomUuid", "C-"), date("tarnGen_Date", "2024-01-01T00:00:00"),
      sha("tarnGen_NoSha256", ""), plan("TARNXML_KILL_AT_CALL", nullptr);
  auto wide = [](const std::string& text) { return std::filesystem::u8path(text).make_preferred().wstring(); };
  const std::wstring line = L"kill_build \"" + wide(path) + L"\"";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = nothing;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child = {};
  const bool started = StartProcess(wide(kKillBuild), line, TRUE, 0, nullptr, nullptr, startup, child);
  ::CloseHandle(nothing);
  EXPECT_TRUE(started) << "cannot start " << kKillBuild;
  if (!started) return false;
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
  ::TerminateProcess(child.hProcess, 137);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return status == 137;
#else
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child < 0) return false;
  if (child == 0) {
    ::setenv("tarnGen_CustomUuid", "C-", 1);
    ::setenv("tarnGen_Date", "2024-01-01T00:00:00", 1);
    ::setenv("tarnGen_NoSha256", "", 1);
    ::unsetenv("TARNXML_KILL_AT_CALL");
    std::freopen("/dev/null", "w", stdout);
    ::execl(kKillBuild, kKillBuild, path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
  ::kill(child, SIGKILL);
  int status = 0;
  EXPECT_EQ(child, ::waitpid(child, &status, 0));
  return WIFSIGNALED(status);
#endif
}

// Killed after a random delay, mostly while a large document is written.
// The delays are drawn from the length of one measured build and shrink
// whenever a build ends before its kill, so the test gets its kills during
// the run on a machine of any speed; its verdict is the state of the folder
// after each kill, never a duration.
TEST_F(KilledBuildTest, KilledAtRandomMomentsLeavesAWholeDocument) {
  WriteProduct(folder, 5000, false);
  Prepare("<earlier document=\"yes\"/>\n");
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(0, RunProgram(kKillBuild, {folder.path()}, options).status);
  long span = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
  folder.Write("TARNXML.xml", earlier);

  std::mt19937 random(12);
  // Kills that must land before the build ends, and a bound on the tries
  // that only a build that can never be caught running would reach.
  const int kKillsWanted = 10;
  const int kMostTries = 400;
  int tries = 0;
  int killedBeforeEnd = 0;
  while (killedBeforeEnd < kKillsWanted && tries < kMostTries) {
    ++tries;
    const long micros = std::uniform_int_distribution<long>(0, std::max(0L, span))(random);
    const std::string where = "killed after " + std::to_string(micros) + " us";
    if (StartAndKillAfter(folder.path(), micros)) {
      ++killedBeforeEnd;
    } else {
      span = span * 2 / 3;  // this machine builds faster than measured: kill sooner
    }
    ExpectWhole(folder, earlier, complete, where);
    folder.Write("TARNXML.xml", earlier);
  }
  ExpectNextBuildSucceeds("after the random kills");
  std::printf("[ crash ] %d builds killed at random moments in %d tries\n", killedBeforeEnd, tries);
  EXPECT_EQ(kKillsWanted, killedBeforeEnd) << "no build could be caught running in " << tries << " tries";
}

}  // namespace
