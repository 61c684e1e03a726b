// Whole written documents against stored copies, byte for byte: a folder
// whose every element carries a uuid, in both modes, and the same folder
// without a uuid anywhere. A change of the identities, the numbering or
// the serialiser shows here as a difference of the written bytes.
//
// TARNXML_UPDATE_GOLDEN=1 rewrites the stored copies from the current build
// (review the difference before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

struct GoldenCase {
  const char* source;  // folder below the source tree
  bool structure;
  const char* golden;  // stored document below tests/golden
};

TEST(GoldenDocumentTest, FoldersBuildToTheStoredBytes) {
  const fs::path root(TARNXML_SOURCE_DIR);
  const std::vector<GoldenCase> cases = {
      {"tests/golden/given", true, "given.structure.xml"},
      {"tests/golden/given", false, "given.flat.xml"},
      {"tests/golden/derived", true, "derived.structure.xml"},
  };
  const char* update = std::getenv("TARNXML_UPDATE_GOLDEN");
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    const fs::path job = fs::path(scratch.path()) / "job";
    std::error_code error;
    fs::copy(root / c.source, job, fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    std::vector<std::string> args = {"build", job.string()};
    if (c.structure) args.push_back("--structure");
    const ProgramRun run = Tarnxml(args);
    ASSERT_EQ(0, run.status) << run.failure << run.err;
    const std::string written = ReadWholeFile(job / "TARNXML.xml");
    ASSERT_FALSE(written.empty());
    const fs::path golden = root / "tests" / "golden" / c.golden;
    if (update && std::string(update) == "1") {
      WriteFile(golden, written);
      continue;
    }
    const std::string stored = ReadWholeFile(golden);
    ASSERT_FALSE(stored.empty()) << golden << " is missing";
    if (written == stored) continue;
    // The first line that differs, so that the failure says where.
    size_t at = 0;
    while (at < written.size() && at < stored.size() && written[at] == stored[at]) ++at;
    const size_t lineStart = written.rfind('\n', at == 0 ? 0 : at - 1);
    const int line = 1 + static_cast<int>(std::count(written.begin(), written.begin() + static_cast<long>(at), '\n'));
    ADD_FAILURE() << "line " << line << " differs from " << golden << ":\n"
                  << written.substr(lineStart == std::string::npos ? 0 : lineStart + 1, 200);
  }
}

}  // namespace
