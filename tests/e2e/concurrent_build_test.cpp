// Two `tarnxml build` runs of one folder at the same time. Each writes its own
// temporary file and renames it into place, so both must finish, and the
// folder must then hold one complete, valid document (the one a single run
// writes) and no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/document_check.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConcurrentBuildTest, TwoBuildsOfOneFolderLeaveOneCompleteDocument) {
  // The example folder and a product wide enough that the two runs overlap.
  JobFolder job;
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", job.path(), fs::copy_options::recursive);
  std::string body;
  for (int i = 1; i <= 3000; ++i)
    body += "<Instance name=\"Spoke." + std::to_string(i) + "\" reference=\"Spoke.MORPart\"/>\n";
  job.Write("Spokes.MORProduct", "<DesignDocument name=\"Spokes\">\n" + body + "</DesignDocument>\n");
  job.Write("Spoke.MORPart", "<DesignDocument name=\"Spoke\"/>\n");

  ProgramOptions options;
  options.env = {{"tarnGen_CustomUuid", std::string("C-")},
                 {"tarnGen_Date", std::string("2024-01-01T00:00:00")},
                 {"tarnGen_NoSha256", std::nullopt}};
  const std::vector<std::string> args = {"build", job.str(), "--structure", "--quiet"};

  // What one run alone writes.
  const ProgramRun single = Tarnxml(args, options);
  ASSERT_EQ(0, single.status) << single.err;
  const std::string expected = ReadWholeFile(job.Document());
  ASSERT_EQ("", SchemaErrors(job.Document()));
  const std::vector<std::string> names = Names(job.path());

  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(job.Document());
    ProgramRun runs[2];
    std::atomic<int> ready{0};
    auto start = [&](int i) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      runs[i] = Tarnxml(args, options);
    };
    const auto began = std::chrono::steady_clock::now();
    std::thread first(start, 0), second(start, 1);
    first.join();
    second.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("[ concurrent ] round %d: both runs done in %.2f s\n", round, seconds);

    for (const ProgramRun& run : runs) {
      EXPECT_EQ(0, run.status) << run.failure << run.err;
      EXPECT_EQ(job.Document().generic_string() + "\n", run.out);
    }
    EXPECT_EQ(names, Names(job.path())) << "a temporary file was left, or the document is missing";
    EXPECT_TRUE(ReadWholeFile(job.Document()) == expected) << "the document differs from a single run's";
  }
  EXPECT_EQ("", SchemaErrors(job.Document()));
}

}  // namespace
