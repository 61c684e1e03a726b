// The trace: entry, passage and exit records of the builder's operations.
//
// Off by default. The environment variable TARNXML_TRACE set to a non-empty
// value other than "0" switches it on (read once, at the first record);
// MORSetTraceEnabled() switches it for the rest of the process. Records go to
// standard error, one line each, through the current MOREnv.
#ifndef TARNXML_PLATFORM_MORTRACE_H
#define TARNXML_PLATFORM_MORTRACE_H

#include "tarnxml/MORTypes.h"

void MORSetTraceEnabled(bool enabled);
bool MORTraceEnabled();

void MORTraceEnter(int level, const char* operation);
void MORTracePassage(int level, const char* message);
void MORTraceExit(int level, const char* operation, HRESULT result);

#define WOLD_ENTREE(level, operation)                           \
  do {                                                          \
    if (MORTraceEnabled()) MORTraceEnter((level), (operation)); \
  } while (0)
#define WOLD_PASSAGE(level, message)                            \
  do {                                                          \
    if (MORTraceEnabled()) MORTracePassage((level), (message)); \
  } while (0)
#define WOLD_SORTIE_HRESULT(level, operation, result)                    \
  do {                                                                   \
    if (MORTraceEnabled()) MORTraceExit((level), (operation), (result)); \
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
