// Stopping the program from outside: SIGINT, SIGTERM and SIGHUP while a
// build, a batch, `report -o` or `bom --xlsx` writes. Each must end by the
// signal (the shell's status 128 + its number) with one line saying what was
// written, no temporary file left, and every earlier file as it was; a
// second stop ends the program at once.
//
// No verdict hangs on timing: the test waits for the program's temporary
// file to appear (inotify), halts the program (SIGSTOP) and sends the stop
// only when the file is still there, so that the stop is known to come
// mid-write; a run that ended before it could be caught, or before the
// program saw the stop, is run again.
//
// On Windows a stop is a console control event (Ctrl-C, Ctrl-Break, a closed
// console), which Wine cannot raise from a console: ConsoleStopTest delivers
// it as the system does, and the signal cases are skipped there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/build_report.h"
#include "platform/xml/temporary_name.h"
#include "support/ScratchFolder.h"
#include "support/process_start.h"
#include "support/run_program.h"
#include "support/wide_text.h"
#include "tarnxml/Names.h"
#include "testing/memory_env.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const char kEarlier[] = "<earlier document=\"yes\"/>\n";

// A product placing `instances` instances of one part (a large document
// from a small folder), and `missing` instances of parts that are not there
// (a warning each).
void WriteJob(const ScratchFolder& folder, int instances, int missing = 0) {
  std::string product = "<DesignDocument name=\"Bike\">\n";
  for (int i = 1; i <= instances; ++i)
    product += "<Instance name=\"Spoke." + std::to_string(i) + "\" reference=\"Spoke.MORPart\"/>\n";
  for (int i = 1; i <= missing; ++i)
    product +=
        "<Instance name=\"Lamp" + std::to_string(i) + ".1\" reference=\"Lamp" + std::to_string(i) + ".MORPart\"/>\n";
  product += "</DesignDocument>\n";
  folder.Write("Bike.MORProduct", product);
  folder.Write("Spoke.MORPart", "<DesignDocument name=\"Spoke\"/>\n");
}

#if !defined(_WIN32)
// A product placing `parts` parts of their own: a bill of materials and a
// page with a row for each.
void WriteJobOfParts(const ScratchFolder& folder, int parts) {
  std::string product = "<DesignDocument name=\"Bike\">\n";
  for (int i = 1; i <= parts; ++i) {
    const std::string name = "Part" + std::to_string(i);
    product += "<Instance name=\"" + name + ".1\" reference=\"" + name + ".MORPart\"/>\n";
    folder.Write(name + ".MORPart", "<DesignDocument name=\"" + name + "\"/>\n");
  }
  product += "</DesignDocument>\n";
  folder.Write("Bike.MORProduct", product);
}
#endif

// Every entry of a folder whose name begins with `prefix`.
std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
  }
  return found;
}

#if !defined(_WIN32)
std::string LastLine(const std::string& text) {
  const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}
#endif

#if !defined(_WIN32)
// The state of process `pid` as /proc tells it: 'T' halted, 'Z' ended;
// '?' when it is gone.
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

struct StopRun {
  bool caught = false;  // the stop came while the watched file was there
  bool exited = false;
  int status = -1;  // the exit status, when it exited
  int signal = 0;   // the signal that ended it, when one did
  std::string out;
  std::string err;
};

// How the program is started and when it is signalled.
struct StopPlan {
  std::vector<std::string> args;
  // Where the program's temporary file appears, and how its name begins.
  std::string folder;
  std::string prefix;
  int signal = SIGTERM;
  // Run through "sh -c" that prints the shell's status of the program as
  // "status N" on standard error; the program's process id is then read
  // from the temporary file's name.
  bool throughShell = false;
  // Shell commands run before the program (with throughShell).
  std::string shellFirst;
  // The program is to honour the stop: a run that ended as if none had
  // come, or that had put its file in place before its watcher saw the stop
  // (its line says the file was written; `late` tells it of a batch), is run
  // again.
  bool honoured = true;
  std::function<bool(const StopRun&)> late;
};

