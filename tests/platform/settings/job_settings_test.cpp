// A job folder's settings file: every key read into its value, a folder
// without one, and each kind of fault refused with its line, its column and
// what was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/ScratchFolder.h"
#include "tarnxml/JobSettings.h"

namespace {

std::string Describe(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages) text += tarnxml::MessageLine(m) + "\n";
  return text;
}

TEST(JobSettingsTest, ReadsEveryKeyAndAppliesTheOptions) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  ASSERT_FALSE(job.Write(".tarnxml.toml", R"(# how this folder is built
structure = true
time-modified = false
suffix-ids = true
update-child-mode = "ignore"
update-parameter-relation-mode = "remove"
update-document-relation-mode = "ignore"
update-object-mode = "update-reference"
exclude = ["~$*", "Thumbs.db", "*.bak"]

[severity]
no-uuid = "ignore"
missing-document = "error"
mode-change = "warning"
)")
                   .empty());
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> messages;
  ASSERT_TRUE(tarnxml::ReadJobSettings(job.path(), settings, &messages)) << Describe(messages);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(settings.found);
  EXPECT_EQ(job / ".tarnxml.toml", settings.path);
  EXPECT_EQ((std::vector<std::string>{"~$*", "Thumbs.db", "*.bak"}), settings.exclude);
  ASSERT_EQ(3u, settings.severities.size());
  EXPECT_EQ(tarnxml::MessageKind::NoUuid, settings.severities[0].kind);
  EXPECT_EQ(tarnxml::WarningSeverity::kIgnore, settings.severities[0].severity);
  EXPECT_EQ(tarnxml::MessageKind::MissingDocument, settings.severities[1].kind);
  EXPECT_EQ(tarnxml::WarningSeverity::kError, settings.severities[1].severity);
  EXPECT_EQ(tarnxml::MessageKind::ModeChange, settings.severities[2].kind);
  EXPECT_EQ(tarnxml::WarningSeverity::kWarning, settings.severities[2].severity);

  // What the file sets lands in the options; what a caller set beforehand
  // and the file leaves alone stays.
  tarnGen_Param param;
  param.writeTimeModified = 1;
  tarnxml::ApplyJobSettings(settings, param);
  EXPECT_EQ(1, param.structureMode);
  EXPECT_EQ(0, param.writeTimeModified);
  EXPECT_EQ(1, param.suffixIdValues);
  EXPECT_EQ(2, param.updateChildMode);
  EXPECT_EQ(1, param.updateParameterRelationMode);
  EXPECT_EQ(2, param.updateDocumentRelationMode);
  EXPECT_EQ(4, param.updateObjectMode);

  tarnxml::JobSettings partial;
  ASSERT_TRUE(tarnxml::ParseJobSettings("s.toml", "suffix-ids = false\n", partial, nullptr));
  tarnGen_Param kept;
  kept.structureMode = 1;
  kept.updateObjectMode = 3;
  tarnxml::ApplyJobSettings(partial, kept);
  EXPECT_EQ(1, kept.structureMode);
  EXPECT_EQ(3, kept.updateObjectMode);
  EXPECT_EQ(0, kept.suffixIdValues);
}

TEST(JobSettingsTest, AFolderWithoutSettingsHasNone) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  tarnxml::JobSettings settings;
  settings.structure = true;  // left over from another folder: cleared
  std::vector<tarnxml::Message> messages;
  ASSERT_TRUE(tarnxml::ReadJobSettings(job.path(), settings, &messages));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(settings.found);
  EXPECT_FALSE(settings.structure.has_value());
  tarnGen_Param param;
  tarnxml::ApplyJobSettings(settings, param);
  EXPECT_EQ(0, param.structureMode);
}

struct FaultCase {
  const char* text;
  int line;
  const char* starts;  // the message's text begins with it (the column)
  const char* says;    // and holds this
};

