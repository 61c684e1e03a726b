// Writes the job folder of a benchmark workload (see workloads.h):
//
//   bench_generate WORKLOAD FOLDER
//   bench_generate --version        prints the generator version
//   bench_generate --nodes WORKLOAD  prints the number of nodes its document holds
//
// FOLDER is made if needed and must hold no file of another workload. When
// every document is written, a hidden stamp file ".bench-workload" records the
// workload and the generator version, so that a script can tell a complete,
// current folder from one to make again. The listing of a build skips hidden
// files, so the stamp is no input of the build.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/workloads.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "bench_generate: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "bench_generate: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%d\n", kBenchGeneratorVersion);
    return 0;
  }
  const bool countOnly = argc == 3 && std::strcmp(argv[1], "--nodes") == 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_generate WORKLOAD FOLDER | --version | --nodes WORKLOAD\n");
    return 2;
  }
  BenchWorkload workload;
  std::string error;
  if (!MakeBenchWorkload(argv[countOnly ? 2 : 1], workload, error)) {
    std::fprintf(stderr, "bench_generate: %s\n", error.c_str());
    return 2;
  }
  if (countOnly) {
    std::printf("%llu\n", static_cast<unsigned long long>(workload.ExpectedNodes()));
    return 0;
  }
  const std::string folder = argv[2];
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "bench_generate: cannot make %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  const std::string stamp = folder + "/.bench-workload";
  std::remove(stamp.c_str());
  for (const BenchDocument& document : workload.documents)
    if (!WriteFile(folder + "/" + document.file, BenchDocumentText(workload, document))) return 1;
  char text[128];
  std::snprintf(text, sizeof text, "%s %d\n", workload.name.c_str(), kBenchGeneratorVersion);
  if (!WriteFile(stamp, text)) return 1;
  std::printf("%s: %zu documents, %llu nodes expected\n", workload.name.c_str(), workload.documents.size(),
              static_cast<unsigned long long>(workload.ExpectedNodes()));
  return 0;
}
