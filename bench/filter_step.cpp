// The steps of a build before its first node, alone, for structures whose
// full document is too large to build in a benchmark:
//
//   bench_filter FOLDER [--structure]
//
// Runs, on one builder and in Build's order, the listing, the extraction of
// the product structure, the filter of the root references and the document
// skeleton, and prints the time of each and of all four together
// (to_first_node_seconds: what a build spends before its first node), and
// the number of root references kept. Exits 1 when a step fails.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/messages.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int Fail(const char* step) {
  for (const tarnxml::Message& message : tarnxml::TakeMessages())
    std::fprintf(stderr, "bench_filter: %s\n", tarnxml::MessageLine(message).c_str());
  std::fprintf(stderr, "bench_filter: %s failed\n", step);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--structure") != 0)) {
    std::fprintf(stderr, "usage: bench_filter FOLDER [--structure]\n");
    return 2;
  }
  tarnGen_Param param{};
  param.structureMode = argc == 3 ? 1 : 0;
  TARNBuilderImpl builder(MORUnicodeString(argv[1]), param);
  MORListValMORUnicodeString nativeFiles;
  MORListValMORUnicodeString otherFiles;
  MOROmxList references;

  const Clock::time_point start = Clock::now();
  if (FAILED(builder._GetFiles(nativeFiles, otherFiles))) return Fail("the listing");
  const Clock::time_point listed = Clock::now();
  if (FAILED(builder._ExtractProductStructure(nativeFiles, references))) return Fail("the extraction");
  const Clock::time_point extracted = Clock::now();
  const int found = references.Size();
  if (FAILED(builder._FilterReferenceList(references))) return Fail("the filter");
  const Clock::time_point filtered = Clock::now();
  if (FAILED(builder._InitDOM())) return Fail("the skeleton");
  const Clock::time_point skeleton = Clock::now();

  std::printf(
      "listing_seconds=%.6f\nextract_seconds=%.6f\nfilter_seconds=%.6f\nskeleton_seconds=%.6f\n"
      "to_first_node_seconds=%.6f\nreferences=%d\nroots=%d\n",
      Seconds(start, listed), Seconds(listed, extracted), Seconds(extracted, filtered), Seconds(filtered, skeleton),
      Seconds(start, skeleton), found, references.Size());
  return 0;
}
