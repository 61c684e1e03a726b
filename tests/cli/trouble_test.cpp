// The program under trouble that is not the input's fault: threads the system
// will not start, standard output that cannot be written, memory that runs
// out. Every command ends with the status its manual gives, and a batch
// still builds and reports every folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The sanitizers reserve address space far beyond any limit; Windows has no
// shell resource limits (ulimit).
#if defined(_WIN32)
constexpr bool kLimitsApply = false;
constexpr const char* kWhyNoLimits = "POSIX only: the limits are set with the shell's ulimit";
#else
constexpr bool kLimitsApply = !kAddressSanitizer && !kThreadSanitizer;
constexpr const char* kWhyNoLimits = "address-space limits do not apply under the sanitizers";
#endif

// A shell that sets the resource limits `limits` ("ulimit -v 1000") and
// then runs the program in its place.
std::vector<std::string> UnderLimits(const std::string& limits) {
  return {"/bin/sh", "-c", limits + " && exec \"$0\" \"$@\""};
}

// Standard output into the file `path`.
ProgramOptions OutputTo(const std::string& path) {
  ProgramOptions options;
  options.standardOutput = path;
  return options;
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// Why the allocations of the program cannot be made to fail here; null when
// they can.
const char* WhyAllocationsCannotFail() {
#if defined(_WIN32)
  return "POSIX only: the allocations are made to fail through LD_PRELOAD";
#else
  return kLimitsApply ? nullptr : "the sanitizers bring allocators of their own";
#endif
}

// The program run with `args` under allocations that fail as `plan` says
// (TARNXML_FAIL_ALLOCATIONS, tests/programs/failing_allocations.cpp).
ProgramRun TarnxmlFailingAllocations(const std::vector<std::string>& args, const std::string& plan) {
  ProgramOptions options;
  options.env["LD_PRELOAD"] = TARNXML_FAILING_ALLOCATIONS;
  options.env["TARNXML_FAIL_ALLOCATIONS"] = plan;
  return Tarnxml(args, options);
}

// How many allocations a whole run of `args` makes, which ends with
// `status`; 0, failing the test, when the run does not tell.
long AllocationsOf(const std::vector<std::string>& args, int status) {
  const ProgramRun counted = TarnxmlFailingAllocations(args, "count");
  EXPECT_EQ(status, counted.status) << counted.err;
  const size_t at = counted.err.rfind("allocations ");
  EXPECT_NE(std::string::npos, at) << counted.err;
  return at == std::string::npos ? 0 : std::stol(counted.err.substr(at + 12));
}

// Threads get a stack of the size of the stack limit: with 1 GiB stacks an
// address space of 768 MiB holds none, one of 3 GiB a few of the 8 asked for.
TEST(TroubleTest, ThreadsTheSystemRefusesMeanFewerWorkersAndEveryFolderIsReported) {
  if (!kLimitsApply) GTEST_SKIP() << kWhyNoLimits;
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const size_t folders = 12;
  std::vector<std::string> args = {"build", "-j", "8"};
  for (size_t i = 0; i < folders; ++i) {
    const std::string folder = job / ("f" + std::to_string(i));
    WriteFile(folder + "/A.MORPart", "<DesignDocument name=\"A\"/>\n");
    args.push_back(folder);
  }
  struct Case {
    const char* what;
    const char* limits;
    const char* warning;
  };
  const Case cases[] = {
      {"no thread at all: the calling thread builds alone", "ulimit -s 1048576 && ulimit -v 786432",
       "8 threads were asked for, the system gave none"},
      {"fewer threads than asked for", "ulimit -s 1048576 && ulimit -v 3145728", "8 threads were asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < folders; ++i) fs::remove(job / ("f" + std::to_string(i)) + "/TARNXML.xml");
    const ProgramRun run = Tarnxml(args, ProgramOptions(), UnderLimits(c.limits));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(0, run.signal);
    EXPECT_EQ(1u, CountOf(run.err, c.warning)) << run.err;
    EXPECT_EQ(1u, CountOf(run.err, "tarnxml: warning: ")) << run.err;
    // Every folder written and its path printed, in the order given.
    std::string paths;
    for (size_t i = 0; i < folders; ++i) {
      const std::string document = job / ("f" + std::to_string(i)) + "/TARNXML.xml";
      paths += document + "\n";
      EXPECT_TRUE(fs::is_regular_file(document)) << document;
    }
    EXPECT_EQ(paths, run.out);
    EXPECT_THAT(run.err, HasSubstr("12 folders: 12 written, 0 failed"));
  }
}

// A write to standard output that fails is trouble: diff's is 2 (1 means the
// documents differ), every other command's 1, with one line that says so.
TEST(TroubleTest, AFailedWriteOfStandardOutputEndsInEachCommandsTroubleStatus) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteFile(job / "old/A.MORPart", "<DesignDocument name=\"A\"/>\n");
  WriteFile(job / "new/A.MORPart", "<DesignDocument name=\"A\" description=\"changed\"/>\n");
  ASSERT_EQ(0, Tarnxml({"build", job / "old", job / "new"}).status);
  const std::string old = job / "old/TARNXML.xml";
  const std::string changed = job / "new/TARNXML.xml";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"build", job / "old"}, 1},
      {{"check", "--json", job / "old"}, 1},
      {{"links", job / "old/A.MORPart"}, 1},
      {{"sha256", "abc"}, 1},
      {{"tree", old}, 1},
      {{"tree", "--json", old}, 1},
      {{"bom", old}, 1},
      {{"bom", "--flat", "--csv", old}, 1},
      {{"diff", old, changed}, 2},
      {{"diff", "--json", old, changed}, 2},
      {{"diff", "--help"}, 2},  // the help of diff is still diff's
      {{"help"}, 1},
      {{"help", "diff"}, 1},
      {{"--version"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const ProgramRun run = Tarnxml(c.args, OutputTo("/dev/full"));
    EXPECT_EQ(c.status, run.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr("tarnxml: error: cannot write to standard output\n"));
  }
}

