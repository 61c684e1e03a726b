#include "cli/stop_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/system/stop_system.h"
#include "cli/system/system.h"

namespace tarnxml {

namespace {

// Back to the start of the line and clear to its end: a progress line that
// may be shown goes before the last words.
const char kClearLine[] = "\r\033[K";

struct ExpectedOutput {
  std::string target;
  bool written = false;
};

// What the stop needs to know, held by one lock that the watcher takes
// before it acts, so that a file is made and registered, or put in place and
// counted as written, wholly before or wholly after a stop.
struct StopState {
  std::mutex lock;
  std::atomic<int> status{0};
  bool handled = false;  // the first stop was handed on
  std::vector<const StopHook*> hooks;
  std::vector<std::string> temporaries;
  std::vector<ExpectedOutput> outputs;
};

// Never destroyed: the watcher may act while the program ends.
StopState& State() {
  static StopState* state = new StopState();
  return *state;
}

// Whether `path` is a regular file (a link is followed) or nothing at all.
bool IsRegularFileOrAbsent(const std::string& path) {
  cli_system::FileFacts facts;
  if (!cli_system::LookAt(path, facts)) return errno == ENOENT;
  return facts.regular;
}

void RemoveTemporaries(StopState& state) {
  for (const std::string& path : state.temporaries) cli_system::RemoveFile(path);
  state.temporaries.clear();
}

// "tarnxml: stopped; nothing was written; the earlier a.html is unchanged":
// what became of each output file; "tarnxml: stopped" for a command that
// writes none.
std::string OutputsLine(const StopState& state) {
  std::string line = "tarnxml: stopped";
  std::vector<std::string> written, earlier, none;
  for (const ExpectedOutput& output : state.outputs) {
    // A device, a FIFO or a terminal gets its bytes as a stream: there is
    // no earlier file to keep.
    if (!output.written && !IsRegularFileOrAbsent(output.target)) continue;
    bool known = false;
    if (output.written) {
      written.push_back(output.target);
    } else if (cli_system::EntryExists(output.target, known)) {
      earlier.push_back(output.target);
    } else {
      none.push_back(output.target);
    }
  }
  if (written.empty() && earlier.empty() && none.empty()) return line + '\n';
  if (written.empty()) line += "; nothing was written";
  for (const std::string& target : written) line += "; " + target + " was written";
  for (const std::string& target : earlier) line += "; the earlier " + target + " is unchanged";
  for (const std::string& target : none) line += "; there was no earlier " + target;
  return line + '\n';
}

void OnStop(int status) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.handled) {
    // A second stop while the first is honoured: at once. The program's own
    // temporary files go; a document's temporary file that its build had no
    // time to remove is removed by the next build of its folder.
    RemoveTemporaries(state);
    std::string line = stop_system::ErrorIsTerminal() ? kClearLine : "";
    line += "tarnxml: stopped at once; a temporary file left in a folder is removed by the folder's next build\n";
    stop_system::WriteError(line);
    stop_system::EndNow(state.status.load());
  }
  state.handled = true;
  state.status.store(status);
  if (!state.hooks.empty()) {
    for (const StopHook* hook : state.hooks) hook->Stop();
    return;
  }
  // No work to give up: the command ends here, its files as they were.
  RemoveTemporaries(state);
  if (!state.outputs.empty()) stop_system::WriteError(OutputsLine(state));
  // (A command without output files ends as the signal would end it.)
  stop_system::EndNow(status);
}

}  // namespace

void WatchForStops() { stop_system::StartWatcher(OnStop); }

bool StopRequested() { return State().status.load() != 0; }
int StopStatus() { return State().status.load(); }

StopHook::StopHook(std::function<void()> onStop) : _onStop(std::move(onStop)) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.hooks.push_back(this);
  if (state.handled) Stop();
}

StopHook::~StopHook() {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.hooks.erase(std::remove(state.hooks.begin(), state.hooks.end(), this), state.hooks.end());
}

void ExpectOutputFile(const std::string& target) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.outputs.push_back({target, false});
}

std::string CreateTemporaryFile(const std::function<std::string()>& create) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  std::string path = create();
  if (!path.empty()) state.temporaries.push_back(path);
  return path;
}

bool PutTemporaryFileInPlace(const std::string& temporary, const std::string& path, const std::string& target,
                             int& error) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!cli_system::RenameOver(temporary, path)) {
    error = errno != 0 ? errno : EIO;
    return false;
  }
  state.temporaries.erase(std::remove(state.temporaries.begin(), state.temporaries.end(), temporary),
                          state.temporaries.end());
  for (ExpectedOutput& output : state.outputs)
    if (output.target == target) output.written = true;
  return true;
}

void RemoveTemporaryFile(const std::string& temporary) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  cli_system::RemoveFile(temporary);
  state.temporaries.erase(std::remove(state.temporaries.begin(), state.temporaries.end(), temporary),
                          state.temporaries.end());
}

void EndStopped() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  StopState& state = State();
  {
    // A temporary file of a command that gave up is not left behind.
    std::lock_guard<std::mutex> hold(state.lock);
    RemoveTemporaries(state);
  }
  stop_system::EndNow(state.status.load());
}

}  // namespace tarnxml
