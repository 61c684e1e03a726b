// What the POSIX env does that the Windows one has no part in: a large
// written file is handed to the disk as it grows and gives its pages back,
// whether its bytes come through Append or are copied from a scratch file.
// Built for Linux only.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "support/ScratchFolder.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// How many of the file's first `length` bytes' pages are in memory.
size_t ResidentPages(const std::string& path, size_t length) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fileno(file), 0);
  std::fclose(file);
  if (map == MAP_FAILED) return 0;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((length + page - 1) / page);
  size_t count = 0;
  if (::mincore(map, length, resident.data()) == 0)
    for (unsigned char r : resident) count += r & 1;
  ::munmap(map, length);
  return count;
}

// A byte that tells its offset apart from its neighbours' within a chunk.
char ByteAt(size_t offset) { return static_cast<char>('a' + (offset / 4099) % 26); }

TEST(PosixEnvTest, ALargeFileIsWrittenBehindAndGivesItsPagesBack) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  struct statfs fs;
  ASSERT_EQ(0, ::statfs(dir.path().c_str(), &fs));
  if (fs.f_type == 0x01021994 /* tmpfs: its pages are the file */)
    GTEST_SKIP() << "the scratch folder is on tmpfs, whose files live in memory";

  tarnxml::Env* env = tarnxml::Env::Default();
  const std::string path = dir / "big.xml";
  std::unique_ptr<tarnxml::WritableFile> file;
  ASSERT_TRUE(env->NewWritableFile(path, file).ok());
  // 96 MiB in pieces that do not fall on the chunks' bounds, then 40 MiB
  // copied from a scratch file: both ways are written behind.
  std::string expected;
  std::string piece(3 * kMiB + 17, '\0');
  while (expected.size() < 96 * kMiB) {
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = ByteAt(expected.size() + i);
    ASSERT_TRUE(file->Append(piece.data(), piece.size()).ok());
    expected += piece;
  }
  std::unique_ptr<tarnxml::WritableFile> scratch;
  ASSERT_TRUE(env->NewScratchFile(dir.path(), scratch).ok());
  std::string copied(40 * kMiB, '\0');
  for (size_t i = 0; i < copied.size(); ++i) copied[i] = ByteAt(i * 7);
  ASSERT_TRUE(scratch->Append(copied.data(), copied.size()).ok());
  ASSERT_TRUE(env->AppendFile(*scratch, *file).ok());
  expected += copied;
  ASSERT_TRUE(file->Sync().ok());
  ASSERT_TRUE(file->Close().ok());

  // Everything but the last few chunks was given back: far fewer pages of
  // the first 100 MiB are in memory than it has.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t early = 100 * kMiB;
  EXPECT_LT(ResidentPages(path, early), early / page / 4);

  std::string contents;
  ASSERT_TRUE(env->ReadFile(path, contents).ok());
  ASSERT_EQ(expected.size(), contents.size());
  EXPECT_TRUE(contents == expected) << "the bytes written behind are the bytes written";
}

}  // namespace