// Memory that runs out while reading or comparing is trouble too.
TEST(TroubleTest, MemoryThatRunsOutEndsInEachCommandsTroubleStatus) {
  if (!kLimitsApply) GTEST_SKIP() << kWhyNoLimits;
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  // A document with an attribute of 200 MiB, which the parser holds whole,
  // read under 256 MiB of address space.
  const std::string document = job / "big.xml";
  {
    std::ofstream out(document, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<TARNXML><ProductStructure><Product id=\"ID_1\" note=\"";
    const std::string piece(1 << 20, 'x');
    for (int i = 0; i < 200; ++i) out << piece;
    out << "\"><Name>Bike</Name></Product></ProductStructure></TARNXML>\n";
  }
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"diff", document, document}, 2},
      {{"diff", "--json", document, document}, 2},
      {{"tree", document}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProgramRun run = Tarnxml(c.args, ProgramOptions(), UnderLimits("ulimit -v 262144"));
    EXPECT_EQ(c.status, run.status) << run.err;
    EXPECT_EQ(0, run.signal);
    EXPECT_THAT(run.err, HasSubstr("out of memory"));
  }
}

// A comparison that runs out of memory says so, in the words the library
// gives it, and ends in trouble (2): in the one line of standard error, and
// under --json in the messages of the document printed. One allocation
// fails in each run, at points spread over the third quarter of the run:
// two documents that differ in little take many allocations to compare
// (every item of every node) and few to read or to print.
TEST(TroubleTest, ADiffThatRunsOutOfMemorySaysWhy) {
  if (const char* why = WhyAllocationsCannotFail()) GTEST_SKIP() << why;
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  // Two revisions of a product of 300 bolts: one bolt renamed and placed
  // once more.
  std::string before, after, files;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    const std::string instance = tarnxml_test::Instance("I" + n, "Bolt " + n + ".1", "T", "P" + n);
    before += tarnxml_test::Part("P" + n, "u" + n, "Bolt " + n, "F" + n) + instance;
    after += tarnxml_test::Part("P" + n, "u" + n, (i == 7 ? "Renamed " : "Bolt ") + n, "F" + n) + instance;
    files += tarnxml_test::FileEntry("F" + n, n + ".MORPart");
  }
  after += tarnxml_test::Instance("J7", "Bolt 7.2", "T", "P7");
  const std::string top = tarnxml_test::Reference("T", "uT", "T");
  WriteFile(job / "before.xml", tarnxml_test::Document(top + before, files));
  WriteFile(job / "after.xml", tarnxml_test::Document(top + after, files));

  const std::string said = "out of memory while comparing the documents";
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"diff", job / "before.xml", job / "after.xml"};
    if (json) args.insert(args.begin() + 1, "--json");
    const long total = AllocationsOf(args, 1);
    ASSERT_GT(total, 1000);
    size_t told = 0;  // runs whose comparison ran out of memory
    for (long point = total / 2; point < total * 3 / 4; point += total / 80) {
      // "0:N": allocation N fails, and every N-th after it, past the end.
      const ProgramRun result = TarnxmlFailingAllocations(args, "0:" + std::to_string(point));
      SCOPED_TRACE("allocation " + std::to_string(point) + " of " + std::to_string(total) + ": " + result.err);
      EXPECT_EQ(0, result.signal);
      EXPECT_EQ(2, result.status);
      EXPECT_THAT(result.err, ::testing::StartsWith("tarnxml: error: out of memory"));
      if (result.err != "tarnxml: error: " + said + "\n") continue;
      ++told;
      EXPECT_EQ(json ? "{\"version\":1,\"ok\":false,\"messages\":[{\"severity\":\"error\",\"file\":null,"
                       "\"line\":null,\"text\":\"" +
                           said + "\",\"kind\":null}]}\n"
                     : "",
                result.out);
    }
    EXPECT_GT(told, 0u);
  }
}

