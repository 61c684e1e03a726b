// libFuzzer target: the design-document reader (see design_document_entry.cpp).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = tarnxml_fuzz::CheckDesignDocument(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "design document property failed: %s\n", problem.c_str());
    // Aborting makes libFuzzer record the input as a crash; the return value has no way to report
    // a broken property.
    std::abort();
  }
  return 0;
}
