// The message log; see messages.h.
#include "platform/diag/messages.h"

#include <new>
#include <utility>

#include "platform/diag/thread_slot.h"

namespace tarnxml {

namespace {

// The log of a thread on which no build has installed one.
struct ThreadLog {
  std::vector<Message> messages;
  MessageLog log{messages};
};

thread_local MessageLog* t_installed = nullptr;

// The installed log, or the thread's own; null when the thread's own cannot
// be made (no memory): its messages are then dropped, as any message is that
// cannot be stored.
MessageLog* Current() {
  if (t_installed) return t_installed;
  static ThreadSlot<ThreadLog> slot;
  ThreadLog* own = slot.Get();
  return own ? &own->log : nullptr;
}

const std::vector<Message> kNoMessages;

}  // namespace

MessageLog::MessageLog(std::vector<Message>& messages) : _messages(messages) {}

void MessageLog::Add(Severity severity, MessageKind kind, const std::string& file, int line, const std::string& text) {
  try {
    _messages.push_back(Message{severity, file, line, text, kind});
    // Counted only after the message is stored, so a dropped error is not counted.
    if (severity == Severity::Error) ++_errors;
  } catch (const std::bad_alloc&) {
  }
}

void MessageLog::AddWarningOnce(MessageKind kind, const std::string& file, int line, const std::string& text) {
  try {
    if (!_onceSeen.insert(file + '\n' + std::to_string(line) + '\n' + text).second) return;
  } catch (const std::bad_alloc&) {
  }
  // Also reached when the key could not be stored: the warning may then repeat but is not lost.
  Add(Severity::Warning, kind, file, line, text);
}

std::vector<Message> MessageLog::Take() {
  std::vector<Message> taken;
  taken.swap(_messages);
  _errors = 0;
  // A once-only warning can be recorded again after this.
  _onceSeen.clear();
  return taken;
}

// The previous log is saved even when `log` is null, so the destructor can restore it
// unconditionally. Nested guards must end in reverse order.
ScopedMessageLog::ScopedMessageLog(MessageLog* log) : _previous(t_installed) {
  if (log) t_installed = log;
}

ScopedMessageLog::~ScopedMessageLog() { t_installed = _previous; }

bool MessageLogInstalled() { return t_installed != nullptr; }

void ReportError(const std::string& file, int line, const std::string& text) {
  if (MessageLog* log = Current()) log->Add(Severity::Error, file, line, text);
}

void ReportWarning(MessageKind kind, const std::string& file, int line, const std::string& text) {
  if (MessageLog* log = Current()) log->Add(Severity::Warning, kind, file, line, text);
}

void ReportWarningOnce(MessageKind kind, const std::string& file, int line, const std::string& text) {
  if (MessageLog* log = Current()) log->AddWarningOnce(kind, file, line, text);
}

std::vector<Message> TakeMessages() {
  MessageLog* log = Current();
  return log ? log->Take() : std::vector<Message>();
}

const std::vector<Message>& PeekMessages() {
  MessageLog* log = Current();
  return log ? log->messages() : kNoMessages;
}

size_t CountErrors() {
  MessageLog* log = Current();
  return log ? log->errors() : 0;
}

}  // namespace tarnxml
