// How the engine's closure over pointed documents grows with the number of
// documents. n generated drawings, each linking to the next three (so every
// document is offered up to three times and the duplicate test does real
// work); Init is given the first and closes over all n. BM_Closure reads them
// from a folder on disk; BM_ClosureInMemory serves the same texts from memory
// through the platform's env, so that the figures show the engine and the
// document reading without the file system. Prints the time for each size
// and, at the end, for each benchmark the ratio of the largest size's time to
// the smallest's against the ratio of the sizes: about equal means linear
// growth (a list scanned for duplicates would give about its square).
//
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DTARNXML_BUILD_BENCH=ON
//   cmake --build build-rel --target links_bench
//   build-rel/bench/links_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "testing/memory_env.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFanOut = 3;

std::string DocName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%07d.MORDrawing", i);
  return name;
}

std::string DocText(int i, int n) {
  std::string text = "<DesignDocument name=\"D" + std::to_string(i) + "\">\n";
  for (int k = 1; k <= kFanOut && i + k < n; ++k) text += "  <Link document=\"" + DocName(i + k) + "\"/>\n";
  return text + "</DesignDocument>\n";
}

// A folder of n linked documents, made once per size and removed at exit.
class LinkedFolder {
 public:
  explicit LinkedFolder(int n) {
    std::string pattern = (fs::temp_directory_path() / "tarnxml-links-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    _path = pattern;
    for (int i = 0; i < n; ++i) {
      std::ofstream out(_path / DocName(i));
      out << DocText(i, n);
      if (!out) {
        std::fprintf(stderr, "cannot write the benchmark's documents in %s\n", _path.c_str());
        std::exit(1);
      }
    }
  }
  ~LinkedFolder() {
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  std::string First() const { return (_path / DocName(0)).string(); }

 private:
  fs::path _path;
};

LinkedFolder& FolderOf(int n) {
  static std::map<int, std::unique_ptr<LinkedFolder>> folders;
  auto& folder = folders[n];
  if (!folder) folder = std::make_unique<LinkedFolder>(n);
  return *folder;
}

// The same documents held in memory under "/mem/", sealed from the disk.
struct InMemoryFolder {
  explicit InMemoryFolder(int n) {
    env.Seal();
    for (int i = 0; i < n; ++i) env.AddFile(Path(i), DocText(i, n));
  }
  static std::string Path(int i) { return "/mem/" + DocName(i); }

  tarnxml::MemoryEnv env;
};

void RunClosure(benchmark::State& state, const std::string& first, int n) {
  MORListValMORUnicodeString given;
  given.Append(MORUnicodeString(first));
  for (auto _ : state) {
    MORConverterXWOLDEngine engine;
    engine.Init(given);
    if (engine.FileList().Size() != n) {
      state.SkipWithError("the closure did not reach every document");
      break;
    }
    benchmark::DoNotOptimize(engine.FileList().Size());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Closure(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RunClosure(state, FolderOf(n).First(), n);
}
BENCHMARK(BM_Closure)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

void BM_ClosureInMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  InMemoryFolder folder(n);
  tarnxml::ScopedEnv scope(&folder.env);
  RunClosure(state, InMemoryFolder::Path(0), n);
}
BENCHMARK(BM_ClosureInMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

// Keeps each benchmark's time per size so that the ratios can be printed
// after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        // With --benchmark_repetitions, the fastest repetition counts.
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        auto [it, added] = _seconds[run.run_name.function_name].emplace(run.complexity_n, seconds);
        if (!added && seconds < it->second) it->second = seconds;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const auto& [name, bySize] : _seconds) {
      if (bySize.size() < 2) continue;
      const auto& small = *bySize.begin();
      const auto& large = *bySize.rbegin();
      std::printf("%s: %lld documents %.1f ms, %lld documents %.1f ms; time ratio %.2f for a size ratio of %.0f\n",
                  name.c_str(), static_cast<long long>(small.first), small.second * 1e3,
                  static_cast<long long>(large.first), large.second * 1e3, large.second / small.second,
                  static_cast<double>(large.first) / static_cast<double>(small.first));
    }
  }

 private:
  std::map<std::string, std::map<int64_t, double>> _seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
