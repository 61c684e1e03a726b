// What a caller tells a builder about the folder beyond tarnGen_Param: the
// files to leave out, and how each kind of warning counts; and the counts of
// distinct things beside the counts of nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "support/ScratchFolder.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/Messages.h"
#include "testing/memory_env.h"

namespace {

std::string Describe(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages)
    text += std::string(m.severity == tarnxml::Severity::Error ? "error " : "warning ") + "[" +
            tarnxml::MessageKindKey(m.kind) + "] " + tarnxml::MessageLine(m) + "\n";
  return text;
}

tarnGen_Param Structure() {
  tarnGen_Param param;
  param.structureMode = 1;
  return param;
}

std::vector<const tarnxml::Message*> OfKind(const std::vector<tarnxml::Message>& messages, tarnxml::MessageKind kind) {
  std::vector<const tarnxml::Message*> found;
  for (const tarnxml::Message& m : messages)
    if (m.kind == kind) found.push_back(&m);
  return found;
}

// Names are UTF-8 here; on Windows a plain std::string path would be read in
// the code page instead.
std::string NameOf(const std::string& path) { return std::filesystem::u8path(path).filename().u8string(); }

const char kPart[] = "<DesignDocument uuid=\"5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10\" name=\"Frame\"/>\n";

TEST(ExclusionTest, ExcludedFilesAreLeftOutAndNamed) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write("Frame.MORPart", kPart).empty());
  ASSERT_FALSE(job.Write("~$Stückliste alt.xlsx").empty());
  ASSERT_FALSE(job.Write("Thumbs.db").empty());
  ASSERT_FALSE(job.Write("notes.txt").empty());
  // An analysis document fails a build wherever it stands, unless excluded.
  ASSERT_FALSE(job.Write("Load.MORAnalysis").empty());

  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetExclusions({"~$*", "[Tt]humbs.db", "*.MORAnalysis"});
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  EXPECT_EQ((std::vector<std::string>{"Load.MORAnalysis", "Thumbs.db", "~$Stückliste alt.xlsx"}),
            builder.ExcludedFiles());
  const std::string document = ReadWholeFile(job / "TARNXML.xml");
  EXPECT_NE(std::string::npos, document.find("notes.txt"));
  EXPECT_EQ(std::string::npos, document.find("Thumbs.db"));
  EXPECT_EQ(std::string::npos, document.find("alt.xlsx"));
  EXPECT_EQ(std::string::npos, document.find("Load"));
  EXPECT_EQ(1, builder.Counts().documents) << "notes.txt alone";
  // Left out, an excluded file gets no warning of its own.
  EXPECT_TRUE(OfKind(builder.Messages(), tarnxml::MessageKind::SystemFile).empty()) << Describe(builder.Messages());
}

TEST(ExclusionTest, GlobsCompareLetterCaseAsTheFileSystemDoes) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write("Frame.MORPart", kPart).empty());
  ASSERT_FALSE(job.Write("OLD.BAK").empty());
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetExclusions({"*.bak"});
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  if (tarnxml::Env::Default()->Naming() == tarnxml::FileNaming::kWindows) {
    // Names that differ in letter case are one file: "*.bak" leaves out
    // "OLD.BAK", which then gets no warning of its own.
    EXPECT_EQ(std::vector<std::string>{"OLD.BAK"}, builder.ExcludedFiles());
    EXPECT_TRUE(OfKind(builder.Messages(), tarnxml::MessageKind::SystemFile).empty()) << Describe(builder.Messages());
    return;
  }
  // This system's file names differ by letter case: "*.bak" leaves in
  // "OLD.BAK", which is then told apart as a system file with the glob that
  // would leave it out.
  EXPECT_TRUE(builder.ExcludedFiles().empty());
  const auto system = OfKind(builder.Messages(), tarnxml::MessageKind::SystemFile);
  ASSERT_EQ(1u, system.size()) << Describe(builder.Messages());
  EXPECT_EQ("OLD.BAK", NameOf(system[0]->file));
  EXPECT_NE(std::string::npos, system[0]->text.find("the exclusion glob \"OLD.BAK\" leaves it out")) << system[0]->text;
}