// The plan that watches `folder` for a file whose name begins with `prefix`
// while the program runs with `args`, and then sends SIGTERM.
StopPlan Watching(const std::vector<std::string>& args, const std::string& folder, const std::string& prefix) {
  StopPlan plan;
  plan.args = args;
  plan.folder = folder;
  plan.prefix = prefix;
  return plan;
}

// Runs the plan once: the program starts, and as soon as a file named as
// the plan says appears, the program is halted; if the file is still there
// the stop is sent, and the program goes on to its end.
StopRun RunOnce(const StopPlan& plan, const ScratchFolder& scratch) {
  StopRun run;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, plan.folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);

  std::vector<std::string> texts;
  if (plan.throughShell) texts = {"/bin/sh", "-c", plan.shellFirst + "\"$0\" \"$@\"; echo \"status $?\" >&2"};
  texts.push_back(TARNXML_PROGRAM);
  texts.insert(texts.end(), plan.args.begin(), plan.args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  const std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(0, spawned);

  int wstatus = 0;
  bool ended = false;
  while (!run.caught && !ended) {
    pollfd ready = {watch, POLLIN, 0};
    ::poll(&ready, 1, 50);
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got && !run.caught;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const std::string name = event->len > 0 ? event->name : "";
      if (name.compare(0, plan.prefix.size(), plan.prefix) != 0) continue;
      pid_t target = child;
      if (plan.throughShell) {
        tarnxml::TemporaryWriter writer;
        if (!tarnxml::ParseTemporaryName("TARNXML.xml", name, writer)) continue;
        target = static_cast<pid_t>(writer.pid);
      }
      if (::kill(target, SIGSTOP) != 0) continue;
      for (char state = StateOf(target); state != 'T' && state != 'Z' && state != '?'; state = StateOf(target))
        std::this_thread::yield();
      struct stat info;
      if (::lstat((plan.folder + "/" + name).c_str(), &info) == 0) {
        run.caught = true;
        ::kill(target, plan.signal);
      }
      ::kill(target, SIGCONT);
    }
    ended = ::waitpid(child, &wstatus, WNOHANG) == child;
  }
  ::close(watch);
  if (!ended) ::waitpid(child, &wstatus, 0);
  run.exited = WIFEXITED(wstatus);
  if (run.exited) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  return run;
}

// Runs the plan until a run is caught mid-write and, when the plan says so,
// the program honoured the stop (`reset` puts the files back before each
// run); that run.
StopRun RunCaught(const StopPlan& plan, const ScratchFolder& scratch, const std::function<void()>& reset) {
  const int kTries = 20;
  for (int i = 0; i < kTries; ++i) {
    reset();
    StopRun run = RunOnce(plan, scratch);
    const bool finished = plan.throughShell ? LastLine(run.err) == "status 0" : run.exited && run.status == 0;
    const bool written = run.err.find(" was written before the stop") != std::string::npos ||
                         (run.err.size() > 13 && run.err.compare(run.err.size() - 13, 13, " was written\n") == 0);
    const bool late = finished || (plan.late ? plan.late(run) : written);
    if (run.caught && !(plan.honoured && late)) return run;
  }
  ADD_FAILURE() << "the program was never caught while its temporary file was there, in " << kTries << " runs";
  return StopRun();
}
#endif

class ProgramStopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(job.ok() && out.ok() && scratch.ok()); }

  ScratchFolder job;
  ScratchFolder out;
  ScratchFolder scratch;
};

