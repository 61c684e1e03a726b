#include "platform/design/reference_cycles.h"

#include "platform/design/cycle_message.h"
#include "platform/diag/messages.h"

namespace tarnxml {

bool ReferenceCycles::Refuse(const std::vector<ModelReference*>& starts, size_t referenceCount) {
  _walked.resize(referenceCount, false);
  _stackPos.resize(referenceCount, 0);
  std::vector<ModelReference*> walkedNow;
  bool cyclic = false;
  for (ModelReference* start : starts) cyclic = Walk(start, walkedNow) || cyclic;
  if (cyclic) {
    // What this call walked is not known free of cycles: a later call walks
    // it again and reports the cycles again.
    for (ModelReference* reference : walkedNow) _walked[reference->ordinal()] = false;
  }
  return cyclic;
}

bool ReferenceCycles::Walk(ModelReference* start, std::vector<ModelReference*>& walkedNow) {
  if (_walked[start->ordinal()]) return false;
  struct Frame {
    ModelReference* ref;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{start, 0});
  _stackPos[start->ordinal()] = 1;
  bool cyclic = false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.ref->instances.size()) {
      ModelReference* child = top.ref->instances[top.next++]->target;
      if (!child || _walked[child->ordinal()]) continue;
      size_t onStack = _stackPos[child->ordinal()];
      if (onStack != 0) {
        // The instance just taken closes a cycle: tell it, and go on as if
        // that instance were not there, so that other cycles are found too.
        std::vector<CycleStep> steps;
        for (size_t i = onStack - 1; i < stack.size(); ++i) {
          const ModelInstance* instance = stack[i].ref->instances[stack[i].next - 1];
          steps.push_back(CycleStep{stack[i].ref->Label(), instance->name, stack[i].ref->documentPath, instance->line});
        }
        ReportError(CycleMessage(steps));
        cyclic = true;
        continue;
      }
      _stackPos[child->ordinal()] = stack.size() + 1;
      stack.push_back(Frame{child, 0});  // `top` is not used after this
    } else {
      _walked[top.ref->ordinal()] = true;
      walkedNow.push_back(top.ref);
      _stackPos[top.ref->ordinal()] = 0;
      stack.pop_back();
    }
  }
  return cyclic;
}

}  // namespace tarnxml
