// TARNWalkPath: where the node walk stands (references.cpp, instances.cpp):
// the references from the root reference being built down to the one being
// built, outermost first, and the instances that lead along them. A
// reference met again on its own path is a cycle, and the path names the
// instances that close it.
#ifndef TARNXML_BUILDER_TARNWALKPATH_H
#define TARNXML_BUILDER_TARNWALKPATH_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/design/MORProductStructure.h"
#include "platform/design/cycle_message.h"

class TARNWalkPath {
 public:
  size_t Depth() const { return _references.size(); }
  // The root reference of the walk; the path must not be empty.
  MORIPrdASMReference* Outermost() const { return _references.front(); }
  // The reference being built; null outside the walk.
  MORIPrdASMReference* Innermost() const { return _references.empty() ? nullptr : _references.back(); }

  void Enter(MORIPrdASMReference* reference) { _references.push_back(reference); }
  void Leave() { _references.pop_back(); }
  // The instance of the innermost reference that leads to the next one, as
  // long as the walk is below it.
  void Through(MORIPrdASMInstance* instance) { _instances.push_back(instance); }
  void Back() { _instances.pop_back(); }

  // When `reference` is on the path: the steps from it round to it again
  // (each reference with the instance inside it that places the next; the
  // last one's instance places `reference`). Empty when it is not.
  std::vector<tarnxml::CycleStep> CycleTo(MORIPrdASMReference* reference) const {
    std::vector<tarnxml::CycleStep> steps;
    const auto seen = std::find(_references.begin(), _references.end(), reference);
    for (size_t i = static_cast<size_t>(seen - _references.begin()); i < _references.size(); ++i)
      steps.push_back(tarnxml::StepThrough(_references[i], i < _instances.size() ? _instances[i] : nullptr));
    return steps;
  }

 private:
  std::vector<MORIPrdASMReference*> _references;
  // _instances[i] is the instance inside _references[i] that places
  // _references[i + 1] (or the reference being entered).
  std::vector<MORIPrdASMInstance*> _instances;
};

#endif