TEST_F(ProgramStopTest, SigtermDuringABuildLeavesTheFolderAsItWasAndSaysSo) {
#if defined(_WIN32)
  GTEST_SKIP() << "sends POSIX signals to the program; on Windows a stop is a console control event (ConsoleStopTest)";
#else
  WriteJob(job, 60000);
  const StopRun run = RunCaught(Watching({"build", "--structure", job.path()}, job.path(), ".TARNXML.xml.tmp-"),
                                scratch, [&] { job.Write("TARNXML.xml", kEarlier); });
  ASSERT_TRUE(run.caught);
  EXPECT_FALSE(run.exited) << "status " << run.status << ": " << run.err;
  EXPECT_EQ(SIGTERM, run.signal) << "the program ends by the signal: the shell's status is 143";
  EXPECT_EQ("", run.out) << "no document path: none was written";
  EXPECT_EQ("tarnxml: stopped; nothing was written; the earlier " + job.path() + "/TARNXML.xml is unchanged\n",
            run.err);
  EXPECT_EQ(kEarlier, ReadWholeFile(job / "TARNXML.xml"));
  EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(job.path(), "."));

  // Without an earlier document the line says there was none.
  fs::remove(job / "TARNXML.xml");
  const StopRun first = RunCaught(Watching({"build", "--structure", job.path()}, job.path(), ".TARNXML.xml.tmp-"),
                                  scratch, [&] { fs::remove(job / "TARNXML.xml"); });
  EXPECT_EQ("tarnxml: stopped; nothing was written; there was no earlier " + job.path() + "/TARNXML.xml\n", first.err);
  EXPECT_FALSE(fs::exists(job / "TARNXML.xml"));
  EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(job.path(), "."));
#endif
}

// The shell's status for each stop signal, through a shell as a script runs
// the program.
TEST_F(ProgramStopTest, EachStopSignalEndsWithItsShellStatus) {
#if defined(_WIN32)
  GTEST_SKIP() << "sends POSIX signals to the program; on Windows a stop is a console control event (ConsoleStopTest)";
#else
  WriteJob(job, 60000);
  const struct {
    int signal;
    const char* status;
  } kSignals[] = {{SIGINT, "status 130"}, {SIGTERM, "status 143"}, {SIGHUP, "status 129"}};
  for (const auto& row : kSignals) {
    StopPlan plan = Watching({"build", "--structure", job.path()}, job.path(), ".TARNXML.xml.tmp-");
    plan.signal = row.signal;
    plan.throughShell = true;
    const StopRun run = RunCaught(plan, scratch, [&] { job.Write("TARNXML.xml", kEarlier); });
    // The program's line first; the shell may say how its command ended
    // ("Terminated") before its status.
    EXPECT_EQ(0u, run.err.find("tarnxml: stopped; nothing was written; the earlier " + job.path() +
                               "/TARNXML.xml is unchanged\n"))
        << run.err;
    EXPECT_EQ(row.status, LastLine(run.err)) << strsignal(row.signal);
    EXPECT_EQ(kEarlier, ReadWholeFile(job / "TARNXML.xml"));
    EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(job.path(), "."));
  }
#endif
}

// A stop the program was started to ignore (nohup, a background job of a
// script) stays ignored: the build goes on to its end.
TEST_F(ProgramStopTest, AStopSignalIgnoredAtTheStartStaysIgnored) {
#if defined(_WIN32)
  GTEST_SKIP() << "sends POSIX signals to the program; on Windows a stop is a console control event (ConsoleStopTest)";
#else
  WriteJob(job, 60000);
  StopPlan plan = Watching({"build", "--structure", "--quiet", job.path()}, job.path(), ".TARNXML.xml.tmp-");
  plan.throughShell = true;
  plan.shellFirst = "trap '' TERM; ";
  plan.honoured = false;
  const StopRun run = RunCaught(plan, scratch, [&] { job.Write("TARNXML.xml", kEarlier); });
  EXPECT_EQ("status 0\n", run.err);
  EXPECT_EQ(job.path() + "/TARNXML.xml\n", run.out);
  EXPECT_NE(kEarlier, ReadWholeFile(job / "TARNXML.xml"));
#endif
}

