// The check that no model reference reaches itself through the targets of
// its instances, for the linked-document finder. What it has walked to the
// end stays known free of cycles from one collect to the next, so that each
// reference is walked a bounded number of times however many paths lead to
// it.
#ifndef TARNXML_PLATFORM_DESIGN_REFERENCE_CYCLES_H
#define TARNXML_PLATFORM_DESIGN_REFERENCE_CYCLES_H

#include <cstddef>
#include <vector>

#include "platform/design/product_model.h"

namespace tarnxml {

class ReferenceCycles {
 public:
  // Walks the structure below each of `starts` (references of a session that
  // holds `referenceCount` of them) and reports each cycle met once; true
  // when there was one, and then forgets what this call walked, so that a
  // later call reports the cycles again.
  bool Refuse(const std::vector<ModelReference*>& starts, size_t referenceCount);

 private:
  // Walks the structure below `start` with an explicit stack and reports
  // every cycle met; true when there was one. References walked to the end
  // are marked in `_walked` (and listed in `walkedNow`) and not walked again.
  bool Walk(ModelReference* start, std::vector<ModelReference*>& walkedNow);

  // Per reference (by ordinal): walked to the end (free of cycles, or its
  // cycles reported); position on the walk's stack plus one while on it.
  std::vector<bool> _walked;
  std::vector<size_t> _stackPos;
};

}  // namespace tarnxml

#endif
