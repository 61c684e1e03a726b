// Replays the stored fuzz corpus (fuzz/corpus/<target>/) through the fuzz
// targets' entry functions, so that every input a fuzzer ever kept, and every
// fault it found, is checked by the ordinary suite too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace {

using Entry = std::string (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  // Returns an empty string when the input passes; other text makes the test fail and is shown in
  // its message.
  Entry entry;
};

// A missing folder sets the error code instead of throwing, so the list comes back empty and the
// caller's assertion reports it.
std::vector<std::filesystem::path> CorpusFiles(const std::string& target) {
  std::vector<std::filesystem::path> files;
  std::filesystem::path folder = std::filesystem::path(TARNXML_SOURCE_DIR) / "fuzz" / "corpus" / target;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) files.push_back(it->path());
  // Directory order is unspecified; sorting keeps failures in the same order from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// GoogleTest finds this by argument-dependent lookup and would otherwise print the struct's raw
// bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzCorpusTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpusTest, EveryStoredInputKeepsItsProperties) {
  std::vector<std::filesystem::path> files = CorpusFiles(GetParam().name);
  // Without this, an empty corpus would pass with nothing checked.
  ASSERT_FALSE(files.empty()) << "no corpus for " << GetParam().name;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    // The extra parentheses stop this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << file;
  }
}

// Each name is both a folder under fuzz/corpus and a test name suffix, so it must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest,
                         ::testing::Values(Target{"design_document", tarnxml_fuzz::CheckDesignDocument},
                                           Target{"folder_build", tarnxml_fuzz::CheckFolderBuild},
                                           Target{"exchange_document", tarnxml_fuzz::CheckExchangeDocument}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
