// How the linked-document finder's collect grows.
//
// BM_FlatFolder: n part documents, all queued (10,000 and 100,000): the time
// per document should stay about the same.
// BM_FlatFolderWindowsNames: the same folders where names compare as on
// Windows (the real system behind an env that says so): every document's
// path is spelled as its folders list it, each folder listed once per
// collect; its time per document should stay near BM_FlatFolder's.
// BM_WideExpansion: a product placing 1,000 instances of a product that
// places 1,000 instances of one part: a tree of 1,000,000 nodes made of three
// documents. The collect sees three documents and 2,000 instances; its time
// must not grow with the size of the expanded tree.
// BM_DiamondChain: d levels, each product placing the next one twice: 2^d
// paths to the bottom (about 1,000,000 for d = 20) through d + 1 documents.
// BM_DeepChain: a chain of n products, each placing the next (1,000 and
// 10,000 deep).
// Each size prints its time per collect; the folder is made once per size,
// outside the timed loop, and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/design/MORProductStructure.h"
#include "platform/design/components.h"
#include "platform/env/env.h"
#include "platform/objects/MORObjectModeler.h"

namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tarnxml-finder-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    _path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  std::string Write(const std::string& name, const std::string& body) {
    std::string path = (_path / name).string();
    std::ofstream out(path);
    out << "<DesignDocument name=\"" << name << "\">\n" << body << "</DesignDocument>\n";
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    return path;
  }

  std::vector<std::string> queued;

 private:
  fs::path _path;
};

std::string Name(const char* stem, long i, const char* type) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%07ld.%s", stem, i, type);
  return name;
}

std::string Instances(const std::string& target, long count) {
  std::string body;
  for (long i = 0; i < count; ++i)
    body += "  <Instance name=\"I." + std::to_string(i + 1) + "\" reference=\"" + target + "\"/>\n";
  return body;
}

Folder& Cached(const std::string& key, const std::function<void(Folder&)>& make) {
  static std::map<std::string, std::unique_ptr<Folder>> folders;
  auto& folder = folders[key];
  if (!folder) {
    folder = std::make_unique<Folder>();
    make(*folder);
  }
  return *folder;
}

// One collect over the folder's queued documents; false when it failed.
bool Collect(const Folder& folder, int& returned) {
  tarnxml::RegisterDesignComponents();  // what the builder does at start-up
  MORObject object(MOR_FINDER_TYPE_NAME);
  MORIDocDocLinksFinder* raw = nullptr;
  if (FAILED(object.QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&raw))) || !raw) return false;
  MORIDocDocLinksFinder_var finder;
  finder.Attach(raw);
  for (const std::string& path : folder.queued) finder->AddDocument(MORUnicodeString(path));
  MOROmxList refs;
  if (FAILED(finder->CollectReferences(refs))) return false;
  returned = refs.Size();
  return true;
}

void Run(benchmark::State& state, const Folder& folder, int expected) {
  for (auto _ : state) {
    int returned = 0;
    if (!Collect(folder, returned) || returned != expected) {
      state.SkipWithError("the collect failed or returned the wrong number of references");
      break;
    }
    benchmark::DoNotOptimize(returned);
  }
}

void BM_FlatFolder(benchmark::State& state) {
  const long n = state.range(0);
  Folder& folder = Cached("flat" + std::to_string(n), [n](Folder& f) {
    for (long i = 0; i < n; ++i) f.queued.push_back(f.Write(Name("p", i, "MORPart"), ""));
  });
  Run(state, folder, static_cast<int>(n));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlatFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The real system, taken for one whose names compare as Windows compares
// them.
class WindowsNames : public tarnxml::EnvWrapper {
 public:
  WindowsNames() : EnvWrapper(tarnxml::Env::Default()) {}
  tarnxml::FileNaming Naming() override { return tarnxml::FileNaming::kWindows; }
  bool FileAccessAhead(const std::string& path, tarnxml::Status& status) override {
    return target()->FileAccessAhead(path, status);
  }
};

void BM_FlatFolderWindowsNames(benchmark::State& state) {
  const long n = state.range(0);
  Folder& folder = Cached("flat" + std::to_string(n), [n](Folder& f) {
    for (long i = 0; i < n; ++i) f.queued.push_back(f.Write(Name("p", i, "MORPart"), ""));
  });
  WindowsNames env;
  tarnxml::ScopedEnv scope(&env);
  Run(state, folder, static_cast<int>(n));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlatFolderWindowsNames)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_WideExpansion(benchmark::State& state) {
  const long fan = state.range(0);
  Folder& folder = Cached("wide" + std::to_string(fan), [fan](Folder& f) {
    f.Write("Leaf.MORPart", "");
    f.Write("Mid.MORProduct", Instances("Leaf.MORPart", fan));
    f.queued.push_back(f.Write("Top.MORProduct", Instances("Mid.MORProduct", fan)));
  });
  Run(state, folder, 1);
  state.counters["expanded_nodes"] = static_cast<double>(fan * fan);
}
BENCHMARK(BM_WideExpansion)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiamondChain(benchmark::State& state) {
  const long depth = state.range(0);
  Folder& folder = Cached("diamond" + std::to_string(depth), [depth](Folder& f) {
    f.Write(Name("d", depth, "MORPart"), "");
    for (long i = depth - 1; i >= 0; --i) {
      std::string next = Name("d", i + 1, i + 1 == depth ? "MORPart" : "MORProduct");
      std::string path = f.Write(Name("d", i, "MORProduct"), Instances(next, 2));
      if (i == 0) f.queued.push_back(path);
    }
  });
  Run(state, folder, 1);
  state.counters["paths"] = static_cast<double>(1L << depth);
}
BENCHMARK(BM_DiamondChain)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeepChain(benchmark::State& state) {
  const long depth = state.range(0);
  Folder& folder = Cached("deep" + std::to_string(depth), [depth](Folder& f) {
    f.Write(Name("c", depth, "MORProduct"), "");
    for (long i = depth - 1; i >= 0; --i) {
      std::string path = f.Write(Name("c", i, "MORProduct"), Instances(Name("c", i + 1, "MORProduct"), 1));
      if (i == 0) f.queued.push_back(path);
    }
  });
  Run(state, folder, 1);
}
BENCHMARK(BM_DeepChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
