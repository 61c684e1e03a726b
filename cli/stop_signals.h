// Stopping the program: Ctrl-C, SIGTERM and SIGHUP (and whatever stands for
// them on another system) end a command with nothing half-written left on
// disk.
//
// A stop is seen by a watcher of its own, never inside a signal handler.
// While some work has a StopHook (a build and each of its builders), the stop
// is handed to the hooks and the command ends as its work gives up; the
// command then tells what it wrote and calls EndStopped(). Without a hook
// (the views, which have no step to give up at), the watcher removes the
// program's temporary files, says what became of the command's output files
// and ends the program at once. A second stop while the first is being
// honoured ends the program at once the same way.
//
// After a stop the program ends as the stop asked: on POSIX systems by the
// same signal, so that the shell's status is 128 + its number (130 for
// SIGINT, 143 for SIGTERM, 129 for SIGHUP) and a script that ran the program
// stops as well.
#ifndef TARNXML_CLI_STOP_SIGNALS_H
#define TARNXML_CLI_STOP_SIGNALS_H

#include <functional>
#include <string>

namespace tarnxml {

// Starts watching for stops. Called first in main(), before any other thread
// is started, so that every thread leaves the stop to the watcher. A stop
// that was ignored when the program started (nohup, a background job of a
// script) stays ignored.
void WatchForStops();

// Whether a stop came; the status the program ends with after it (130, 143,
// 129), 0 before one came.
bool StopRequested();
int StopStatus();

// While a hook lives, a stop is honoured by the work instead of ending the
// program at once: it calls `onStop` on the watcher's thread (at once, from
// the constructor, if the stop came before). `onStop` must return quickly
// and may be called from another thread than the one that made the hook;
// after the destructor returns it is never called.
class StopHook {
 public:
  explicit StopHook(std::function<void()> onStop = std::function<void()>());
  ~StopHook();
  StopHook(const StopHook&) = delete;
  StopHook& operator=(const StopHook&) = delete;

  void Stop() const {
    if (_onStop) _onStop();
  }

 private:
  std::function<void()> _onStop;
};

// The files a command writes for the user (a page, a workbook), named before
// it runs, so that a stop can say of each whether it was written or what
// stands there still.
void ExpectOutputFile(const std::string& target);

// The program's temporary files, which a stop removes. `create` makes one and
// returns its path (empty when it made none); it runs while no stop can come
// between the file's making and its registration.
std::string CreateTemporaryFile(const std::function<std::string()>& create);
// Renames a registered temporary file to `path` and forgets it, with no stop
// in between: once it returns true, the output file `target` (as the command
// was given it; `path` differs for a link) counts as written. On failure the
// system's error is in `error` and the file stays registered.
bool PutTemporaryFileInPlace(const std::string& temporary, const std::string& path, const std::string& target,
                             int& error);
// Removes a registered temporary file and forgets it.
void RemoveTemporaryFile(const std::string& temporary);

// Ends the program as the stop that came asks (StopRequested() must be
// true): standard output and error are flushed first.
[[noreturn]] void EndStopped();

}  // namespace tarnxml

#endif
