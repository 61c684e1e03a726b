// The POSIX half of the program's stop: SIGINT, SIGTERM and SIGHUP are
// blocked in every thread and taken by one thread that waits for them
// (sigwait), so that no work is ever done inside a signal handler.
#include "cli/system/stop_system.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tarnxml {
namespace stop_system {

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The stop signals that are not ignored: a program started with one
// ignored (nohup, a background job of a script) keeps it ignored.
sigset_t WatchedSignals(int& count) {
  sigset_t set;
  sigemptyset(&set);
  count = 0;
  for (int signal : kStopSignals) {
    struct sigaction action;
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signal);
    ++count;
  }
  return set;
}

}  // namespace

void StartWatcher(void (*onStop)(int status)) {
  static int count = 0;
  static sigset_t watched = WatchedSignals(count);
  if (count == 0) return;  // every stop is ignored: nothing to watch
  // Blocked here, the signals stay blocked in every thread started from now
  // on; the watcher takes them from the pending set.
  if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0) return;
  try {
    std::thread([onStop] {
      for (;;) {
        int signal = 0;
        // sigwait fails only for a set it cannot wait on, which this is not.
        if (::sigwait(&watched, &signal) != 0) return;
        onStop(128 + signal);
      }
    }).detach();
  } catch (...) {
    // No thread: the signals act as they would without the watcher.
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
  }
}

void EndNow(int status) {
  // Ends by the signal itself, as if it had not been caught, so that the
  // shell that ran the program sees it (and a script stops too).
  const int signal = status - 128;
  if (signal > 0 && signal < NSIG) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::pthread_kill(::pthread_self(), signal);
  }
  ::_exit(status);
}

void WriteError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace stop_system
}  // namespace tarnxml
