// The per-thread message log; see MORMessages.h.
#include "platform/diag/messages.h"

#include <new>
#include <utility>

namespace {

std::vector<MORMessage>& Log() {
  thread_local std::vector<MORMessage> log;
  return log;
}

void Report(MORMessageKind kind, const std::string& text) {
  // A message that cannot be stored for want of memory is dropped: the
  // result code of the failing operation still tells the caller.
  try {
    Log().push_back(MORMessage{kind, text});
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void MORReportWarning(const std::string& text) { Report(MORMessageKind::kWarning, text); }

void MORReportError(const std::string& text) { Report(MORMessageKind::kError, text); }

std::vector<MORMessage> MORTakeMessages() {
  std::vector<MORMessage> taken;
  taken.swap(Log());
  return taken;
}

const std::vector<MORMessage>& MORPeekMessages() { return Log(); }

size_t MORCountErrors() {
  size_t errors = 0;
  for (const MORMessage& message : Log())
    if (message.kind == MORMessageKind::kError) ++errors;
  return errors;
}
