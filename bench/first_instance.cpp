// One look for the first instance node of a written document, as a flat
// build over an earlier document asks it (tarnxml::HoldsInstances): the
// cost the warning of a change of mode adds to a build.
//
//   bench_first_instance DOCUMENT
//
// Prints "instances" or "none"; exits 1 when the document cannot be read.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_first_instance DOCUMENT\n");
    return 2;
  }
  std::vector<tarnxml::Message> messages;
  const std::optional<bool> holds = tarnxml::HoldsInstances(argv[1], &messages);
  if (!holds) {
    for (const tarnxml::Message& m : messages) std::fprintf(stderr, "%s\n", tarnxml::MessageLine(m).c_str());
    return 1;
  }
  std::printf("%s\n", *holds ? "instances" : "none");
  return 0;
}
