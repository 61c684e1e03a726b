// The message log: the notable messages of a run (warnings, and the reason of
// a failure) kept for the program to show. Each thread has its own log, so
// builds on different threads do not mix their messages.
#ifndef TARNXML_PLATFORM_MORMESSAGES_H
#define TARNXML_PLATFORM_MORMESSAGES_H

#include <cstddef>
#include <string>
#include <vector>

namespace tarnxml {

enum class LogKind { kWarning, kError };

struct LogEntry {
  LogKind kind;
  std::string text;
};

void ReportWarning(const std::string& text);
void ReportError(const std::string& text);
// The messages recorded on this thread since the last call, oldest first; the
// log is emptied.
std::vector<LogEntry> TakeMessages();
// The messages recorded on this thread, without emptying the log.
const std::vector<LogEntry>& PeekMessages();
// How many errors the log of this thread holds: a caller compares two counts
// to tell whether a failing step already said why it failed.
size_t CountErrors();

}  // namespace tarnxml

#endif
