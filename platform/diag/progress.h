// Progress of a build inside the library. The sink a host gave the builder
// (tarnxml/Progress.h) is installed on the building thread for the duration
// of Build(), with the builder's stop request; the steps of the build report
// through ProgressBegin() and ProgressStep(). Without a sink a report costs a
// thread-local test and, during a build, one load of the stop request.
//
// Every report is also where a build can be stopped: once the stop request
// is seen, the report returns false, no more reports reach the sink, and the
// step that made it gives up with a failure, which the build turns into one
// error. A stop that is seen stays seen until the installation ends.
#ifndef TARNXML_PLATFORM_DIAG_PROGRESS_H
#define TARNXML_PLATFORM_DIAG_PROGRESS_H

#include <atomic>
#include <cstddef>

#include "tarnxml/Progress.h"

namespace tarnxml {

// Installs `sink` for the calling thread (null removes it) and returns the
// sink it replaces. The sink is borrowed: it must outlive its installation.
ProgressSink* SetProgressSink(ProgressSink* sink);

// Installs a sink and a stop request (both borrowed, either may be null) for
// the lifetime of the guard; the reports count afresh.
class ScopedProgressSink {
 public:
  explicit ScopedProgressSink(ProgressSink* sink, const std::atomic<bool>* stop = nullptr);
  ~ScopedProgressSink();
  ScopedProgressSink(const ScopedProgressSink&) = delete;
  ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;

 private:
  ProgressSink* _previousSink;
  const std::atomic<bool>* _previousStop;
  bool _previousStopped;
};

// Called by the library: a phase begins, and one more item of it is done.
// False when the build is to stop: the caller gives up with a failure.
[[nodiscard]] bool ProgressBegin(ProgressPhase phase);
[[nodiscard]] bool ProgressStep();

// Whether a report has seen the stop request (a step that runs long without
// reporting asks this to end early). When it has and `messagesBefore` is
// given, it receives how many messages the thread's log held at that moment:
// what came after arose from giving up, not from the folder.
bool ProgressStopped(size_t* messagesBefore = nullptr);

}  // namespace tarnxml

#endif
