// Progress of a build, for a host that wants to show it while it runs.
//
// A host derives from tarnxml::ProgressSink and hands it to a builder with
// MORConverterTARNBuilder::SetProgressSink() before Build(). The builder then
// reports, on the thread that runs Build(), each phase as it begins (count 0)
// and the items of that phase every tarnxml::kProgressStride items (documents
// read, nodes built), so a sink is called a few thousand times even on a large
// run. A builder without a sink pays one test per report.
#ifndef TARNXML_PROGRESS_H
#define TARNXML_PROGRESS_H

#include <cstdint>

namespace tarnxml {

enum class ProgressPhase {
  kListing,                 // listing the folder and sorting its files
  kReadingDesignDocuments,  // opening the design documents of the structure
  kBuildingNodes,           // building the nodes of the document
  kWriting,                 // writing the document
};

// "listing", "reading design documents", "building nodes", "writing".
inline const char* ProgressPhaseName(ProgressPhase phase) {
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

constexpr uint64_t kProgressStride = 256;

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // `phase` has begun (`count` 0) or has counted `count` items so far.
  virtual void OnProgress(ProgressPhase phase, uint64_t count) = 0;
};

}  // namespace tarnxml

#endif