// Memory that runs out at any allocation, on any thread, of a batch: the
// program ends with its report (status 1 and a message, never a signal), and
// the path of every document it wrote is printed, in the order given; no
// other path is. The allocations fail from a point of the run on (all, or
// one in a few), the points spread over a whole run of the batch.
TEST(TroubleTest, MemoryThatRunsOutInABatchFailsFoldersAndEveryWrittenPathIsPrinted) {
  if (const char* why = WhyAllocationsCannotFail()) GTEST_SKIP() << why;
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const size_t folders = 24;
  std::vector<std::string> documents;
  std::vector<std::string> args = {"build", "-j", "8", "--quiet"};
  for (size_t i = 0; i < folders; ++i) {
    const std::string folder = job / ("f" + std::to_string(i));
    WriteFile(folder + "/Bike.MORProduct",
              "<DesignDocument name=\"Bike\"><Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>"
              "</DesignDocument>\n");
    WriteFile(folder + "/Frame.MORPart", "<DesignDocument name=\"Frame\"/>\n");
    args.push_back(folder);
    documents.push_back(folder + "/TARNXML.xml");
  }
  const auto run = [&](const std::vector<std::string>& given, const std::string& plan) {
    for (const std::string& document : documents) fs::remove(document);
    return TarnxmlFailingAllocations(given, plan);
  };
  // A whole run, to know how many allocations it makes.
  const long total = AllocationsOf(args, 0);
  ASSERT_GT(total, 1000);

  std::vector<std::string> one = args;
  one[2] = "1";
  struct Case {
    const std::vector<std::string>* args;
    int tenths;  // where failing starts, in tenths of the whole run
    int every;   // one allocation in `every` fails from there on; 0: all
  };
  std::vector<Case> cases;
  for (int tenths = 1; tenths <= 9; ++tenths) cases.push_back({&args, tenths, 0});
  for (int tenths : {3, 7}) cases.push_back({&one, tenths, 0});
  for (int every : {5, 37, 211}) cases.push_back({&args, 5, every});
  size_t partly = 0;  // runs that wrote some documents and failed others
  for (const Case& c : cases) {
    const std::string plan =
        std::to_string(total * c.tenths / 10) + (c.every ? ":" + std::to_string(c.every) : std::string());
    SCOPED_TRACE("-j " + (*c.args)[2] + ", failing from " + plan);
    const ProgramRun result = run(*c.args, plan);
    EXPECT_EQ(0, result.signal) << result.err;
    std::string written;
    size_t count = 0;
    for (const std::string& document : documents)
      if (fs::exists(document)) {
        written += document + "\n";
        ++count;
      }
    EXPECT_EQ(written, result.out) << result.err;
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.err;
    if (count < folders) {
      EXPECT_EQ(1, result.status) << result.err;
    }
    if (result.status != 0) {
      EXPECT_THAT(result.err, HasSubstr("tarnxml: error: "));
    }
    if (count > 0 && count < folders) ++partly;
  }
  // The points chosen reach the builds themselves, not only the start.
  EXPECT_GT(partly, 0u);
}

}  // namespace