TEST(JobSettingsTest, RefusesABadFileWithLineColumnAndWhatWasExpected) {
  const FaultCase cases[] = {
      {"structure = yes\n", 1, "column ", "not a settings file"},
      {"\n\nstructure = \"true\"\n", 3, "column 13: ", "'structure' takes true or false, not a string"},
      {"strucutre = true\n", 1, "column 1: ", "unknown key 'strucutre'; expected one of structure,"},
      {"update-child-mode = \"keep\"\n", 1, "column 21: ", "expected \"remove\" or \"ignore\""},
      {"update-object-mode = 2\n", 1,
       "column 22: ", "takes \"add-update\", \"add-reference\", \"reference\" or \"update-reference\", not an integer"},
      {"exclude = \"*.bak\"\n", 1, "column 11: ", "'exclude' takes an array of globs"},
      {"exclude = [\"*.bak\",\n  \"[abc\"]\n", 2,
       "column 3: ", "exclusion glob \"[abc\": '[' at character 1 is not closed"},
      {"exclude = [1]\n", 1, "column 12: ", "'exclude' holds an integer; expected a glob in quotes"},
      {"[severity]\nno-uuids = \"ignore\"\n", 2,
       "column 1: ", "unknown message kind 'no-uuids'; expected missing-document"},
      {"[severity]\nno-uuid = \"off\"\n", 2,
       "column 11: ", "the severity of 'no-uuid' is \"off\"; expected \"ignore\", \"warning\" or \"error\""},
      {"severity = \"error\"\n", 1, "column 12: ", "'severity' is a table of message kinds"},
      {"structure = true\nstructure = false\n", 2, "column ", "not a settings file"},
  };
  for (const FaultCase& c : cases) {
    tarnxml::JobSettings settings;
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ParseJobSettings("job/.tarnxml.toml", c.text, settings, &messages)) << c.text;
    ASSERT_EQ(1u, messages.size()) << c.text << Describe(messages);
    const tarnxml::Message& m = messages[0];
    EXPECT_EQ(tarnxml::Severity::Error, m.severity);
    EXPECT_EQ("job/.tarnxml.toml", m.file);
    EXPECT_EQ(c.line, m.line) << c.text << Describe(messages);
    EXPECT_EQ(0u, m.text.rfind(c.starts, 0)) << c.text << Describe(messages);
    EXPECT_NE(std::string::npos, m.text.find(c.says)) << c.text << Describe(messages);
    // Nothing of a refused file is kept to build with.
    EXPECT_FALSE(settings.structure.has_value());
    EXPECT_TRUE(settings.exclude.empty());
  }
}

TEST(JobSettingsTest, ReportsEveryFaultOfAFileThatParses) {
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> messages;
  EXPECT_FALSE(tarnxml::ParseJobSettings("s.toml", "structure = 1\nsuffix-ids = \"no\"\n", settings, &messages));
  ASSERT_EQ(2u, messages.size()) << Describe(messages);
  EXPECT_EQ(1, messages[0].line);
  EXPECT_EQ(2, messages[1].line);
}

TEST(JobSettingsTest, ASettingsPathThatIsNoFileIsRefused) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  std::error_code made;
  ASSERT_TRUE(std::filesystem::create_directory(job / ".tarnxml.toml", made)) << made.message();
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> messages;
  EXPECT_FALSE(tarnxml::ReadJobSettings(job.path(), settings, &messages));
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].text.find("is not a file")) << Describe(messages);
}

// The manual page of the file documents every key a file may hold and
// every kind a severity may be set for.
TEST(JobSettingsTest, TheManualPageDocumentsEveryKeyAndKind) {
  const std::string page = ReadWholeFile(std::string(TARNXML_SOURCE_DIR) + "/doc/tarnxml-config.5.scd");
  ASSERT_FALSE(page.empty());
  const char* const keys[] = {"structure",
                              "time-modified",
                              "suffix-ids",
                              "update-child-mode",
                              "update-parameter-relation-mode",
                              "update-document-relation-mode",
                              "update-object-mode",
                              "exclude",
                              "[severity]"};
  for (const char* key : keys) EXPECT_NE(std::string::npos, page.find(std::string("*") + key + "*")) << key;
  const tarnxml::MessageKind kinds[] = {
      tarnxml::MessageKind::Other,        tarnxml::MessageKind::MissingDocument, tarnxml::MessageKind::OutsideFolder,
      tarnxml::MessageKind::Subfolder,    tarnxml::MessageKind::LetterCase,      tarnxml::MessageKind::IdentityClash,
      tarnxml::MessageKind::NoUuid,       tarnxml::MessageKind::NoName,          tarnxml::MessageKind::SkippedFile,
      tarnxml::MessageKind::CaseMismatch, tarnxml::MessageKind::SystemFile,      tarnxml::MessageKind::ModeChange};
  for (tarnxml::MessageKind kind : kinds) {
    const std::string key = tarnxml::MessageKindKey(kind);
    EXPECT_NE(std::string::npos, page.find("*" + key + "*")) << key;
    // Each kind the page names is one a file may set.
    tarnxml::JobSettings settings;
    EXPECT_TRUE(tarnxml::ParseJobSettings("s", "[severity]\n" + key + " = \"ignore\"\n", settings, nullptr)) << key;
  }
}

}  // namespace
