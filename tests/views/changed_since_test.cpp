// The design documents of a folder changed after its exchange document was
// written: later by whole seconds, the folder's own design documents only,
// sorted; and what cannot be looked at is a failure.
#include "views/changed_since.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/file_times.h"

namespace {

constexpr int64_t kWritten = 1700000000;

TEST(ChangedSinceTest, OnlyTheFoldersDesignDocumentsWrittenLaterAndSorted) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string document = job.Write("TARNXML.xml", "<TARNXML/>\n");
  ASSERT_TRUE(SetModificationSeconds(document, kWritten));
  const struct {
    const char* name;
    int64_t after;  // seconds after the document was written
  } files[] = {
      {"Zed.MORProduct", 100},  {"Newer.MORPart", 1},        {"A.MORDrawing", 2}, {"Same.MORPart", 0},
      {"Older.MORPart", -5},    {".Hidden.MORPart", 10},     {"notes.txt", 10},   {"Excluded.MORPart", 10},
      {"sub/Deep.MORPart", 10}, {"Folder.MORPart/keep", 10},
  };
  for (const auto& file : files) ASSERT_TRUE(SetModificationSeconds(job.Write(file.name), kWritten + file.after));
  ASSERT_TRUE(SetModificationSeconds(job / "Folder.MORPart", kWritten + 10));

  std::vector<std::string> changed = {"left over"};
  const tarnxml::ViewStatus status = tarnxml::FindChangedSince(job.path(), document, {"Ex*"}, changed);
  ASSERT_TRUE(status.ok()) << status.AsLine();
  EXPECT_EQ((std::vector<std::string>{job / "A.MORDrawing", job / "Newer.MORPart", job / "Zed.MORProduct"}), changed);
}

TEST(ChangedSinceTest, AFolderOrDocumentThatCannotBeLookedAtFails) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string document = job.Write("TARNXML.xml", "<TARNXML/>\n");
  job.Write("A.MORPart");
  std::vector<std::string> changed;
  // The record is about the document, its words apart.
  const tarnxml::ViewStatus noDocument = tarnxml::FindChangedSince(job.path(), job / "gone.xml", {}, changed);
  EXPECT_EQ(E_MOR_NOTFOUND, noDocument.code);
  EXPECT_EQ(job / "gone.xml", noDocument.file.value_or("(none)"));
  EXPECT_EQ("no such file", noDocument.text);
  const tarnxml::ViewStatus noFolder = tarnxml::FindChangedSince(job / "gone", document, {}, changed);
  EXPECT_FALSE(noFolder.ok());
  EXPECT_NE(std::string::npos, noFolder.AsLine().find(job / "gone")) << noFolder.AsLine();
  EXPECT_TRUE(changed.empty());
}

}  // namespace
