#include "support/run_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/process_start.h"
#include "support/temporary_folder.h"
#include "support/wide_text.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

// A temporary file, removed when the object goes.
class TempFile {
 public:
  TempFile() {
#if defined(_WIN32)
    // A file of its own in a folder of its own.
    _folder = MakeTemporaryFolder(TemporaryRoot() + "/tarnxml-run-XXXXXX");
    if (!_folder.empty()) {
      _path = _folder + "/run";
      std::ofstream(_path, std::ios::binary);
    }
#else
    _path = TemporaryRoot() + "/tarnxml-run-XXXXXX";
    int fd = mkstemp(&_path[0]);
    if (fd < 0) {
      _path.clear();
    } else {
      close(fd);
    }
#endif
  }
  ~TempFile() {
    if (!_path.empty()) std::remove(_path.c_str());
#if defined(_WIN32)
    if (!_folder.empty()) RemoveDirectoryA(_folder.c_str());
#endif
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return _path; }
  std::string Read() const {
    std::ifstream in(_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string _path;
#if defined(_WIN32)
  std::string _folder;
#endif
};

#if !defined(_WIN32)
std::vector<std::string> MakeEnvironment(const ProgramOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    // Names in `options.env` are dropped here whether they are to be set or unset. With X=1
    // inherited and X given as 2, the child sees just X=2.
    if (options.env.count(name) == 0) entries.push_back(text);
  }
  for (const auto& change : options.env)
    if (change.second) entries.push_back(change.first + "=" + *change.second);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}
#endif

}  // namespace

std::vector<std::string> ProgramRun::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

#if !defined(_WIN32)
// Starts `program` with `args`, standard input from the null device,
// standard output into the file `output` and standard error into `errors`,
// and waits for it: its exit status (or signal) in `run`, or why it could
// not be run in `run.failure`.
static void SpawnAndWait(const std::string& program, const std::vector<std::string>& args,
                         const ProgramOptions& options, const std::string& output, const std::string& errors,
                         ProgramRun& run) {
  std::vector<std::string> argvTexts;
  argvTexts.push_back(program);
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argvTexts);
  std::vector<std::string> envTexts = MakeEnvironment(options);
  std::vector<char*> envp = Pointers(envTexts);

  // posix_spawn has no portable "change folder" action: the child is started
  // through /bin/sh for that case only, with the program and its arguments
  // passed as positional parameters so that nothing is re-parsed.
  std::vector<std::string> shellTexts;
  if (!options.workingDirectory.empty()) {
    shellTexts = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", options.workingDirectory};
    shellTexts.insert(shellTexts.end(), argvTexts.begin(), argvTexts.end());
    argv = Pointers(shellTexts);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_TRUNC, 0);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.failure = "cannot start " + program + ": " + std::strerror(spawned);
    return;
  }

  int wstatus = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &wstatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    run.failure = std::string("waitpid: ") + std::strerror(errno);
    return;
  }
  if (WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    run.signal = WTERMSIG(wstatus);
    run.failure = "killed by signal " + std::to_string(run.signal);
  }
}
#endif

#if defined(_WIN32)
namespace {

// One argument of a command line as the C runtime splits it again: quoted,
// with the backslashes before a quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// This process's environment with the changes of `options`, as the block
// CreateProcessW takes.
std::wstring MakeEnvironmentBlock(const ProgramOptions& options) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    const size_t equals = text.find(L'=', 1);  // names such as "=C:" begin with one
    bool changed = false;
    for (const auto& change : options.env)
      if (_wcsicmp(WideText(change.first).c_str(), text.substr(0, equals).c_str()) == 0) changed = true;
    if (!changed) block += text + L'\0';
  }
  if (strings) FreeEnvironmentStringsW(strings);
  for (const auto& change : options.env)
    if (change.second) block += WideText(change.first) + L'=' + WideText(*change.second) + L'\0';
  block += L'\0';
  return block;
}

HANDLE OpenInherited(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(WideText(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::wstring CommandLineOf(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line;
  AppendQuoted(line, WideText(program));
  for (const std::string& arg : args) AppendQuoted(line, WideText(arg));
  return line;
}

// Starts `program` with `args`, standard input from the null device,
// standard output into the file `output` and standard error into `errors`,
// and waits for it: its exit status (or signal) in `run`, or why it could
// not be run in `run.failure`.
static void SpawnAndWait(const std::string& program, const std::vector<std::string>& args,
                         const ProgramOptions& options, const std::string& output, const std::string& errors,
                         ProgramRun& run) {
  std::string executable = program;
  for (char& c : executable)
    if (c == '/') c = '\\';
  const std::wstring line = CommandLineOf(executable, args);
  std::wstring environment = MakeEnvironmentBlock(options);

  HANDLE input = OpenInherited("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE outputHandle = OpenInherited(output, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE errorHandle = OpenInherited(errors, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outputHandle;
  startup.hStdError = errorHandle;
  PROCESS_INFORMATION process = {};
  const std::wstring folder = WideText(options.workingDirectory);
  const bool started = StartProcess(WideText(executable), line, TRUE, CREATE_UNICODE_ENVIRONMENT, &environment[0],
                                    folder.empty() ? nullptr : folder.c_str(), startup, process);
  const DWORD startError = GetLastError();
  CloseHandle(input);
  CloseHandle(outputHandle);
  CloseHandle(errorHandle);
  if (!started) {
    run.failure = "cannot start " + program + ": error " + std::to_string(startError);
    return;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(code);
}
#endif

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramOptions& options) {
  ProgramRun run;
  TempFile out;
  TempFile err;
  if (out.path().empty() || err.path().empty()) {
    run.failure = "cannot create a temporary file";
    return run;
  }
  SpawnAndWait(program, args, options, options.standardOutput.empty() ? out.path() : options.standardOutput, err.path(),
               run);
  run.out = out.Read();
  run.err = err.Read();
#if !defined(_WIN32)
  // A program that could not be executed after the spawn (glibc reports it as
  // exit status 127) says nothing on its own: tell the test.
  if (run.status == 127 && run.err.empty() && run.failure.empty()) run.failure = "cannot execute " + program;
#endif
  return run;
}

ProgramRun Tarnxml(const std::vector<std::string>& args, ProgramOptions options,
                   const std::vector<std::string>& under) {
  for (const char* name : {"TARNXML_TRACE", "tarnGen_Date", "tarnGen_NoSha256", "tarnGen_CustomUuid"})
    options.env.emplace(name, std::nullopt);
  ProgramRun run;
  if (under.empty()) {
    run = RunProgram(TARNXML_PROGRAM, args, options);
  } else {
    std::vector<std::string> all(under.begin() + 1, under.end());
    all.push_back(TARNXML_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    run = RunProgram(under.front(), all, options);
  }
  EXPECT_EQ("", run.failure) << run.err;
  return run;
}

std::string FindProgram(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  for (const std::string& name : names) {
    if (name[0] == '/') {
      if (::access(name.c_str(), X_OK) == 0) return name;
      continue;
    }
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
      if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  }
  return "";
}
