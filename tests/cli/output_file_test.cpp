// The files the program writes for the user (a workbook, a report page): an
// output that is one of the inputs refused and the input kept; a device, a
// FIFO or standard output written as a stream.
#include "cli/output_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::EndsWith;
using ::testing::HasSubstr;

// An output that is the same file as one the command reads, however it is
// named, is refused before anything is read or written: the input stays as
// it was and no temporary file is left beside it.
TEST(OutputFileProgramTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX only: the output names an input through symbolic and hard links";
#endif
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
  const std::string document = job + "/TARNXML.xml";
  const std::string older = BuiltExampleCopy(scratch, "older", "seed-1") + "/TARNXML.xml";
  fs::create_hard_link(document, scratch / "hard.xml");
  fs::create_symlink(document, scratch / "soft.xml");
  fs::create_directory(scratch / "elsewhere");
  fs::create_hard_link(job + "/Chain.MORPart", scratch / "elsewhere/chain");
  // A job whose bike places a part that lies outside its folder.
  const std::string far = scratch.Write("Far.MORPart", "<DesignDocument name=\"Far\"/>\n");
  const std::string pointing = BuiltExampleCopy(scratch, "pointing", "seed-1", [](const fs::path& folder) {
    Replace(folder / "CityBike.MORProduct", "<Instance name=\"Frame.1\"",
            "<Instance name=\"Far.1\" reference=\"../Far.MORPart\"/>\n  <Instance name=\"Frame.1\"");
  });
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // the file that must stay as it was
  };
  const Case cases[] = {
      {"report -o the document read", {"report", document, "-o", document}, document},
      {"report FOLDER -o its document", {"report", job, "-o", document}, document},
      {"report -o a second path", {"report", job, "-o", job + "/../citybike/TARNXML.xml"}, document},
      {"report -o a doubled separator", {"report", job, "-o", job + "//TARNXML.xml"}, document},
      {"report -o a hard link", {"report", job, "-o", scratch / "hard.xml"}, document},
      {"report -o a symbolic link", {"report", document, "-o", scratch / "soft.xml"}, document},
      {"report -o a design document the check reads",
       {"report", job, "-o", job + "/Frame.MORPart"},
       job + "/Frame.MORPart"},
      {"report -o a hard link to a file the check reads",
       {"report", job, "-o", scratch / "elsewhere/chain"},
       job + "/Chain.MORPart"},
      {"report OLD --against OLD -o OLD", {"report", older, "--against", older, "-o", older}, older},
      {"report -o the older document", {"report", document, "--against", older, "-o", older}, older},
      {"report -o a document the check reads outside the folder", {"report", pointing, "-o", far}, far},
      {"bom --xlsx the document read", {"bom", "--xlsx", document, job}, document},
      {"bom --xlsx a hard link", {"bom", job, "--xlsx", scratch / "hard.xml"}, document},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadWholeFile(c.input);
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_THAT(lines[0], HasSubstr("tarnxml: error: cannot write " + c.args.back()));
    EXPECT_THAT(lines[0], HasSubstr("the same file as "));
    EXPECT_EQ(before, ReadWholeFile(c.input));
  }
  EXPECT_TRUE(fs::is_symlink(scratch / "soft.xml"));
  // A hidden file is no file of the folder's build: a page kept there is
  // written again.
  for (int time = 0; time < 2; ++time) {
    ProgramRun again = Tarnxml({"report", job, "-o", job + "/.page.html"});
    EXPECT_EQ(0, again.status) << again.err;
  }
  fs::remove(job + "/.page.html");
  for (const fs::path& folder :
       {fs::path(scratch.path()), fs::path(job), fs::path(scratch / "older"), fs::path(pointing)})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
}

#if !defined(_WIN32)
// A FIFO read by another process while the program writes: the bytes it got.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    // Opened without waiting, so that the program's open for writing finds
    // a reader (and does not wait) and a program that never opens it leaves
    // nothing to wait for.
    _descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (_descriptor >= 0) _thread = std::thread([this] { Read(); });
  }
  ~FifoReader() { Finish(); }
  bool ok() const { return _descriptor >= 0; }
  // Stops reading (the program has exited) and hands over what came.
  std::string Finish() {
    _done = true;
    if (_thread.joinable()) _thread.join();
    if (_descriptor >= 0) ::close(_descriptor);
    _descriptor = -1;
    return _bytes;
  }

 private:
  void Read() {
    char buffer[65536];
    for (;;) {
      const bool last = _done;
      struct pollfd wait = {_descriptor, POLLIN, 0};
      ::poll(&wait, 1, 50);
      ssize_t got;
      while ((got = ::read(_descriptor, buffer, sizeof buffer)) > 0) _bytes.append(buffer, static_cast<size_t>(got));
      if (last) return;
    }
  }
  int _descriptor = -1;
  std::atomic<bool> _done{false};
  std::string _bytes;
  std::thread _thread;
};

// A target that is no regular file is never renamed over: a device, a FIFO
// and standard output are written as streams (and stay what they were), a
// link to a device stays a link.
TEST(OutputFileProgramTest, ADeviceOrFifoIsWrittenAsAStream) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  fs::create_symlink("/dev/null", scratch / "null-link");
  const std::string page = "<!DOCTYPE html>";
  const std::string book = std::string("PK\x03\x04", 4);  // a workbook is a zip archive

  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "bom --xlsx" : "report -o");
    const std::string start = workbook ? book : page;
    auto args = [&](const std::string& target) {
      return workbook ? std::vector<std::string>{"bom", job, "--xlsx", target}
                      : std::vector<std::string>{"report", job, "-o", target};
    };
    for (const std::string& target : {std::string("/dev/null"), scratch / "null-link"}) {
      SCOPED_TRACE(target);
      ProgramRun run = Tarnxml(args(target));
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ(target + "\n", run.out);
      struct stat info;
      ASSERT_EQ(0, ::lstat("/dev/null", &info));
      EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
    }
    EXPECT_TRUE(fs::is_symlink(scratch / "null-link"));

    FifoReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    ProgramRun run = Tarnxml(args(fifo));
    const std::string read = reader.Finish();
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(fifo + "\n", run.out);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was replaced";
    EXPECT_EQ(0u, read.find(start)) << read.substr(0, 40);

    // "-" is standard output, and so is the file standard output is: the
    // bytes go there, with no path after them.
    ProgramOptions options;
    options.workingDirectory = scratch.path();
    ProgramRun dash = Tarnxml(args("-"), options);
    EXPECT_EQ(0, dash.status) << dash.err;
    EXPECT_EQ(0u, dash.out.find(start));
    EXPECT_FALSE(fs::exists(scratch / "-"));
    if (!workbook) {
      EXPECT_EQ(std::string::npos, dash.out.find("\n-\n"));
      EXPECT_THAT(dash.out, EndsWith("</html>\n"));
    }
  }
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
}
#else
// Windows has no FIFOs or /dev/null; its devices (NUL) are written as
// streams all the same, and never replaced.
TEST(OutputFileProgramTest, ADeviceOrFifoIsWrittenAsAStream) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "bom --xlsx" : "report -o");
    const std::vector<std::string> args = workbook ? std::vector<std::string>{"bom", job, "--xlsx", "NUL"}
                                                   : std::vector<std::string>{"report", job, "-o", "NUL"};
    ProgramRun run = Tarnxml(args);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("NUL\n", run.out);
  }
  GTEST_SKIP() << "POSIX only besides: FIFOs, /dev/null and links to devices";
}
#endif

}  // namespace
