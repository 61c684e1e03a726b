// The message log; see messages.h.
#include "platform/diag/messages.h"

#include <new>
#include <utility>

namespace tarnxml {

namespace {

// The log of this thread when no build has installed one.
MessageLog& ThreadLog() {
  thread_local std::vector<Message> messages;
  // The log borrows the vector, which is therefore declared first: thread locals are destroyed in
  // reverse order, so the log goes before its storage.
  thread_local MessageLog log(messages);
  return log;
}

thread_local MessageLog* t_installed = nullptr;

MessageLog& Current() { return t_installed ? *t_installed : ThreadLog(); }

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
  Current().Add(Severity::Error, file, line, text);
}

void ReportWarning(MessageKind kind, const std::string& file, int line, const std::string& text) {
  Current().Add(Severity::Warning, kind, file, line, text);
}

void ReportWarningOnce(MessageKind kind, const std::string& file, int line, const std::string& text) {
  Current().AddWarningOnce(kind, file, line, text);
}

std::vector<Message> TakeMessages() { return Current().Take(); }

const std::vector<Message>& PeekMessages() { return Current().messages(); }

// TakeMessages resets the count to 0, so two counts compare only with no take between them.
size_t CountErrors() { return Current().errors(); }

}  // namespace tarnxml