TEST(ExclusionTest, AFileSystemThatIgnoresLetterCaseMatchesGlobsSo) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write("Frame.MORPart", kPart).empty());
  ASSERT_FALSE(job.Write("OLD.BAK").empty());
  ASSERT_FALSE(job.Write("Notes.TXT").empty());
  // The real folder, through an env that says its names compare as Windows
  // compares them.
  tarnxml::MemoryEnv windows;
  windows.SetNaming(tarnxml::FileNaming::kWindows);
  tarnxml::ScopedEnv scope(&windows);
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetExclusions({"*.bak", "notes.txt"});
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  EXPECT_EQ((std::vector<std::string>{"Notes.TXT", "OLD.BAK"}), builder.ExcludedFiles());
  EXPECT_TRUE(OfKind(builder.Messages(), tarnxml::MessageKind::SystemFile).empty()) << Describe(builder.Messages());
}

TEST(ExclusionTest, SystemFilesAreKeptWithAWarningNamingTheGlob) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write("Frame.MORPart", kPart).empty());
  const std::pair<const char*, const char*> files[] = {
      {"~$Stückliste alt.xlsx", "~$*"}, {"Thumbs.db", "Thumbs.db"}, {"desktop.ini", "desktop.ini"}, {"x1.tmp", "*.tmp"},
      {"Frame.MORPart~", "*~"},         {"Frame.bak", "*.bak"},
  };
  for (const auto& file : files) ASSERT_FALSE(job.Write(file.first).empty());
  ASSERT_FALSE(job.Write("tmp.txt").empty());  // no system file: no warning

  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetCheckOnly(true);
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  const auto system = OfKind(builder.Messages(), tarnxml::MessageKind::SystemFile);
  ASSERT_EQ(std::size(files), system.size()) << Describe(builder.Messages());
  for (const auto& file : files) {
    auto it = std::find_if(system.begin(), system.end(),
                           [&](const tarnxml::Message* m) { return NameOf(m->file) == file.first; });
    ASSERT_NE(system.end(), it) << file.first;
    EXPECT_EQ(tarnxml::Severity::Warning, (*it)->severity);
    EXPECT_NE(std::string::npos, (*it)->text.find(std::string("the exclusion glob \"") + file.second + "\""))
        << (*it)->text;
  }
  // Kept: each is a document of the folder, as before.
  EXPECT_EQ(7, builder.Counts().documents);
}

TEST(ExclusionTest, AGlobThatCannotBeMatchedFailsTheBuild) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write("Frame.MORPart", kPart).empty());
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetExclusions({"*.bak", "[abc"});
  EXPECT_FALSE(SUCCEEDED(builder.Build()));
  EXPECT_FALSE(std::filesystem::exists(job / "TARNXML.xml"));
  ASSERT_FALSE(builder.Messages().empty());
  EXPECT_NE(std::string::npos, builder.Messages()[0].text.find("exclusion glob \"[abc\" cannot be matched"))
      << Describe(builder.Messages());
}

TEST(ExclusionTest, AFolderWhoseFilesAreAllExcludedSaysSo) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write("Frame.MORPart", kPart).empty());
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetExclusions({"*"});
  EXPECT_FALSE(SUCCEEDED(builder.Build()));
  EXPECT_NE(std::string::npos, Describe(builder.Messages()).find("holds no file to convert once 1 file is excluded"))
      << Describe(builder.Messages());
}

// A product placing a missing document, and a part without a uuid: one
// missing-document warning, and in a check one no-uuid hint.
void WriteWarningFolder(const ScratchFolder& job) {
  job.Write("Bike.MORProduct",
            "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
            "  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n"
            "  <Instance name=\"Frame.1\" reference=\"Plain.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Plain.MORPart", "<DesignDocument name=\"Plain\"/>\n");
}

