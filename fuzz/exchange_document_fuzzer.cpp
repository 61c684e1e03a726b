// libFuzzer target: the exchange-document reader (see exchange_document_entry.cpp).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

// Passes the raw bytes to the checker and turns a non-empty answer into a crash, which libFuzzer
// detects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = tarnxml_fuzz::CheckExchangeDocument(data, size);
  if (!problem.empty()) {
    // Printed first, because abort never returns.
    std::fprintf(stderr, "exchange document property failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
