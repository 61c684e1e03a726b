/*
 * Starts a child with posix_spawn, waits for it and returns its exit status and output. The output
 * goes to temporary files instead of pipes, so the child can write any amount without a reader
 * running alongside, and the files are read once it has ended. Arguments and environment are built
 * as owned strings and lent to the spawn call as pointer arrays. Trouble with setting up, starting
 * or waiting is described in `failure`, not thrown.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// A temporary file, removed when the object goes.
class TempFile {
 public:
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    _path = std::string(dir && *dir ? dir : "/tmp") + "/tarnxml-run-XXXXXX";
    // mkstemp writes the unique suffix over the X's, so it needs the string's own buffer.
    int fd = mkstemp(&_path[0]);
    if (fd < 0) {
      // An empty path marks the failure: RunProgram tests for it, and the destructor then has
      // nothing to remove.
      _path.clear();
    } else {
      // Only the name is kept; the child opens the file again by path.
      close(fd);
    }
  }
  ~TempFile() {
    if (!_path.empty()) unlink(_path.c_str());
  }
  // Two copies would share one path, and the first to go would remove the file under the other.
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
};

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

// The pointers lead into `texts`, so the vector must outlive them and stay unchanged. The closing
// null is the terminator that argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> ProgramRun::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramOptions& options) {
  ProgramRun run;
  TempFile out;
  TempFile err;
  if (out.path().empty() || err.path().empty()) {
    run.failure = "cannot create a temporary file";
    return run;
  }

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
    // The word "sh" fills $0, which makes the folder $1; after the shift, "$@" is the program and
    // its arguments. The exec replaces the shell, so the exit status or signal is the program's
    // own. If cd fails, the program is not started.
    shellTexts = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", options.workingDirectory};
    shellTexts.insert(shellTexts.end(), argvTexts.begin(), argvTexts.end());
    argv = Pointers(shellTexts);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string& output = options.standardOutput.empty() ? out.path() : options.standardOutput;
  // A caller's file may not exist yet, hence O_CREAT with a mode; the error file below was already
  // made by TempFile.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);

  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` has to be a path.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns the error number itself, so errno is not consulted.
    run.failure = "cannot start " + program + ": " + std::strerror(spawned);
    return run;
  }

  int wstatus = 0;
  pid_t waited;
  // A signal handled by the test process can interrupt the wait; without the retry the output
  // would be read while the child still runs.
  do {
    waited = waitpid(pid, &wstatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    run.failure = std::string("waitpid: ") + std::strerror(errno);
    return run;
  }
  if (WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // `status` keeps its -1 here, so a killed child cannot pass for a normal exit.
    run.signal = WTERMSIG(wstatus);
    run.failure = "killed by signal " + std::to_string(run.signal);
  }
  run.out = out.Read();
  run.err = err.Read();
  // A program that could not be executed after the spawn (glibc reports it as
  // exit status 127) says nothing on its own: tell the test.
  if (run.status == 127 && run.err.empty()) run.failure = "cannot execute " + program;
  return run;
}
