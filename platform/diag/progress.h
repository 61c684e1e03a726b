// Progress of a build, for a program that wants to show it while it runs.
//
// The library reports the phase it enters and counts the items of that phase
// (documents read, nodes built, elements written); a program that wants to
// know installs a sink for the thread that runs the build. Without a sink a
// report costs a thread-local test. With one, counts reach the sink every
// tarnxml::kProgressStride items, so a sink is called a few thousand times even on
// a large run.
#ifndef TARNXML_PLATFORM_MORPROGRESS_H
#define TARNXML_PLATFORM_MORPROGRESS_H

#include <cstdint>

namespace tarnxml {

enum class ProgressPhase {
  kListing,                 // listing the folder and sorting its files
  kReadingDesignDocuments,  // opening the design documents of the structure
  kBuildingNodes,           // building the nodes of the document
  kWriting,                 // writing the document
};

// "listing", "reading design documents", "building nodes", "writing".
const char* ProgressPhaseName(ProgressPhase phase);

constexpr uint64_t kProgressStride = 256;

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A phase begins; its count starts from 0.
  virtual void OnPhase(ProgressPhase phase) = 0;
  // The current phase has counted `count` items so far.
  virtual void OnCount(ProgressPhase phase, uint64_t count) = 0;
};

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
