// libFuzzer target: the whole build of a folder made from the bytes (see folder_build_entry.cpp).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = tarnxml_fuzz::CheckFolderBuild(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "folder build property failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
