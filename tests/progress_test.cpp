// Progress reports of the library and the program's progress line.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/diag/progress.h"
#include "support/ScratchFolder.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

// Keeps the reports as pairs in the order they arrive, so a test can compare the whole sequence at
// once and catches a missing, extra or misplaced report alike.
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
    // The inner block sets how long the sink stays installed, so the calls after it run with no
    // sink.
    tarnxml::ScopedProgressSink installed(&sink);
    EXPECT_TRUE(tarnxml::ProgressBegin(tarnxml::ProgressPhase::kReadingDesignDocuments));
    // Three steps beyond two full strides show that a remainder is not reported: only the counts
    // of one and two strides are expected, and the next phase then starts from 0.
    for (uint64_t i = 0; i < 2 * tarnxml::kProgressStride + 3; ++i) EXPECT_TRUE(tarnxml::ProgressStep());
    EXPECT_TRUE(tarnxml::ProgressBegin(tarnxml::ProgressPhase::kBuildingNodes));
    for (uint64_t i = 0; i < tarnxml::kProgressStride; ++i) EXPECT_TRUE(tarnxml::ProgressStep());
  }
  // Removed with the guard: nothing more arrives.
  EXPECT_TRUE(tarnxml::ProgressBegin(tarnxml::ProgressPhase::kWriting));
  // Begin and step must still return true with no sink, or the code doing the work would take a
  // missing listener for a request to stop.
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
  // The sink is installed on the test's own thread, while the steps below run on another one.
  tarnxml::ScopedProgressSink installed(&sink);
  std::thread other([] {
    bool goOn = tarnxml::ProgressBegin(tarnxml::ProgressPhase::kListing);
    // The step stands left of && so that it is made even after goOn has turned false. A whole
    // stride of steps is enough for a report to be due if the sink were heard here.
    for (uint64_t i = 0; i < tarnxml::kProgressStride; ++i) goOn = tarnxml::ProgressStep() && goOn;
    EXPECT_TRUE(goOn);
  });
  // Joining first means the other thread has finished all its steps before events is read.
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
    // Starting at 1000 gives all names four digits, Part1000 to Part1299, so they are distinct and
    // sort the same as text and as numbers.
    std::string name = "Part" + std::to_string(1000 + i);
    // Write returns an empty path on failure, so a full disk stops the test here and not in the
    // later comparison.
    ASSERT_FALSE(folder.Write(name + ".MORPart", "<DesignDocument name=\"" + name + "\"/>\n").empty());
  }
  // Declared before the builder, so the sink outlives the builder that holds its address.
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
  // These two checks tie the expected list to the stride: with 300 files and 600 nodes it must lie
  // between 201 and 299. A stride of 256, for example, gives one count (256) for the files and two
  // (256 and 512) for the nodes. Change the number of parts if the stride leaves that range.
  ASSERT_LT(2 * stride, 2 * parts);
  ASSERT_GT(3 * stride, 2 * parts);
  EXPECT_EQ(expected, sink.events);
}

// Reads back everything written to the stream, control sequences included. The flush and rewind
// are needed because a C stream may not go straight from writing to reading.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

TEST(ProgressLineTest, DrawsInPlaceAndErasesItself) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  {
    // A delay of zero lets the first report draw at once, and an interval of an hour holds back
    // later counts within a phase.
    ProgressLine line(out, std::chrono::seconds(0), std::chrono::hours(1));
    line.OnProgress(tarnxml::ProgressPhase::kListing, 0);
    line.OnProgress(tarnxml::ProgressPhase::kListing, 256);      // within the interval: not drawn
    line.OnProgress(tarnxml::ProgressPhase::kBuildingNodes, 0);  // a new phase is always drawn
  }
  // Each drawing starts with a carriage return and the terminal's erase-to-end-of-line sequence.
  // The third such pair has no text after it: it comes from the destructor at the end of the
  // block.
  EXPECT_EQ("\r\033[Ktarnxml: listing\r\033[Ktarnxml: building nodes\r\033[K", Contents(out));
  std::fclose(out);
}

TEST(ProgressLineTest, ShortRunShowsNothing) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  {
    ProgressLine line(out, std::chrono::hours(1));
    line.OnProgress(tarnxml::ProgressPhase::kListing, 0);
    line.OnProgress(tarnxml::ProgressPhase::kListing, 512);
    line.OnProgress(tarnxml::ProgressPhase::kWriting, 0);
    // The explicit erase and the destructor after it must both write nothing when no line was ever
    // drawn.
    line.Erase();
  }
  EXPECT_EQ("", Contents(out));
  std::fclose(out);
}

// The delay setting: plain decimal seconds are taken, anything else falls
// back to one second with a warning that names the value.
TEST(ProgressLineTest, DelayComesFromTheEnvironment) {
  using std::chrono::milliseconds;
  // An empty value counts as unset and gives no warning. The upper limit is inclusive: 86400 is
  // taken, 86401 is not. Forms that strtod would accept, such as 1e3, inf, 0x10 or a leading
  // space, must fall back.
  struct Case {
    const char* value;  // nullptr: unset
    long long expectMs;
    bool warns;
  } cases[] = {
      {nullptr, 1000, false}, {"", 1000, false},     {"0", 0, false},     {"0.25", 250, false},
      {"2", 2000, false},     {"3.", 3000, false},   {".5", 500, false},  {"86400", 86400000, false},
      {"86401", 1000, true},  {"-1", 1000, true},    {"abc", 1000, true}, {"1s", 1000, true},
      {"1e3", 1000, true},    {"inf", 1000, true},   {"nan", 1000, true}, {"0x10", 1000, true},
      {".", 1000, true},      {"1.2.3", 1000, true}, {" 1", 1000, true},
  };
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("TARNXML_PROGRESS_DELAY", c.value, 1);
    else
      ::unsetenv("TARNXML_PROGRESS_DELAY");
    // Filled beforehand so that the cases without a warning prove that the call clears the text.
    std::string warning = "left over";
    ProgressLine::Clock::duration delay = ProgressDelay(&warning);
    // A std::string must not be built from a null pointer, so the unset case gets a label.
    const std::string shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(c.expectMs, std::chrono::duration_cast<milliseconds>(delay).count()) << shown;
    if (c.warns) {
      EXPECT_NE(std::string::npos, warning.find(std::string("TARNXML_PROGRESS_DELAY='") + c.value + "'")) << warning;
    } else {
      EXPECT_EQ("", warning) << shown;
    }
  }
  ::unsetenv("TARNXML_PROGRESS_DELAY");
}

}  // namespace