TEST(WarningSeverityTest, AKindSetToErrorFailsTheBuildAndWritesNothing) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteWarningFolder(job);
  {
    MORConverterTARNBuilder plain(MORUnicodeString(job.path()), Structure());
    plain.SetCheckOnly(true);
    ASSERT_EQ(S_OK, plain.Build()) << Describe(plain.Messages());
    ASSERT_EQ(1u, OfKind(plain.Messages(), tarnxml::MessageKind::MissingDocument).size());
  }
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetWarningSeverity(tarnxml::MessageKind::MissingDocument, tarnxml::WarningSeverity::kError);
  EXPECT_FALSE(SUCCEEDED(builder.Build()));
  EXPECT_FALSE(std::filesystem::exists(job / "TARNXML.xml"));
  const auto missing = OfKind(builder.Messages(), tarnxml::MessageKind::MissingDocument);
  ASSERT_EQ(1u, missing.size()) << Describe(builder.Messages());
  EXPECT_EQ(tarnxml::Severity::Error, missing[0]->severity);
  EXPECT_NE(std::string::npos, Describe(builder.Messages()).find("1 warning of a kind that counts as an error"))
      << Describe(builder.Messages());
  EXPECT_EQ(0, builder.Counts().parts);
}

TEST(WarningSeverityTest, AnIgnoredKindIsDroppedAndFailsNoStrictBuild) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteWarningFolder(job);
  {
    // Strict, the missing document fails the build.
    MORConverterTARNBuilder strict(MORUnicodeString(job.path()), Structure());
    strict.SetStrict(true);
    EXPECT_FALSE(SUCCEEDED(strict.Build()));
  }
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  builder.SetStrict(true);
  builder.SetCheckOnly(true);
  builder.SetWarningSeverity(tarnxml::MessageKind::MissingDocument, tarnxml::WarningSeverity::kIgnore);
  builder.SetWarningSeverity(tarnxml::MessageKind::NoUuid, tarnxml::WarningSeverity::kIgnore);
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  EXPECT_TRUE(OfKind(builder.Messages(), tarnxml::MessageKind::MissingDocument).empty())
      << Describe(builder.Messages());
  EXPECT_TRUE(OfKind(builder.Messages(), tarnxml::MessageKind::NoUuid).empty()) << Describe(builder.Messages());
  // Set after the build, a severity changes nothing.
  builder.SetWarningSeverity(tarnxml::MessageKind::Other, tarnxml::WarningSeverity::kError);
  EXPECT_EQ(2, builder.Counts().parts + builder.Counts().products);
}

TEST(DistinctCountsTest, CopiesOfOneThingCountOnce) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  job.Write("Bike.MORProduct",
            "<DesignDocument uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\" name=\"Bike\">\n"
            "  <Instance name=\"Wheel.1\" reference=\"Wheel.MORProduct\"/>\n"
            "  <Instance name=\"Wheel.2\" reference=\"Wheel.MORProduct\"/>\n"
            "  <Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Wheel.MORProduct",
            "<DesignDocument uuid=\"7c2e9d41-5a3b-4f6e-8d10-9b8a7c6d5e4f\" name=\"Wheel\">\n"
            "  <Instance name=\"Spoke.1\" reference=\"Spoke.MORPart\"/>\n"
            "  <Instance name=\"Spoke.2\" reference=\"Spoke.MORPart\"/>\n"
            "  <Instance name=\"Spoke.3\" reference=\"Spoke.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Spoke.MORPart", "<DesignDocument uuid=\"11111111-2222-4333-8444-555555555555\" name=\"Spoke\"/>\n");
  job.Write("Frame.MORPart", kPart);
  job.Write("Bike.MORDrawing", "<DesignDocument name=\"Sheet\"/>\n");

  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  const tarnxml::DocumentCounts& counts = builder.Counts();
  const tarnxml::DistinctCounts& distinct = builder.Distinct();
  EXPECT_GT(counts.parts, distinct.parts);
  EXPECT_EQ(2, distinct.parts);     // Spoke, Frame
  EXPECT_EQ(2, distinct.products);  // Bike, Wheel
  EXPECT_EQ(1, distinct.drawings);
  EXPECT_EQ(0, distinct.processes);

  // A flat build writes each thing once: the counts agree.
  std::filesystem::remove(job / "TARNXML.xml");
  MORConverterTARNBuilder flat(MORUnicodeString(job.path()), tarnGen_Param());
  ASSERT_EQ(S_OK, flat.Build()) << Describe(flat.Messages());
  EXPECT_EQ(flat.Counts().parts, flat.Distinct().parts);
  EXPECT_EQ(2, flat.Distinct().parts);
  EXPECT_EQ(flat.Counts().products, flat.Distinct().products);
}

}  // namespace
