#include "platform/diag/progress.h"

namespace tarnxml {

namespace {

struct ProgressState {
  ProgressSink* sink = nullptr;
  ProgressPhase phase = ProgressPhase::kListing;
  uint64_t count = 0;
};

thread_local ProgressState t_progress;

}  // namespace

ProgressSink* SetProgressSink(ProgressSink* sink) {
  ProgressSink* previous = t_progress.sink;
  t_progress.sink = sink;
  return previous;
}

void ProgressBegin(ProgressPhase phase) {
  ProgressState& state = t_progress;
  if (!state.sink) return;
  state.phase = phase;
  state.count = 0;
  state.sink->OnProgress(phase, 0);
}

void ProgressStep() {
  ProgressState& state = t_progress;
  if (!state.sink) return;
  if (++state.count % kProgressStride == 0) state.sink->OnProgress(state.phase, state.count);
}

}  // namespace tarnxml
