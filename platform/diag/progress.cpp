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

const char* ProgressPhaseName(ProgressPhase phase) {
  switch (phase) {
    case ProgressPhase::kListing:
      return "listing";
    case ProgressPhase::kReadingDesignDocuments:
      return "reading design documents";
    case ProgressPhase::kBuildingNodes:
      return "building nodes";
    case ProgressPhase::kWriting:
      return "writing";
  }
  return "";
}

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
  state.sink->OnPhase(phase);
}

void ProgressStep() {
  ProgressState& state = t_progress;
  if (!state.sink) return;
  if (++state.count % kProgressStride == 0) state.sink->OnCount(state.phase, state.count);
}

}  // namespace tarnxml
