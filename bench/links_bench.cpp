// How the engine's closure over pointed documents grows with the number of
// documents. A generated folder of n drawings, each linking to the next three
// (so every document is offered up to three times and the duplicate test does
// real work); Init is given the first and closes over all n. Prints the time
// for each size and, at the end, the ratio of the largest to the smallest
// against the ratio of their sizes: about equal means linear growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarnxml/MORConverterXWOLDEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFanOut = 3;

std::string DocName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%07d.MORDrawing", i);
  return name;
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
      out << "<DesignDocument name=\"D" << i << "\">\n";
      for (int k = 1; k <= kFanOut && i + k < n; ++k) out << "  <Link document=\"" << DocName(i + k) << "\"/>\n";
      out << "</DesignDocument>\n";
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

void BM_Closure(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MORListValMORUnicodeString given;
  given.Append(MORUnicodeString(FolderOf(n).First()));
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
BENCHMARK(BM_Closure)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

// Keeps the time per size so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        _seconds[run.complexity_n] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    if (_seconds.size() < 2) return;
    const auto& small = *_seconds.begin();
    const auto& large = *_seconds.rbegin();
    std::printf("closure of %lld documents: %.1f ms; of %lld: %.1f ms; time ratio %.2f for a size ratio of %.0f\n",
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
