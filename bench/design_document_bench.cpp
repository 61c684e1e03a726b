// How long the design-document reader takes on a large product of n
// instances: half of them at the top naming part documents, the other half
// in n/20 components of ten instances each, and a few links, every element with a uuid, a name and a description (a
// share of them holding references), on CRLF lines. Prints the time per
// document and the bytes per second.
//
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DTARNXML_BUILD_BENCH=ON
//   cmake --build build-rel --target design_document_bench
//   build-rel/bench/design_document_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/design/design_document.h"

namespace {

std::string Uuid(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "5b0f2d3e-8c41-4b0e-9a57-%012x", i);
  return text;
}

std::string Instance(int i, const std::string& reference) {
  std::string name = i % 7 == 0 ? "Bolt &amp; nut &#x263A; " : "Bolt ";
  return "  <Instance uuid=\"" + Uuid(i) + "\" name=\"" + name + std::to_string(i) +
         "\" description=\"M6 x 20\" reference=\"" + reference + "\"/>\r\n";
}

std::string LargeProduct(int n) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DesignDocument uuid=\"" + Uuid(0) +
                     "\" name=\"Plant\" description=\"A large product\">\r\n";
  int id = 1;
  for (int i = 0; i < n / 2; ++i) text += Instance(id++, "parts/P" + std::to_string(i % 500) + ".MORPart");
  for (int c = 0; c < n / 20; ++c) {
    text += "  <Component id=\"c" + std::to_string(c) + "\" uuid=\"" + Uuid(id++) + "\" name=\"Group\">\r\n";
    for (int k = 0; k < 10; ++k) text += "  " + Instance(id++, "Sub" + std::to_string(k) + ".MORProduct");
    text += "  </Component>\r\n";
  }
  for (int c = 0; c < n / 20; c += 100) text += Instance(id++, "#c" + std::to_string(c));
  for (int l = 0; l < 10; ++l) text += "  <Link document=\"Plant" + std::to_string(l) + ".MORDrawing\"/>\r\n";
  return text + "</DesignDocument>\r\n";
}

void BM_ParseLargeProduct(benchmark::State& state) {
  const std::string bytes = LargeProduct(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tarnxml::DesignDocument doc;
    std::string error;
    if (FAILED(tarnxml::ParseDesignDocument("/job/Plant.MORProduct", bytes, doc, error))) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(doc.instances.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseLargeProduct)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
