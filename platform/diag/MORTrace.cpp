// The trace; see MORTrace.h. Lines look like
//   tarnxml-trace: > MORConverterTARNBuilder::Build
//   tarnxml-trace: - a message
//   tarnxml-trace: < MORConverterTARNBuilder::Build 0x00000000
#include "platform/diag/MORTrace.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "platform/env/env.h"

namespace {

// -1: not decided yet (the variable is read at the first record), 0 off, 1 on.
std::atomic<int> g_traceState{-1};

const char kPrefix[] = "tarnxml-trace: ";

// The line is put together whole and handed over in one call. A null text counts as empty, and a
// null tail adds nothing. When memory runs out the record is dropped, so tracing never fails the
// traced operation for that reason.
void Write(const char* mark, const char* text, const char* tail) {
  try {
    std::string line(kPrefix);
    line += mark;
    line += ' ';
    line += text ? text : "";
    if (tail) {
      line += ' ';
      line += tail;
    }
    tarnxml::CurrentEnv()->WriteTrace(line);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

// Replaces the undecided -1 as well, so later checks no longer consult the variable.
void tarnxml::SetTraceEnabled(bool enabled) { g_traceState.store(enabled ? 1 : 0, std::memory_order_relaxed); }

bool tarnxml::TraceEnabled() {
  int state = g_traceState.load(std::memory_order_relaxed);
  if (state >= 0) return state == 1;
  std::string value;
  bool on = false;
  try {
    // Only an unset or empty variable or exactly "0" means off; "00" or "false" switches the trace
    // on.
    on = tarnxml::CurrentEnv()->GetEnv("TARNXML_TRACE", value) && !value.empty() && value != "0";
  } catch (const std::bad_alloc&) {
  }
  int expected = -1;
  // A concurrent tarnxml::SetTraceEnabled wins over the variable.
  g_traceState.compare_exchange_strong(expected, on ? 1 : 0, std::memory_order_relaxed);
  // Loaded again because the exchange may have lost to another thread, whose value then counts.
  return g_traceState.load(std::memory_order_relaxed) == 1;
}

void tarnxml::TraceEnter(int, const char* operation) { Write(">", operation, nullptr); }

void tarnxml::TracePassage(int, const char* message) { Write("-", message, nullptr); }

void tarnxml::TraceExit(int, const char* operation, HRESULT result) {
  char code[16];
  // The cast gives %X the unsigned value it expects: E_FAIL prints as 0x80004005, ten characters
  // that fit the buffer with their terminator.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  Write("<", operation, code);
}

MORTrace::MORTrace(const char* name, const char*, MORTraMode, const char*, int) {
  try {
    _name = MORUnicodeString(name);
  } catch (const std::bad_alloc&) {
  }
}
