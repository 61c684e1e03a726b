// The trace: entry, passage and exit records of the builder's operations.
//
// Off by default. The environment variable TARNXML_TRACE set to a non-empty
// value other than "0" switches it on (read once, at the first record);
// tarnxml::SetTraceEnabled() switches it for the rest of the process. Records go to
// standard error, one line each, through the current tarnxml::Env.
#ifndef TARNXML_PLATFORM_DIAG_MORTRACE_H
#define TARNXML_PLATFORM_DIAG_MORTRACE_H

#include "tarnxml/MORTypes.h"

namespace tarnxml {
void SetTraceEnabled(bool enabled);
bool TraceEnabled();

void TraceEnter(int level, const char* operation);
void TracePassage(int level, const char* message);
void TraceExit(int level, const char* operation, HRESULT result);
}  // namespace tarnxml

#define WOLD_ENTREE(level, operation)                                       \
  do {                                                                      \
    if (tarnxml::TraceEnabled()) tarnxml::TraceEnter((level), (operation)); \
  } while (0)
#define WOLD_PASSAGE(level, message)                                        \
  do {                                                                      \
    if (tarnxml::TraceEnabled()) tarnxml::TracePassage((level), (message)); \
  } while (0)
#define WOLD_SORTIE_HRESULT(level, operation, result)                                \
  do {                                                                               \
    if (tarnxml::TraceEnabled()) tarnxml::TraceExit((level), (operation), (result)); \
  } while (0)

// A named trace channel, as the host creates them. Channels only carry a name
// here: every record goes to the one trace output above.
enum MORTraMode { MORTraModeDefault = 0 };
class MORTrace {
 public:
  MORTrace(const char* name, const char* description, MORTraMode mode, const char* output, int size);
  const MORUnicodeString& Name() const { return _name; }

 private:
  MORUnicodeString _name;
};

#endif