// A batch built one folder after the other, stopped while the second
// writes: the first document stands and is named, the second and third
// folders are as they were.
TEST_F(ProgramStopTest, AStoppedBatchSaysWhichDocumentsItWrote) {
#if defined(_WIN32)
  GTEST_SKIP() << "sends POSIX signals to the program; on Windows a stop is a console control event (ConsoleStopTest)";
#else
  ScratchFolder small, big, last;
  ASSERT_TRUE(small.ok() && big.ok() && last.ok());
  WriteJob(small, 2);
  WriteJob(big, 60000);
  WriteJob(last, 2);
  StopPlan plan = Watching({"build", "--structure", "-j", "1", small.path(), big.path(), last.path()}, big.path(),
                           ".TARNXML.xml.tmp-");
  plan.late = [&](const StopRun& run) { return run.out.find(big.path()) != std::string::npos; };
  const StopRun run = RunCaught(plan, scratch, [&] {
    for (const ScratchFolder* folder : {&small, &big, &last}) folder->Write("TARNXML.xml", kEarlier);
  });
  EXPECT_EQ(SIGTERM, run.signal) << run.err;
  EXPECT_EQ(small.path() + "/TARNXML.xml\n", run.out);
  EXPECT_NE(kEarlier, ReadWholeFile(small / "TARNXML.xml"));
  EXPECT_EQ(kEarlier, ReadWholeFile(big / "TARNXML.xml"));
  EXPECT_EQ(kEarlier, ReadWholeFile(last / "TARNXML.xml"));
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ("tarnxml: stopped; 1 of 3 documents was written (" + small.path() +
                "/TARNXML.xml); nothing was written in the other 2 folders",
            LastLine(run.err))
      << run.err;
  for (const ScratchFolder* folder : {&small, &big, &last})
    EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(folder->path(), ".")) << folder->path();
#endif
}

// The views' output files: stopped while the file is written under its
// temporary name, the target keeps its earlier bytes and nothing else stays.
TEST_F(ProgramStopTest, SigtermWhileAViewWritesItsFileLeavesTheEarlierFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "sends POSIX signals to the program; on Windows a stop is a console control event (ConsoleStopTest)";
#else
  WriteJobOfParts(job, 3000);
  ASSERT_EQ(0, RunProgram(TARNXML_PROGRAM, {"build", "--structure", "--quiet", job.path()}).status);
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* file;
  } kViews[] = {
      {"report -o", {"report", job / "TARNXML.xml", "-o", out / "page.html"}, "page.html"},
      {"bom --xlsx", {"bom", job / "TARNXML.xml", "--xlsx", out / "bom.xlsx"}, "bom.xlsx"},
  };
  for (const auto& view : kViews) {
    const std::string target = out / view.file;
    const StopRun run = RunCaught(Watching(view.args, out.path(), std::string(".") + view.file), scratch,
                                  [&] { out.Write(view.file, "earlier"); });
    EXPECT_EQ(SIGTERM, run.signal) << view.what << ": " << run.err;
    EXPECT_EQ("", run.out) << view.what;
    EXPECT_EQ("tarnxml: stopped; nothing was written; the earlier " + target + " is unchanged\n", run.err) << view.what;
    EXPECT_TRUE(ReadWholeFile(target) == "earlier") << view.what;
    EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(out.path(), ".")) << view.what;
  }
#endif
}

// A second stop while the first is honoured ends the program at once. The
// program cannot end by itself here: its report goes to a pipe that nobody
// reads, so the first stop is honoured for as long as the test wants.
TEST_F(ProgramStopTest, ASecondStopEndsTheProgramAtOnce) {
#if defined(_WIN32)
  GTEST_SKIP() << "sends POSIX signals to the program; on Windows a stop is a console control event (ConsoleStopTest)";
#else
  WriteJob(job, 10, 3000);
  int pipe[2];
  ASSERT_EQ(0, ::pipe2(pipe, O_CLOEXEC));
  const std::string errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = TARNXML_PROGRAM;
  std::vector<std::string> texts = {program, "build", "--structure", "--json", job.path()};
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(0, posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ));
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  // The report has begun (the program watches for stops long before): the
  // pipe holds its first bytes, and the rest waits for a reader.
  int pending = 0;
  while (pending == 0 && ::ioctl(pipe[0], FIONREAD, &pending) == 0) std::this_thread::yield();
  ASSERT_GT(pending, 0);
  ::kill(child, SIGINT);
  ::kill(child, SIGTERM);
  int wstatus = 0;
  ASSERT_EQ(child, ::waitpid(child, &wstatus, 0));
  ::close(pipe[0]);
  ASSERT_TRUE(WIFSIGNALED(wstatus));
  EXPECT_EQ(SIGINT, WTERMSIG(wstatus)) << "the first stop's status (130)";
  EXPECT_THAT(ReadWholeFile(errPath), HasSubstr("tarnxml: stopped at once"));
  EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(job.path(), "."));
