// A document's modification time in the exchange document is the time the
// build found when it read that document: a file changed while the build
// runs does not give its nodes a time that describes other content.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ScratchFolder.h"
#include "support/document_check.h"
#include "support/file_times.h"

namespace fs = std::filesystem;

namespace {

void SetTime(const fs::path& path, std::time_t seconds) {
  ASSERT_TRUE(SetModificationSeconds(path.u8string(), seconds)) << path;
}

// Touches one design document right after the build read it, as an editor
// saving it during the build would.
class TouchingEnv : public tarnxml::EnvWrapper {
 public:
  TouchingEnv(tarnxml::Env* target, std::string name, std::time_t later)
      : tarnxml::EnvWrapper(target), _name(std::move(name)), _later(later) {}
  tarnxml::Status ReadFile(const std::string& path, std::string& contents) override {
    tarnxml::Status status = tarnxml::EnvWrapper::ReadFile(path, contents);
    Touch(path);
    return status;
  }
  tarnxml::Status ReadFileAndInfo(const std::string& path, std::string& contents, tarnxml::FileInfo& info) override {
    tarnxml::Status status = tarnxml::EnvWrapper::ReadFileAndInfo(path, contents, info);
    Touch(path);
    return status;
  }
  // Reads may be made on the library's reading threads.
  std::atomic<int> touched{0};

 private:
  void Touch(const std::string& path) {
    if (fs::path(path).filename() != _name) return;
    SetTime(path, _later);
    ++touched;
  }

  std::string _name;
  std::time_t _later;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DocumentTimeTest, AFileChangedDuringTheBuildKeepsTheTimeOfTheContentRead) {
  JobFolder job;
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", job.path(), fs::copy_options::recursive);
  const std::time_t read = 1683356889;   // 2023-05-06T07:08:09
  const std::time_t later = 1700000000;  // 2023-11-14T22:13:20
  for (const auto& entry : fs::directory_iterator(job.path())) SetTime(entry.path(), read);
  tarnGen_Param param = StructureParam();
  param.writeTimeModified = 1;

  // Wheel.MORProduct is placed twice: several nodes take its time.
  TouchingEnv touching(tarnxml::Env::Default(), "Wheel.MORProduct", later);
  const BuildRun run = RunBuild(job.str(), param, ReadableIds(), &touching);
  ASSERT_EQ(S_OK, run.result) << run.MessagesText();
  ASSERT_EQ(1, touching.touched) << "the document is read once per build";
  tarnxml::FileInfo info;
  ASSERT_TRUE(tarnxml::Env::Default()->Stat((job.path() / "Wheel.MORProduct").u8string(), info).ok());
  EXPECT_EQ(later, info.modificationTime) << "the file did change during the build";

  const std::string written = ReadWholeFile(job.Document());
  EXPECT_EQ(0u, Count(written, "2023-11-14T22:13:20")) << written;
  const size_t times = Count(written, "<TimeModified>");
  EXPECT_GT(times, 2u);
  EXPECT_EQ(times, Count(written, "<TimeModified>2023-05-06T07:08:09</TimeModified>")) << written;
}

}  // namespace
