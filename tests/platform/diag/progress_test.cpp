// Progress reports of the library: the sink of a thread and the phases and
// counts of a build.
#include "platform/diag/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ScratchFolder.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

class RecordingSink : public tarnxml::ProgressSink {
 public:
  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override {
    events.push_back({phase, static_cast<long long>(count)});
  }
  std::vector<std::pair<tarnxml::ProgressPhase, long long>> events;  // count 0: a phase began
};

TEST(ProgressTest, SinkHearsPhasesAndEveryStrideOfItems) {
  RecordingSink sink;
  {
    tarnxml::ScopedProgressSink installed(&sink);
    EXPECT_TRUE(tarnxml::ProgressBegin(tarnxml::ProgressPhase::kReadingDesignDocuments));
    for (uint64_t i = 0; i < 2 * tarnxml::kProgressStride + 3; ++i) EXPECT_TRUE(tarnxml::ProgressStep());
    EXPECT_TRUE(tarnxml::ProgressBegin(tarnxml::ProgressPhase::kBuildingNodes));
    for (uint64_t i = 0; i < tarnxml::kProgressStride; ++i) EXPECT_TRUE(tarnxml::ProgressStep());
  }
  // Removed with the guard: nothing more arrives.
  EXPECT_TRUE(tarnxml::ProgressBegin(tarnxml::ProgressPhase::kWriting));
  EXPECT_TRUE(tarnxml::ProgressStep());

  using P = tarnxml::ProgressPhase;
  const std::vector<std::pair<P, long long>> expected = {
      {P::kReadingDesignDocuments, 0},
      {P::kReadingDesignDocuments, static_cast<long long>(tarnxml::kProgressStride)},
      {P::kReadingDesignDocuments, static_cast<long long>(2 * tarnxml::kProgressStride)},
      {P::kBuildingNodes, 0},  // the count starts again with the phase
      {P::kBuildingNodes, static_cast<long long>(tarnxml::kProgressStride)},
  };
  EXPECT_EQ(expected, sink.events);
}

TEST(ProgressTest, SinkBelongsToTheThreadThatInstalledIt) {
  RecordingSink sink;
  tarnxml::ScopedProgressSink installed(&sink);
  std::thread other([] {
    bool goOn = tarnxml::ProgressBegin(tarnxml::ProgressPhase::kListing);
    for (uint64_t i = 0; i < tarnxml::kProgressStride; ++i) goOn = tarnxml::ProgressStep() && goOn;
    EXPECT_TRUE(goOn);
  });
  other.join();
  EXPECT_TRUE(sink.events.empty());
}

// A build reports its four phases in order, and counts in the three that
// have many items: files listed, design documents read, nodes built.
TEST(ProgressTest, BuildReportsItsPhasesAndCounts) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  const int parts = 300;
  for (int i = 0; i < parts; ++i) {
    std::string name = "Part" + std::to_string(1000 + i);
    ASSERT_FALSE(folder.Write(name + ".MORPart", "<DesignDocument name=\"" + name + "\"/>\n").empty());
  }
  RecordingSink sink;
  {
    MORConverterTARNBuilder builder(MORUnicodeString(folder.path()), tarnGen_Param());
    builder.SetProgressSink(&sink);
    ASSERT_EQ(S_OK, builder.Build());
  }

  // Each part gives a reference node and a representation node.
  using P = tarnxml::ProgressPhase;
  const long long stride = static_cast<long long>(tarnxml::kProgressStride);
  const std::vector<std::pair<P, long long>> expected = {
      {P::kListing, 0},
      {P::kListing, stride},
      {P::kReadingDesignDocuments, 0},
      {P::kReadingDesignDocuments, stride},
      {P::kBuildingNodes, 0},
      {P::kBuildingNodes, stride},
      {P::kBuildingNodes, 2 * stride},
      {P::kWriting, 0},
  };
  ASSERT_LT(2 * stride, 2 * parts);
  ASSERT_GT(3 * stride, 2 * parts);
  EXPECT_EQ(expected, sink.events);
}

}  // namespace
