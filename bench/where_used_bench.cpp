// How the where-used suggestion for a name that nothing answers grows with
// the length of the name asked for. A document of 500 names of 2,000
// letters (about 2 MB); names of 20, 2,000 and 60,000 letters are looked for
// in it, none of them there. Prints the time for each length and, at the
// end, the ratio of the longest name's time to the shortest's against the
// ratio of the lengths: the suggestion is linear in the document, so the
// ratio stays near 1 however long the name (a whole edit distance with every
// name would give about the ratio of the lengths, 3,000).
//
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DTARNXML_BUILD_BENCH=ON
//   cmake --build build-rel --target where_used_bench
//   build-rel/bench/where_used_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "views/exchange_reader.h"
#include "views/where_used.h"

namespace {

constexpr int kNames = 500;
constexpr size_t kNameLength = 2000;

// `length` letters of a fixed pseudo-random sequence from `seed`.
std::string Letters(size_t length, uint32_t seed) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += static_cast<char>('a' + (seed >> 16) % 26);
  }
  return text;
}

const tarnxml::ExchangeData& Document() {
  static const tarnxml::ExchangeData document = [] {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARNXML><ProductStructure>\n";
    for (int i = 0; i < kNames; ++i) {
      const std::string name = Letters(kNameLength, static_cast<uint32_t>(i + 1));
      const std::string id = std::to_string(i);
      text += "<Product id=\"N" + id + "\"><UniqueID External=\"u" + id + "\"/><ID>" + name + "</ID><Name>" + name +
              "</Name></Product>\n";
    }
    text += "</ProductStructure></TARNXML>\n";
    tarnxml::ExchangeData read;
    const tarnxml::ViewStatus status = tarnxml::ParseExchangeDocument(text, "bench.xml", read);
    if (!status.ok()) {
      std::fprintf(stderr, "the benchmark's document does not read: %s\n", status.AsLine().c_str());
      std::exit(1);
    }
    return read;
  }();
  return document;
}

void BM_Suggestion(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const std::string what = Letters(length, 99991);
  const tarnxml::ExchangeData& document = Document();
  uint64_t cells = 0;
  for (auto _ : state) benchmark::DoNotOptimize(tarnxml::NearestNames(document, what, &cells));
  state.counters["cells"] = static_cast<double>(cells);
  state.SetComplexityN(static_cast<int64_t>(length));
}
BENCHMARK(BM_Suggestion)->Arg(20)->Arg(2000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the time per length so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        // With --benchmark_repetitions, the fastest repetition counts.
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        auto [it, added] = _seconds.emplace(run.complexity_n, seconds);
        if (!added && seconds < it->second) it->second = seconds;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    if (_seconds.size() < 2) return;
    const auto& small = *_seconds.begin();
    const auto& large = *_seconds.rbegin();
    std::printf(
        "suggestion: a name of %lld letters %.3f ms, of %lld letters %.3f ms; time ratio %.2f for a length "
        "ratio of %.0f\n",
        static_cast<long long>(small.first), small.second * 1e3, static_cast<long long>(large.first),
        large.second * 1e3, large.second / small.second,
        static_cast<double>(large.first) / static_cast<double>(small.first));
  }

 private:
  std::map<int64_t, double> _seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
