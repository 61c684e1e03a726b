// TARNInstanceWalk: the walk over the instances below a reference that the
// filter (which roots another root reaches) and the count of what a flat
// build leaves out both take. Depth first and in stored order, as a
// recursive walk would go, but on a stack of its own so that deep structures
// cannot exhaust the native one; it knows the references on the current path,
// so that a visitor can tell a cycle.
//
// A visitor decides what the walk does with what it meets:
//   HRESULT Listed(MORIPrdASMReference* reference, HRESULT listed)
//     a reference was entered and its instances listed (`listed` is the
//     listing's result); a failure ends the walk with it;
//   HRESULT Unresolved(MORIPrdASMReference* holder)
//     an instance of `holder` could not give its reference; ends the walk
//     with the result;
//   HRESULT Child(MORIPrdASMReference* child, TARNInstanceWalk& walk, bool& enter)
//     an instance of the top frame places `child` (not null); `enter` (false
//     on the call) says whether to walk below it; a failure ends the walk;
//   void Left(TARNInstanceWalk::Frame& done, TARNInstanceWalk::Frame* parent)
//     every instance of `done` was walked; `parent` is the frame below it,
//     null at the start reference.
#ifndef TARNXML_BUILDER_TARNINSTANCEWALK_H
#define TARNXML_BUILDER_TARNINSTANCEWALK_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "platform/design/MORProductStructure.h"

class TARNInstanceWalk {
 public:
  struct Frame {
    MORIPrdASMReference* reference;
    MORListOfMORIPrdASMInstance instances;
    // The next instance to walk; the one that placed the frame above is
    // instances[next - 1].
    int next = 0;
    // A visitor's own figure for the reference (the count of a flat build).
    int64_t sum = 0;
  };

  // The frames of the current path, the start reference first. A deque, so
  // that entering a reference moves none of the frames below it.
  const std::deque<Frame>& path() const { return _path; }
  Frame& top() { return _path.back(); }
  // The index in path() of `reference`, or -1 when it is not on the path.
  long IndexOnPath(MORIPrdASMReference* reference) const {
    auto found = _onPath.find(reference);
    return found == _onPath.end() ? -1 : static_cast<long>(found->second);
  }

  template <class Visitor>
  HRESULT Walk(MORIPrdASMReference* start, Visitor& visitor) {
    _path.clear();
    _onPath.clear();
    HRESULT hr = Enter(start, visitor);
    while (SUCCEEDED(hr) && !_path.empty()) {
      Frame& frame = _path.back();
      if (frame.next >= frame.instances.Size()) {
        Frame done = std::move(frame);
        _path.pop_back();
        _onPath.erase(done.reference);
        visitor.Left(done, _path.empty() ? nullptr : &_path.back());
        continue;
      }
      MORIPrdASMInstance* instance = frame.instances[frame.next++];
      if (!instance) continue;
      MORIPrdASMReference* child = nullptr;
      if (FAILED(instance->GetReferenceInstanceOf(child))) return visitor.Unresolved(frame.reference);
      if (!child) continue;
      bool enter = false;
      hr = visitor.Child(child, *this, enter);
      if (SUCCEEDED(hr) && enter) hr = Enter(child, visitor);
    }
    return hr;
  }

 private:
  template <class Visitor>
  HRESULT Enter(MORIPrdASMReference* reference, Visitor& visitor) {
    _onPath.emplace(reference, _path.size());
    _path.push_back(Frame{reference, MORListOfMORIPrdASMInstance(), 0, 0});
    return visitor.Listed(reference, reference->ListInstances(_path.back().instances));
  }

  std::deque<Frame> _path;
  std::unordered_map<MORIPrdASMReference*, size_t> _onPath;
};

#endif
