#include "platform/diag/progress.h"

namespace {

struct ProgressState {
  MORProgressSink* sink = nullptr;
  MORProgressPhase phase = MORProgressPhase::kListing;
  uint64_t count = 0;
};

thread_local ProgressState t_progress;

}  // namespace

const char* MORProgressPhaseName(MORProgressPhase phase) {
  switch (phase) {
    case MORProgressPhase::kListing:
      return "listing";
    case MORProgressPhase::kReadingDesignDocuments:
      return "reading design documents";
    case MORProgressPhase::kBuildingNodes:
      return "building nodes";
    case MORProgressPhase::kWriting:
      return "writing";
  }
  return "";
}

MORProgressSink* MORSetProgressSink(MORProgressSink* sink) {
  MORProgressSink* previous = t_progress.sink;
  t_progress.sink = sink;
  return previous;
}

void MORProgressBegin(MORProgressPhase phase) {
  ProgressState& state = t_progress;
  if (!state.sink) return;
  state.phase = phase;
  state.count = 0;
  state.sink->OnPhase(phase);
}

void MORProgressStep() {
  ProgressState& state = t_progress;
  if (!state.sink) return;
  if (++state.count % kMORProgressStride == 0) state.sink->OnCount(state.phase, state.count);
}