#endif
}

// The stop line for the outcomes a stop can leave.
TEST(StopLineTest, SaysWhatWasWrittenBeforeTheStop) {
  auto folder = [](const std::string& name, bool ok, bool earlier = true, bool known = true) {
    FolderOutcome outcome;
    outcome.folder = name;
    outcome.document = tarnxml::DocumentPathOf(name);
    outcome.ok = ok;
    outcome.earlierDocument = earlier;
    outcome.earlierKnown = known;
    outcome.stopped = !ok;
    return outcome;
  };
  std::vector<FolderOutcome> many;
  for (int i = 1; i <= 12; ++i) many.push_back(folder("f" + std::to_string(i), true));
  many.push_back(folder("g", false));
  const struct {
    const char* what;
    std::vector<FolderOutcome> outcomes;
    bool check;
    std::string line;
  } kCases[] = {
      {"stopped",
       {folder("job", false)},
       false,
       "tarnxml: stopped; nothing was written; the earlier job/TARNXML.xml is unchanged"},
      {"no earlier",
       {folder("job", false, false)},
       false,
       "tarnxml: stopped; nothing was written; there was no earlier job/TARNXML.xml"},
      {"unknown earlier",
       {folder("job", false, false, false)},
       false,
       "tarnxml: stopped; nothing was written; whatever stood at job/TARNXML.xml is unchanged"},
      {"written first", {folder("job", true)}, false, "tarnxml: stopped; job/TARNXML.xml was written before the stop"},
      {"a check", {folder("job", true)}, true, "tarnxml: stopped; nothing was written"},
      {"a batch, none",
       {folder("a", false), folder("b", false)},
       false,
       "tarnxml: stopped; nothing was written in any of the 2 folders"},
      {"a batch, all",
       {folder("a", true), folder("b", true)},
       false,
       "tarnxml: stopped; 2 of 2 documents were written (a/TARNXML.xml, b/TARNXML.xml)"},
      {"a checked batch",
       {folder("a", true), folder("b", false)},
       true,
       "tarnxml: stopped; nothing was written in any of the 2 folders"},
      {"a long batch", many, false,
       "tarnxml: stopped; 12 of 13 documents were written (f1/TARNXML.xml, f2/TARNXML.xml, f3/TARNXML.xml, "
       "f4/TARNXML.xml, f5/TARNXML.xml, f6/TARNXML.xml, f7/TARNXML.xml, f8/TARNXML.xml, f9/TARNXML.xml, "
       "f10/TARNXML.xml, and 2 more, each on standard output); nothing was written in the other folder"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.line, StopLine(c.outcomes, c.check)) << c.what;
}

#if defined(_WIN32)
// The program started with `args`, standard output into `out` (a file or a
// pipe's end, inherited; null: where standard error goes), standard error
// into the file `errPath`.
struct StartedProgram {
  PROCESS_INFORMATION process = {};
  bool ok = false;

  StartedProgram(const std::vector<std::string>& args, HANDLE out, const std::string& errPath) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE input =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE error = ::CreateFileW(WideText(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string program = TARNXML_PROGRAM;
    for (char& c : program)
      if (c == '/') c = '\\';
    const std::wstring line = CommandLineOf(program, args);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out ? out : error;
    startup.hStdError = error;
    ok = StartProcess(WideText(program), line, TRUE, 0, nullptr, nullptr, startup, process);
    ::CloseHandle(input);
    ::CloseHandle(error);
  }
  ~StartedProgram() {
    if (!ok) return;
    ::TerminateProcess(process.hProcess, 1);  // only one the test gave up on is still running
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  DWORD Wait() const {
    DWORD status = 0;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &status);
    return status;
  }
};
#endif

// The id of a process of this machine that has ended: on Windows one whose
// handle stays open for the rest of the test run, so that its id is not
// given to another process.
int64_t GoneProcess() {
#if defined(_WIN32)
  static std::vector<std::unique_ptr<StartedProgram>> ended;
  ended.emplace_back(new StartedProgram({"--version"}, nullptr, "NUL"));
  if (!ended.back()->ok) return -1;
  ended.back()->Wait();
  return static_cast<int64_t>(ended.back()->process.dwProcessId);
#else
  const pid_t gone = ::fork();
  if (gone < 0) return -1;
  if (gone == 0) ::_exit(0);
  return ::waitpid(gone, nullptr, 0) == gone ? gone : -1;
#endif
}

// What a killed build left: the next build removes the file of a process of
// this machine that is gone, with one line, and names one of another
// machine; a check names both and removes neither.
TEST_F(ProgramStopTest, LeftoversOfKilledBuildsAreRemovedOrNamed) {
  WriteJob(job, 3);
  const int64_t gone = GoneProcess();
  ASSERT_GT(gone, 0);
  // Names as a build of this machine with that process id, and of another
  // machine, would make them.
  std::string dead, foreign;
  {
    tarnxml::MemoryEnv env;
    env.processId = gone;
    tarnxml::ScopedEnv scope(&env);
    dead = tarnxml::TemporaryName("TARNXML.xml");
    env.hostName = "elsewhere";
    env.processId = 4242;
    foreign = tarnxml::TemporaryName("TARNXML.xml");
  }
  job.Write(dead, "<half");
  job.Write(foreign, "<half");

  const ProgramRun check = RunProgram(TARNXML_PROGRAM, {"check", "--structure", job.path()});
  EXPECT_EQ(0, check.status) << check.err;
  EXPECT_THAT(check.err, HasSubstr("warning: " + job / dead +
                                   ": a temporary file left by a build that did not finish"
                                   " (process " +
                                   std::to_string(gone) +
                                   " on this machine is gone); a build of the "
                                   "folder removes it"));
  EXPECT_THAT(check.err, HasSubstr("warning: " + job / foreign +
                                   ": a temporary file of process 4242 on the machine \"elsewhere\""));
  EXPECT_TRUE(fs::exists(job / dead) && fs::exists(job / foreign)) << "a check changes nothing";

  const ProgramRun build = RunProgram(TARNXML_PROGRAM, {"build", "--structure", job.path()});
  EXPECT_EQ(0, build.status) << build.err;
  EXPECT_THAT(build.err, HasSubstr("warning: " + job / dead +
                                   ": removed a temporary file left by a build that did "
                                   "not finish (process " +
                                   std::to_string(gone) + " on this machine is gone)"));
  EXPECT_THAT(build.err, HasSubstr("warning: " + job / foreign +
                                   ": a temporary file of process 4242 on the machine "
                                   "\"elsewhere\", which this machine cannot look at; left as it is"));
  EXPECT_FALSE(fs::exists(job / dead));
  EXPECT_TRUE(fs::exists(job / foreign));
}

// ---------------------------------------------------------------------------
// Windows: console control events

#if defined(_WIN32)

// Delivers a console control event to `process` as the system does: a
// thread of the system's control routine started in that process with the
// event, which calls the handlers the process set (SetConsoleCtrlHandler).
// Returns once the routine has run.
bool SendConsoleEvent(HANDLE process, DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (!routine) return false;
  HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, routine,
                                       reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
  if (!thread) return false;
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return true;
}

struct ConsoleStopRun {
  bool caught = false;  // the event came while the temporary file was there
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Builds `folder`; as soon as the build's temporary file is there, `event`
// is delivered.
ConsoleStopRun BuildAndSend(const ScratchFolder& folder, const ScratchFolder& scratch, DWORD event) {
  ConsoleStopRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
  HANDLE out = ::CreateFileW(WideText(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  {
    StartedProgram program({"build", "--structure", folder.path()}, out, errPath);
    ::CloseHandle(out);
    EXPECT_TRUE(program.ok);
    if (!program.ok) return run;
    const std::wstring pattern = WideText(folder / ".TARNXML.xml.tmp-*");
    while (::WaitForSingleObject(program.process.hProcess, 0) == WAIT_TIMEOUT) {
      WIN32_FIND_DATAW found;
      HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
      if (find == INVALID_HANDLE_VALUE) {
        ::Sleep(1);
        continue;
      }
      ::FindClose(find);
      run.caught = SendConsoleEvent(program.process.hProcess, event);
      EXPECT_TRUE(run.caught) << "the control routine could not be started in the program";
      break;
    }
    run.status = program.Wait();
  }
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  return run;
}

class ConsoleStopTest : public ProgramStopTest {};

// Ctrl-C, Ctrl-Break and a closed console during a build: the build gives
// up through its stop, nothing is written, the line says so, and the program
// ends with the status a POSIX shell gives the same stop (130 for an
// interrupt, 129 for a hang-up).
TEST_F(ConsoleStopTest, AControlEventDuringABuildLeavesTheFolderAsItWasAndSaysSo) {
  WriteJob(job, 60000);
  const struct {
    const char* what;
    DWORD event;
    DWORD status;
  } kEvents[] = {
      {"Ctrl-C", CTRL_C_EVENT, 130}, {"Ctrl-Break", CTRL_BREAK_EVENT, 130}, {"close", CTRL_CLOSE_EVENT, 129}};
  for (const auto& row : kEvents) {
    SCOPED_TRACE(row.what);
    ConsoleStopRun run;
    const int kTries = 20;
    for (int i = 0; i < kTries; ++i) {
      job.Write("TARNXML.xml", kEarlier);
      run = BuildAndSend(job, scratch, row.event);
      // A build that put its document in place before the event came is run
      // again.
      const bool late = run.status == 0 || run.err.find(" was written before the stop") != std::string::npos;
      if (run.caught && !late) break;
      run = ConsoleStopRun();
    }
    ASSERT_TRUE(run.caught) << "the build was never caught while its temporary file was there";
    EXPECT_EQ(row.status, run.status) << run.err;
    EXPECT_EQ("", run.out) << "no document path: none was written";
    EXPECT_EQ("tarnxml: stopped; nothing was written; the earlier " + job.path() + "/TARNXML.xml is unchanged\n",
              run.err);
    EXPECT_EQ(kEarlier, ReadWholeFile(job / "TARNXML.xml"));
    EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(job.path(), "."));
  }
}

// A second event while the first is honoured ends the program at once, with
// the first one's status. The program cannot end by itself: its report goes
// to a pipe that nobody reads.
TEST_F(ConsoleStopTest, ASecondEventEndsTheProgramAtOnce) {
  WriteJob(job, 10, 3000);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  ASSERT_TRUE(::CreatePipe(&reader, &writer, &inherit, 0));
  ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  const std::string errPath = scratch / "stderr";
  StartedProgram program({"build", "--structure", "--json", job.path()}, writer, errPath);
  ::CloseHandle(writer);
  ASSERT_TRUE(program.ok);
  // The report has begun: the pipe holds its first bytes.
  DWORD pending = 0;
  while (pending == 0 && ::PeekNamedPipe(reader, nullptr, 0, nullptr, &pending, nullptr) &&
         ::WaitForSingleObject(program.process.hProcess, 0) == WAIT_TIMEOUT)
    ::Sleep(1);
  ASSERT_GT(pending, 0u);
  ASSERT_TRUE(SendConsoleEvent(program.process.hProcess, CTRL_C_EVENT));
  ASSERT_TRUE(SendConsoleEvent(program.process.hProcess, CTRL_BREAK_EVENT));
  const DWORD status = program.Wait();
  ::CloseHandle(reader);
  EXPECT_EQ(130u, status) << "the first stop's status";
  EXPECT_THAT(ReadWholeFile(errPath), HasSubstr("tarnxml: stopped at once"));
  EXPECT_EQ(std::vector<std::string>{}, EntriesStartingWith(job.path(), "."));
}
#else
TEST(ConsoleStopTest, AControlEventDuringABuildLeavesTheFolderAsItWasAndSaysSo) {
  GTEST_SKIP() << "console control events are Windows'; the POSIX stops are the signals above";
}
TEST(ConsoleStopTest, ASecondEventEndsTheProgramAtOnce) {
  GTEST_SKIP() << "console control events are Windows'; the POSIX stops are the signals above";
}
#endif

}  // namespace
