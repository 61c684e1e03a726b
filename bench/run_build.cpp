// One measured run of the library, for the benchmark script:
//
//   bench_build build FOLDER [--structure]   one Build of FOLDER (default parameters, or structure mode)
//   bench_build links FILE                   the engine's Init on the list that holds FILE
//
// A build prints the time of each of its phases as reported by the build's
// progress: from the start of Build to the first node (listing, reading the
// design documents, filtering the root references, the document skeleton),
// the nodes, the write, and the release of the builder (its document and the
// product structure) after Build returned. A links run prints the closure's time and size.
// Exits 1 when the build fails or the closure is empty.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/diag/messages.h"
#include "platform/diag/progress.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Notes when the build enters the node and write phases.
class PhaseClock : public tarnxml::ProgressSink {
 public:
  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override {
    if (count != 0) return;
    if (phase == tarnxml::ProgressPhase::kBuildingNodes) firstNode = Clock::now();
    if (phase == tarnxml::ProgressPhase::kWriting) writing = Clock::now();
  }

  Clock::time_point firstNode;
  Clock::time_point writing;
};

int Usage() {
  std::fprintf(stderr, "usage: bench_build build FOLDER [--structure] | bench_build links FILE\n");
  return 2;
}

void PrintMessages(const std::vector<tarnxml::Message>& messages) {
  for (const tarnxml::Message& message : messages)
    std::fprintf(stderr, "bench_build: %s\n", tarnxml::MessageLine(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode == "build" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--structure") == 0))) {
    tarnGen_Param param{};
    param.structureMode = argc == 4 ? 1 : 0;
    PhaseClock phases;
    const Clock::time_point start = Clock::now();
    HRESULT result;
    Clock::time_point built;
    std::vector<tarnxml::Message> messages;
    {
      MORConverterTARNBuilder builder(MORUnicodeString(argv[2]), param);
      builder.SetProgressSink(&phases);
      result = builder.Build();
      built = Clock::now();
      if (FAILED(result)) messages = builder.Messages();
    }
    const Clock::time_point end = Clock::now();
    if (FAILED(result)) {
      PrintMessages(messages);
      std::fprintf(stderr, "bench_build: the build of %s failed (0x%08X)\n", argv[2], static_cast<unsigned>(result));
      return 1;
    }
    std::printf(
        "to_first_node_seconds=%.6f\nnodes_seconds=%.6f\nwrite_seconds=%.6f\nrelease_seconds=%.6f\n"
        "build_seconds=%.6f\n",
        Seconds(start, phases.firstNode), Seconds(phases.firstNode, phases.writing), Seconds(phases.writing, built),
        Seconds(built, end), Seconds(start, end));
    return 0;
  }
  if (mode == "links" && argc == 3) {
    MORListValMORUnicodeString files;
    files.Append(MORUnicodeString(argv[2]));
    const Clock::time_point start = Clock::now();
    int documents;
    std::vector<tarnxml::Message> messages;
    {
      MORConverterXWOLDEngine engine;
      engine.Init(files);
      documents = engine.FileList().Size();
      messages = engine.Messages();
    }
    const Clock::time_point end = Clock::now();
    if (documents < 1) {
      PrintMessages(messages);
      return 1;
    }
    std::printf("closure_seconds=%.6f\ndocuments=%d\n", Seconds(start, end), documents);
    return 0;
  }
  return Usage();
}
