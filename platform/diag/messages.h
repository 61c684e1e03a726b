// The message log: the notable messages of a run (warnings, and the reasons
// of a failure). A build installs its own log on its thread for as long as it
// runs (tarnxml::ScopedMessageLog), so builds on different threads, and one
// build after another, never see each other's messages. Outside any build the
// thread's own log collects them (the tests' direct calls of platform code).
#ifndef TARNXML_PLATFORM_DIAG_MESSAGES_H
#define TARNXML_PLATFORM_DIAG_MESSAGES_H

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "tarnxml/Messages.h"

namespace tarnxml {

class MessageLog {
 public:
  // The messages go into `messages` (borrowed; it outlives the log), after
  // what it holds already.
  explicit MessageLog(std::vector<Message>& messages);
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // A message that cannot be stored for want of memory is dropped: the
  // result code of the failing operation still tells the caller.
  void Add(Severity severity, MessageKind kind, const std::string& file, int line, const std::string& text);
  void Add(Severity severity, const std::string& file, int line, const std::string& text) {
    Add(severity, MessageKind::Other, file, line, text);
  }
  void Add(const Message& message) { Add(message.severity, message.kind, message.file, message.line, message.text); }
  // Adds a warning unless the same warning was added to this log before.
  void AddWarningOnce(MessageKind kind, const std::string& file, int line, const std::string& text);

  const std::vector<Message>& messages() const { return _messages; }
  size_t errors() const { return _errors; }
  // Empties the log and gives what it held.
  std::vector<Message> Take();

 private:
  std::vector<Message>& _messages;
  size_t _errors = 0;
  std::unordered_set<std::string> _onceSeen;
};

// Installs `log` as the calling thread's log for the lifetime of the guard;
// null leaves the installed log as it is.
class ScopedMessageLog {
 public:
  explicit ScopedMessageLog(MessageLog* log);
  ~ScopedMessageLog();
  ScopedMessageLog(const ScopedMessageLog&) = delete;
  ScopedMessageLog& operator=(const ScopedMessageLog&) = delete;

 private:
  MessageLog* _previous;
};

// Whether a log other than the thread's own is installed on this thread.
bool MessageLogInstalled();

// Records a message about `file` (empty: none) at `line` (0: none). Every
// warning says its kind; an error is of kind Other.
void ReportError(const std::string& file, int line, const std::string& text);
void ReportWarning(MessageKind kind, const std::string& file, int line, const std::string& text);
// A message that names no file.
inline void ReportError(const std::string& text) { ReportError(std::string(), 0, text); }
inline void ReportWarning(MessageKind kind, const std::string& text) { ReportWarning(kind, std::string(), 0, text); }
// A warning recorded once per log, however often it arises.
void ReportWarningOnce(MessageKind kind, const std::string& file, int line, const std::string& text);

// The messages of the current log since the last call, oldest first; the log
// is emptied.
std::vector<Message> TakeMessages();
// The messages of the current log, without emptying it.
const std::vector<Message>& PeekMessages();
// How many errors the current log holds: a caller compares two counts to tell
// whether a failing step already said why it failed. Constant time.
size_t CountErrors();

// tarnxml::MessageLine (tarnxml/Messages.h) gives a message as one text.

}  // namespace tarnxml

#endif
