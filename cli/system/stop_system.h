// What the stop of the program (cli/stop_signals.h) needs of the system: a
// watcher for the stop requests, and the few calls it makes while the rest
// of the program may be anywhere (a stream's lock held, a file half
// written). It is the system room's (system.h), with its halves in posix/
// and windows/.
#ifndef TARNXML_CLI_SYSTEM_STOP_SYSTEM_H
#define TARNXML_CLI_SYSTEM_STOP_SYSTEM_H

#include <string>

namespace tarnxml {
namespace stop_system {

// Starts a thread of its own that calls `onStop` with the status the program
// is to end with (128 + the signal's number on POSIX systems) for every stop
// request, one after the other. The requests are taken from every other
// thread (called before any other thread starts); those the program was
// started to ignore stay ignored.
void StartWatcher(void (*onStop)(int status));

// Ends the process at once as a stop with `status` asks; nothing is flushed
// and no destructor runs.
[[noreturn]] void EndNow(int status);

// Writes `text` to standard error straight to the system, past the stream
// library (whose lock another thread may hold).
void WriteError(const std::string& text);
bool ErrorIsTerminal();

}  // namespace stop_system
}  // namespace tarnxml

#endif
