// Runs programs several times as child processes and prints their wall time
// and peak resident memory:
//
//   bench_measure [--runs N] [--warmup W] -- LABEL PROGRAM ARGS... [:: LABEL PROGRAM ARGS...]...
//
// Each program gets W warm-up runs (default 1), not counted, then N runs
// (default 5). With several programs the runs take turns (A B A B ...), so
// that a change of the machine's load during the measurement falls on all of
// them alike and their ratios stay meaningful. For each run the wall time is
// taken from before the child is started to after it has been reaped, and
// the peak resident set of that child alone from wait4's resource usage
// (ru_maxrss). Lines "key=number" that a child prints on standard output are
// collected as figures of their own. Prints, one "LABEL.key=value" a line:
// runs, wall_median, wall_min, wall_max (seconds), rss_kb_median, rss_kb_min,
// rss_kb_max, and for each figure of the child <key>_median, <key>_min,
// <key>_max. The children's standard error passes through. Exits 1, after
// the child's own messages, when a run fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Run {
  double wall = 0;
  long rssKb = 0;
  std::map<std::string, double> figures;
};

// Figures from lines "key=number"; other lines are ignored.
void ParseFigures(const std::string& output, std::map<std::string, double>& figures) {
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const char* value = line.c_str() + eq + 1;
    char* rest = nullptr;
    errno = 0;
    double number = std::strtod(value, &rest);
    if (errno != 0 || rest == value || *rest != '\0') continue;
    figures[line.substr(0, eq)] = number;
  }
}

bool RunOnce(char** argv, Run& run) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    std::perror("bench_measure: pipe");
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child < 0) {
    std::perror("bench_measure: fork");
    return false;
  }
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execvp(argv[0], argv);
    std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  struct rusage usage;
  std::memset(&usage, 0, sizeof usage);
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_measure: wait4");
      return false;
    }
  }
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.rssKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_measure: %s failed (%s %d)\n", argv[0], WIFEXITED(status) ? "exit status" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return false;
  }
  ParseFigures(output, run.figures);
  return true;
}

// Median (the mean of the middle two for an even count), min, max.
void PrintStats(const std::string& label, const std::string& key, std::vector<double> values, const char* format) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  const std::string name = label + "." + key;
  std::printf(("%s_median=" + std::string(format) + "\n").c_str(), name.c_str(), median);
  std::printf(("%s_min=" + std::string(format) + "\n").c_str(), name.c_str(), values.front());
  std::printf(("%s_max=" + std::string(format) + "\n").c_str(), name.c_str(), values.back());
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_measure [--runs N] [--warmup W] -- LABEL PROGRAM ARGS... [:: LABEL PROGRAM ARGS...]...\n");
  return 2;
}

struct Command {
  std::string label;
  std::vector<char*> argv;  // null-terminated
  std::vector<Run> runs;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int warmup = 1;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if ((arg == "--runs" || arg == "--warmup") && i + 1 < argc) {
      int value = std::atoi(argv[++i]);
      if (value < 0 || (arg == "--runs" && value < 1)) return Usage();
      (arg == "--runs" ? runs : warmup) = value;
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();

  std::vector<Command> commands;
  while (i < argc) {
    Command command;
    command.label = argv[i++];
    while (i < argc && std::strcmp(argv[i], "::") != 0) command.argv.push_back(argv[i++]);
    if (i < argc) ++i;  // the "::"
    if (command.label.empty() || command.argv.empty()) return Usage();
    command.argv.push_back(nullptr);
    commands.push_back(std::move(command));
  }

  for (int w = 0; w < warmup; ++w)
    for (Command& command : commands) {
      Run ignored;
      if (!RunOnce(command.argv.data(), ignored)) return 1;
    }
  for (int r = 0; r < runs; ++r)
    for (Command& command : commands) {
      Run run;
      if (!RunOnce(command.argv.data(), run)) return 1;
      command.runs.push_back(std::move(run));
    }

  for (const Command& command : commands) {
    std::printf("%s.runs=%d\n", command.label.c_str(), runs);
    std::vector<double> walls, rss;
    std::map<std::string, std::vector<double>> figures;
    for (const Run& run : command.runs) {
      walls.push_back(run.wall);
      rss.push_back(static_cast<double>(run.rssKb));
      for (const auto& [key, value] : run.figures) figures[key].push_back(value);
    }
    PrintStats(command.label, "wall", walls, "%.6f");
    PrintStats(command.label, "rss_kb", rss, "%.0f");
    for (const auto& [key, values] : figures)
      if (values.size() == command.runs.size()) PrintStats(command.label, key, values, "%.6f");
  }
  return 0;
}
