// Root filtering on large hand-made structures: the time per reference should
// stay flat as the structure grows, however much its sub-assemblies are
// shared (each reference is walked once per filter).
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARNXML_BUILD_BENCH=ON
//   cmake --build build-bench --target filter_bench && build-bench/bench/filter_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "testing/memory_env.h"
#include "tests/support/model_doubles.h"

namespace {

// `layers` layers of `width` documents; every reference places `fanOut`
// references of the next layer, so a bottom reference is reached along
// fanOut^layers paths. The finder lists every document, bottom layer first.
struct Structure {
  tarnxml_test::FakeModel model;
  tarnxml::MemoryEnv env;
  std::vector<MORIPrdASMReference*> finderList;

  Structure(int layers, int width, int fanOut) {
    env.AddFolder("/bench/job", {});
    std::vector<std::vector<tarnxml_test::FakeReference*>> layer(static_cast<size_t>(layers));
    for (int l = 0; l < layers; ++l) {
      for (int k = 0; k < width; ++k) {
        std::string path = "/bench/job/L" + std::to_string(l) + "_" + std::to_string(k) + ".MORProduct";
        env.AddFile(path);
        layer[static_cast<size_t>(l)].push_back(model.AddReference(path));
      }
    }
    for (int l = 0; l + 1 < layers; ++l)
      for (int k = 0; k < width; ++k)
        for (int c = 0; c < fanOut; ++c)
          model.AddInstance(layer[static_cast<size_t>(l)][static_cast<size_t>(k)],
                            layer[static_cast<size_t>(l + 1)][static_cast<size_t>((k * fanOut + c) % width)], "I");
    for (int l = layers - 1; l >= 0; --l)
      for (auto* reference : layer[static_cast<size_t>(l)]) finderList.push_back(reference);
  }
};

void BM_FilterStructureMode(benchmark::State& state) {
  const int layers = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  Structure structure(layers, width, 3);
  tarnxml::ScopedEnv scope(&structure.env);
  tarnGen_Param param;
  param.structureMode = 1;
  for (auto _ : state) {
    MOROmxList list;
    for (MORIPrdASMReference* reference : structure.finderList) list.Append(reference);
    TARNBuilderImpl builder("/bench/job", param);
    if (FAILED(builder._FilterReferenceList(list)) || list.Size() != width) {
      state.SkipWithError("unexpected filter result");
      break;
    }
  }
  const int64_t references = static_cast<int64_t>(layers) * width;
  state.counters["references"] = static_cast<double>(references);
  state.counters["per_reference"] = benchmark::Counter(static_cast<double>(references) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterStructureMode)
    ->Args({10, 100})
    ->Args({100, 100})
    ->Args({1000, 100})
    ->Args({100, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
