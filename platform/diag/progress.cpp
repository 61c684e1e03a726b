/*
 * Keeps the calling thread's progress in one thread-local record, which the guard sets up and the
 * reports share. A report checks the stop request before it calls the sink and again afterwards,
 * so a stop raised inside the sink takes effect at once.
 */
#include "platform/diag/progress.h"

#include "platform/diag/messages.h"

namespace tarnxml {

namespace {

struct ProgressState {
  ProgressSink* sink = nullptr;
  ProgressPhase phase = ProgressPhase::kListing;
  uint64_t count = 0;
  const std::atomic<bool>* stop = nullptr;
  bool stopped = false;
  size_t messagesAtStop = 0;
};

thread_local ProgressState t_progress;

// Whether the build goes on; the first sight of the stop request is kept.
bool GoOn(ProgressState& state) {
  // Testing the latch first means messagesAtStop is taken once and later messages cannot move it.
  if (state.stopped) return false;
  if (!state.stop || !state.stop->load(std::memory_order_relaxed)) return true;
  state.stopped = true;
  state.messagesAtStop = PeekMessages().size();
  return false;
}

}  // namespace

ProgressSink* SetProgressSink(ProgressSink* sink) {
  ProgressSink* previous = t_progress.sink;
  t_progress.sink = sink;
  return previous;
}

ScopedProgressSink::ScopedProgressSink(ProgressSink* sink, const std::atomic<bool>* stop)
    : _previousSink(SetProgressSink(sink)), _previousStop(t_progress.stop), _previousStopped(t_progress.stopped) {
  // The outer stop fields were saved above; clearing the latch keeps an earlier stop from ending
  // this build.
  t_progress.stop = stop;
  t_progress.stopped = false;
  t_progress.count = 0;
}

ScopedProgressSink::~ScopedProgressSink() {
  SetProgressSink(_previousSink);
  t_progress.stop = _previousStop;
  t_progress.stopped = _previousStopped;
}

bool ProgressBegin(ProgressPhase phase) {
  ProgressState& state = t_progress;
  if (!GoOn(state)) return false;
  if (!state.sink) return true;
  state.phase = phase;
  state.count = 0;
  state.sink->OnProgress(phase, 0);
  // The sink may have asked for the stop itself.
  return GoOn(state);
}

bool ProgressStep() {
  ProgressState& state = t_progress;
  if (!GoOn(state)) return false;
  if (!state.sink) return true;
  // Counts only while a sink is installed; a tail shorter than the stride goes unreported.
  if (++state.count % kProgressStride != 0) return true;
  state.sink->OnProgress(state.phase, state.count);
  return GoOn(state);
}

bool ProgressStopped(size_t* messagesBefore) {
  ProgressState& state = t_progress;
  // Polls the request itself, so a stop is noticed even between reports.
  GoOn(state);
  if (state.stopped && messagesBefore) *messagesBefore = state.messagesAtStop;
  return state.stopped;
}

}  // namespace tarnxml
