// The per-thread message log; see MORMessages.h.
#include "platform/diag/messages.h"

#include <new>
#include <utility>

namespace tarnxml {

namespace {

std::vector<LogEntry>& Log() {
  thread_local std::vector<LogEntry> log;
  return log;
}

void Report(LogKind kind, const std::string& text) {
  // A message that cannot be stored for want of memory is dropped: the
  // result code of the failing operation still tells the caller.
  try {
    Log().push_back(LogEntry{kind, text});
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void ReportWarning(const std::string& text) { Report(LogKind::kWarning, text); }

void ReportError(const std::string& text) { Report(LogKind::kError, text); }

std::vector<LogEntry> TakeMessages() {
  std::vector<LogEntry> taken;
  taken.swap(Log());
  return taken;
}

const std::vector<LogEntry>& PeekMessages() { return Log(); }

size_t CountErrors() {
  size_t errors = 0;
  for (const LogEntry& message : Log())
    if (message.kind == LogKind::kError) ++errors;
  return errors;
}

}  // namespace tarnxml
