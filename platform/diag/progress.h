// Progress of a build inside the library. The sink a host gave the builder
// (tarnxml/Progress.h) is installed on the building thread for the duration
// of Build(); the steps of the build report through ProgressBegin() and
// ProgressStep(). Without a sink a report costs a thread-local test.
#ifndef TARNXML_PLATFORM_DIAG_PROGRESS_H
#define TARNXML_PLATFORM_DIAG_PROGRESS_H

#include "tarnxml/Progress.h"

namespace tarnxml {

// Installs `sink` for the calling thread (null removes it) and returns the
// sink it replaces. The sink is borrowed: it must outlive its installation.
ProgressSink* SetProgressSink(ProgressSink* sink);

// Installs a sink for the lifetime of the guard.
class ScopedProgressSink {
 public:
  explicit ScopedProgressSink(ProgressSink* sink) : _previous(SetProgressSink(sink)) {}
  ~ScopedProgressSink() { SetProgressSink(_previous); }
  ScopedProgressSink(const ScopedProgressSink&) = delete;
  ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;

 private:
  ProgressSink* _previous;
};

// Called by the library: a phase begins, and one more item of it is done.
void ProgressBegin(ProgressPhase phase);
void ProgressStep();

}  // namespace tarnxml

#endif
