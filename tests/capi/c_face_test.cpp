// The C face against the C++ classes it stands on: the same build gives the
// same result, messages, progress and counts through either; records of a
// size the library cannot read are refused before anything is done; a stop
// from the progress callback or from another thread ends the build with
// nothing written.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/design_fixtures.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/tarnxml.h"

namespace {

using tarnxml_test::WriteDesignDocument;

const char kStopped[] = "the build was stopped";

// A product that places `parts` parts and one part that is not there (a
// warning on line 4 of Bike.MORProduct, after the XML declaration and the
// root's start), so that every phase reports counts.
std::string MakeJob(const ScratchFolder& folder, int parts) {
  std::string body = "\n  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n";
  for (int i = 0; i < parts; ++i) {
    const std::string name = "Part" + std::to_string(i);
    body += "  <Instance name=\"" + name + ".1\" reference=\"" + name + ".MORPart\"/>\n";
    WriteDesignDocument(folder.path(), name + ".MORPart", "", "name=\"" + name + "\"");
  }
  return WriteDesignDocument(folder.path(), "Bike.MORProduct", body, "name=\"Bike\"");
}

// A builder made through the C face, destroyed at the end of the scope.
struct Builder {
  explicit Builder(const std::string& folder, int32_t structureMode = 1) {
    tarnxml_param param = TARNXML_PARAM_INIT;
    param.structureMode = structureMode;
    result = tarnxml_builder_create(folder.c_str(), &param, &handle);
  }
  ~Builder() { tarnxml_builder_destroy(handle); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  tarnxml_result result;
  tarnxml_builder* handle = nullptr;
};

std::vector<tarnxml_message> MessagesOf(const tarnxml_builder* builder) {
  std::vector<tarnxml_message> messages;
  for (size_t i = 0; i < tarnxml_builder_message_count(builder); ++i) {
    tarnxml_message message;
    message.size = sizeof message;
    EXPECT_EQ(TARNXML_S_OK, tarnxml_builder_message(builder, i, &message));
    messages.push_back(message);
  }
  return messages;
}

// The messages of both faces field by field.
void ExpectSameMessages(const std::vector<tarnxml::Message>& expected, const std::vector<tarnxml_message>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(expected[i].severity == tarnxml::Severity::Error ? TARNXML_SEVERITY_ERROR : TARNXML_SEVERITY_WARNING,
              got[i].severity);
    EXPECT_STREQ(tarnxml::MessageKindKey(expected[i].kind), tarnxml_message_kind_key(got[i].kind));
    EXPECT_EQ(expected[i].file, got[i].file);
    EXPECT_EQ(expected[i].line, got[i].line);
    EXPECT_EQ(expected[i].text, got[i].text);
  }
}

TEST(CFaceTest, RefusesARecordItCannotRead) {
  ScratchFolder folder;
  MakeJob(folder, 1);
  // The record with room for options of a later release after it.
  struct Larger {
    tarnxml_param param;
    uint32_t later[3];
  };
  struct Case {
    const char* name;
    uint32_t size;
    uint32_t later;  // the value of the first option after this release's
    tarnxml_result expected;
  };
  const Case cases[] = {
      {"this release's record", sizeof(tarnxml_param), 0, TARNXML_S_OK},
      {"a size never set", 0, 0, TARNXML_E_INVALIDARG},
      {"shorter than the first release's", sizeof(tarnxml_param) - 4, 0, TARNXML_E_INVALIDARG},
      {"a size between two fields", sizeof(tarnxml_param) + 2, 0, TARNXML_E_INVALIDARG},
      {"a later release's, its options at their defaults", sizeof(Larger), 0, TARNXML_S_OK},
      {"a later release's, one of its options set", sizeof(Larger), 1, TARNXML_E_INVALIDARG},
      {"larger than any record", 4096, 0, TARNXML_E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Larger record;
    std::memset(&record, 0, sizeof record);
    record.param.size = c.size;
    record.param.structureMode = 1;
    record.later[0] = c.later;
    tarnxml_builder* builder = reinterpret_cast<tarnxml_builder*>(&record);  // must be overwritten
    EXPECT_EQ(c.expected, tarnxml_builder_create(folder.path().c_str(), &record.param, &builder));
    EXPECT_EQ(c.expected == TARNXML_S_OK, builder != nullptr);
    if (!builder) continue;
    // The record's options reach the build: structure mode writes the instance.
    EXPECT_EQ(TARNXML_S_OK, tarnxml_builder_build(builder));
    tarnxml_counts counts;
    counts.size = sizeof counts;
    EXPECT_EQ(TARNXML_S_OK, tarnxml_builder_counts(builder, &counts));
    EXPECT_EQ(1, counts.instances);
    tarnxml_builder_destroy(builder);
  }

  // Null arguments.
  tarnxml_param param = TARNXML_PARAM_INIT;
  tarnxml_builder* builder = reinterpret_cast<tarnxml_builder*>(&param);
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_create(nullptr, &param, &builder));
  EXPECT_EQ(nullptr, builder);
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_create(folder.path().c_str(), nullptr, &builder));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_create(folder.path().c_str(), &param, nullptr));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_build(nullptr));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_set_progress(nullptr, nullptr, nullptr));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_set_check_only(nullptr, 1));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_set_strict(nullptr, 1));
  EXPECT_EQ(0u, tarnxml_builder_message_count(nullptr));
  tarnxml_builder_stop(nullptr);
  tarnxml_builder_destroy(nullptr);
}

// Every option of the record reaches the build as the C++ record gives it:
// the same folder built through both faces gets the same bytes.
TEST(CFaceTest, TheRecordsOptionsReachTheBuild) {
  // 256 in a flag: non-zero, though its low byte is 0.
  const std::pair<const char*, tarnxml_param> cases[] = {
      {"every option off", TARNXML_PARAM_INIT},
      {"every option on", {sizeof(tarnxml_param), 256, 1, 2, 1, 4, 1, 256, 0}},
      {"the other modes", {sizeof(tarnxml_param), 0, 2, 1, 2, 2, 0, 0, 0}},
  };
  ScratchFolder folder;
  tarnxml_test::WriteBikeFolder(folder.path());
  const std::string document = folder.path() + "/TARNXML.xml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    tarnxml_builder* builder = nullptr;
    ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_create(folder.path().c_str(), &c.second, &builder));
    EXPECT_EQ(TARNXML_S_OK, tarnxml_builder_build(builder));
    tarnxml_builder_destroy(builder);
    const std::string viaC = ReadWholeFile(document);

    tarnGen_Param param;
    param.suffixIdValues = c.second.suffixIdValues != 0;
    param.updateChildMode = c.second.updateChildMode;
    param.updateParameterRelationMode = c.second.updateParameterRelationMode;
    param.updateDocumentRelationMode = c.second.updateDocumentRelationMode;
    param.updateObjectMode = c.second.updateObjectMode;
    param.structureMode = c.second.structureMode;
    param.writeTimeModified = c.second.writeTimeModified != 0;
    MORConverterTARNBuilder cpp(MORUnicodeString(folder.path()), param);
    EXPECT_EQ(S_OK, cpp.Build());
    ASSERT_FALSE(viaC.empty());
    EXPECT_EQ(ReadWholeFile(document), viaC);
  }
}

TEST(CFaceTest, MessagesCarryKindFileAndLineAsTheBuilderGivesThem) {
  ScratchFolder warned, broken;
  const std::string product = MakeJob(warned, 2);
  const std::string part = broken.Write("Broken.MORPart", "<DesignDocument name=\"Broken\">\n<Instance></Link>\n");
  struct Case {
    const char* name;
    const ScratchFolder* folder;
    tarnxml_result result;
  };
  for (const Case& c : {Case{"a warning", &warned, TARNXML_S_OK}, Case{"an error", &broken, TARNXML_E_FAIL}}) {
    SCOPED_TRACE(c.name);
    MORConverterTARNBuilder cpp(MORUnicodeString(c.folder->path()), tarnGen_Param());
    cpp.SetCheckOnly(true);
    ASSERT_EQ(c.result, cpp.Build());

    Builder builder(c.folder->path(), 0);
    ASSERT_EQ(TARNXML_S_OK, builder.result);
    EXPECT_EQ(0u, tarnxml_builder_message_count(builder.handle));
    tarnxml_builder_set_check_only(builder.handle, 1);
    EXPECT_EQ(c.result, tarnxml_builder_build(builder.handle));
    ExpectSameMessages(cpp.Messages(), MessagesOf(builder.handle));
  }

  // What each message says, as a host reads it.
  Builder builder(warned.path());
  ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_build(builder.handle));
  std::vector<tarnxml_message> messages = MessagesOf(builder.handle);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(TARNXML_SEVERITY_WARNING, messages[0].severity);
  EXPECT_EQ(TARNXML_KIND_MISSING_DOCUMENT, messages[0].kind);
  EXPECT_STREQ("missing-document", tarnxml_message_kind_key(messages[0].kind));
  EXPECT_EQ(product, messages[0].file);
  EXPECT_EQ(4, messages[0].line);
  EXPECT_NE(nullptr, std::strstr(messages[0].text, "'Gone.MORPart', which does not exist"));

  Builder failed(broken.path());
  EXPECT_EQ(TARNXML_E_FAIL, tarnxml_builder_build(failed.handle));
  messages = MessagesOf(failed.handle);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(TARNXML_SEVERITY_ERROR, messages[0].severity);
  EXPECT_EQ(part, messages[0].file);
  EXPECT_EQ(2, messages[0].line);
  EXPECT_NE(nullptr, std::strstr(messages[0].text, "malformed XML"));
  // A builder builds once: a second build adds an error that says so.
  EXPECT_EQ(TARNXML_E_FAIL, tarnxml_builder_build(failed.handle));
  const std::vector<tarnxml_message> again = MessagesOf(failed.handle);
  ASSERT_EQ(messages.size() + 1, again.size());
  EXPECT_NE(nullptr, std::strstr(again.back().text, "builds once"));
  EXPECT_STREQ(messages[0].text, again[0].text);
}

// A message or counts record the library cannot fill is refused and left as
// it was; one of a later release gets zero in the fields this one lacks.
TEST(CFaceTest, OutputRecordsBySize) {
  ScratchFolder folder;
  MakeJob(folder, 1);
  Builder builder(folder.path());
  ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_build(builder.handle));
  ASSERT_EQ(1u, tarnxml_builder_message_count(builder.handle));

  struct LargerMessage {
    tarnxml_message message;
    int32_t later[2];
  };
  LargerMessage larger;
  std::memset(&larger, 0x5a, sizeof larger);
  larger.message.size = sizeof larger;
  EXPECT_EQ(TARNXML_S_OK, tarnxml_builder_message(builder.handle, 0, &larger.message));
  EXPECT_EQ(sizeof larger, larger.message.size);
  EXPECT_EQ(4, larger.message.line);
  EXPECT_EQ(0, larger.later[0]);
  EXPECT_EQ(0, larger.later[1]);

  tarnxml_message message;
  std::memset(&message, 0x5a, sizeof message);
  message.size = sizeof message - 1;
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_message(builder.handle, 0, &message));
  EXPECT_EQ(0x5a5a5a5a, message.line);
  message.size = sizeof message;
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_message(builder.handle, 1, &message));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_message(builder.handle, 0, nullptr));
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_message(nullptr, 0, &message));
  EXPECT_EQ(0x5a5a5a5a, message.line);

  tarnxml_counts counts;
  std::memset(&counts, 0x5a, sizeof counts);
  counts.size = 8;
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_counts(builder.handle, &counts));
  EXPECT_EQ(0x5a5a5a5a5a5a5a5a, counts.parts);
  EXPECT_EQ(TARNXML_E_INVALIDARG, tarnxml_builder_counts(nullptr, &counts));
}

// The counts of the document, and what a flat build leaves out, as the
// builder knows them; nothing known before the build.
TEST(CFaceTest, CountsAsTheBuilderKnowsThem) {
  ScratchFolder folder;
  tarnxml_test::WriteBikeFolder(folder.path());
  for (int32_t structureMode : {0, 1}) {
    SCOPED_TRACE(structureMode);
    tarnGen_Param param;
    param.structureMode = structureMode;
    MORConverterTARNBuilder cpp(MORUnicodeString(folder.path()), param);
    cpp.SetCheckOnly(true);
    ASSERT_EQ(S_OK, cpp.Build());

    Builder builder(folder.path(), structureMode);
    tarnxml_counts counts;
    counts.size = sizeof counts;
    ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_counts(builder.handle, &counts));
    EXPECT_EQ(0, counts.parts);
    EXPECT_EQ(-1, counts.instancesNotWritten);
    tarnxml_builder_set_check_only(builder.handle, 1);
    ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_build(builder.handle));
    ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_counts(builder.handle, &counts));
    const tarnxml::DocumentCounts& expected = cpp.Counts();
    EXPECT_EQ(sizeof counts, counts.size);
    EXPECT_EQ(0u, counts.reserved);
    EXPECT_EQ(expected.products, counts.products);
    EXPECT_EQ(expected.parts, counts.parts);
    EXPECT_EQ(expected.instances, counts.instances);
    EXPECT_EQ(expected.drawings, counts.drawings);
    EXPECT_EQ(expected.processes, counts.processes);
    EXPECT_EQ(expected.documents, counts.documents);
    EXPECT_EQ(expected.files, counts.files);
    EXPECT_EQ(cpp.InstancesNotWritten(), counts.instancesNotWritten);
    EXPECT_GT(counts.parts, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/TARNXML.xml"));
}

// Records every report; asks for a stop at report `stopAt` (0: never).
struct Reports {
  std::vector<std::pair<tarnxml::ProgressPhase, uint64_t>> seen;
  size_t stopAt = 0;
  static int Callback(void* context, int32_t phase, uint64_t count) {
    auto* self = static_cast<Reports*>(context);
    self->seen.emplace_back(static_cast<tarnxml::ProgressPhase>(phase), count);
    return self->seen.size() == self->stopAt ? 1 : 0;
  }
};

struct CppReports : tarnxml::ProgressSink {
  std::vector<std::pair<tarnxml::ProgressPhase, uint64_t>> seen;
  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override { seen.emplace_back(phase, count); }
};

TEST(CFaceTest, ProgressAsTheBuilderReportsItAndAStopFromTheCallback) {
  ScratchFolder folder;
  MakeJob(folder, 600);
  CppReports expected;
  MORConverterTARNBuilder cpp(MORUnicodeString(folder.path()), tarnGen_Param());
  cpp.SetCheckOnly(true);
  cpp.SetProgressSink(&expected);
  ASSERT_EQ(S_OK, cpp.Build());
  ASSERT_GT(expected.seen.size(), 8u);

  Reports reports;
  Builder checked(folder.path(), 0);
  tarnxml_builder_set_check_only(checked.handle, 1);
  tarnxml_builder_set_progress(checked.handle, &Reports::Callback, &reports);
  ASSERT_EQ(TARNXML_S_OK, tarnxml_builder_build(checked.handle));
  EXPECT_EQ(expected.seen, reports.seen);
  for (int32_t phase = TARNXML_PHASE_LISTING; phase <= TARNXML_PHASE_WRITING; ++phase)
    EXPECT_STREQ(tarnxml::ProgressPhaseName(static_cast<tarnxml::ProgressPhase>(phase)), tarnxml_phase_name(phase));
  EXPECT_STREQ("", tarnxml_phase_name(4));

  // A callback answering non-zero stops the build there: nothing is reported
  // after it, nothing is written, and the stop is the one error.
  for (size_t stopAt : {size_t{1}, expected.seen.size() / 2, expected.seen.size()}) {
    SCOPED_TRACE("stopped at report " + std::to_string(stopAt));
    Reports stopping;
    stopping.stopAt = stopAt;
    Builder builder(folder.path(), 0);
    tarnxml_builder_set_progress(builder.handle, &Reports::Callback, &stopping);
    EXPECT_EQ(TARNXML_E_FAIL, tarnxml_builder_build(builder.handle));
    EXPECT_EQ(stopAt, stopping.seen.size());
    const std::vector<tarnxml_message> messages = MessagesOf(builder.handle);
    ASSERT_FALSE(messages.empty());
    EXPECT_STREQ(kStopped, messages.back().text);
    EXPECT_EQ(TARNXML_SEVERITY_ERROR, messages.back().severity);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/TARNXML.xml"));
  }

  // Taken away again, the callback is no longer called.
  Reports none;
  Builder quiet(folder.path(), 0);
  tarnxml_builder_set_progress(quiet.handle, &Reports::Callback, &none);
  tarnxml_builder_set_progress(quiet.handle, nullptr, &none);
  EXPECT_EQ(TARNXML_S_OK, tarnxml_builder_build(quiet.handle));
  EXPECT_TRUE(none.seen.empty());
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/TARNXML.xml"));
}

// Holds the building thread at the first count of the nodes until another
// thread has called tarnxml_builder_stop(): the stop comes from that thread
// while the build is under way, whatever the speed of either.
struct HandOver {
  std::mutex mutex;
  std::condition_variable changed;
  bool building = false;
  bool stopped = false;
  size_t reportsAfterStop = 0;
  static int Callback(void* context, int32_t phase, uint64_t count) {
    auto* self = static_cast<HandOver*>(context);
    std::unique_lock<std::mutex> lock(self->mutex);
    if (self->stopped) ++self->reportsAfterStop;
    if (phase != TARNXML_PHASE_BUILDING_NODES || count == 0 || self->building) return 0;
    self->building = true;
    self->changed.notify_all();
    self->changed.wait(lock, [self] { return self->stopped; });
    return 0;
  }
};

TEST(CFaceTest, AnotherThreadStopsARunningBuild) {
  ScratchFolder folder;
  MakeJob(folder, 600);
  folder.Write("TARNXML.xml", "the earlier document\n");
  Builder builder(folder.path());
  ASSERT_EQ(TARNXML_S_OK, builder.result);
  HandOver handOver;
  tarnxml_builder_set_progress(builder.handle, &HandOver::Callback, &handOver);
  std::thread stopper([&] {
    {
      std::unique_lock<std::mutex> lock(handOver.mutex);
      handOver.changed.wait(lock, [&] { return handOver.building; });
    }
    tarnxml_builder_stop(builder.handle);
    std::lock_guard<std::mutex> lock(handOver.mutex);
    handOver.stopped = true;
    handOver.changed.notify_all();
  });
  const tarnxml_result result = tarnxml_builder_build(builder.handle);
  stopper.join();
  EXPECT_EQ(TARNXML_E_FAIL, result);
  EXPECT_EQ(0u, handOver.reportsAfterStop);
  const std::vector<tarnxml_message> messages = MessagesOf(builder.handle);
  ASSERT_EQ(2u, messages.size());  // the missing part, then the stop
  EXPECT_EQ(TARNXML_KIND_MISSING_DOCUMENT, messages[0].kind);
  EXPECT_STREQ(kStopped, messages[1].text);
  EXPECT_EQ(std::string("the earlier document\n"), ReadWholeFile(folder.path() + "/TARNXML.xml"));
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().filename().string()[0] == '.') entries.push_back(entry.path().filename().string());
  EXPECT_TRUE(entries.empty()) << "a temporary file is left: " << entries[0];
}

TEST(CFaceTest, VersionAndKindKeys) {
  EXPECT_STREQ(TARNXML_VERSION_STRING, tarnxml_version());
  EXPECT_STREQ(tarnxml::LibraryVersion(), tarnxml_version());
  const std::pair<int32_t, tarnxml::MessageKind> kinds[] = {
      {TARNXML_KIND_OTHER, tarnxml::MessageKind::Other},
      {TARNXML_KIND_MISSING_DOCUMENT, tarnxml::MessageKind::MissingDocument},
      {TARNXML_KIND_OUTSIDE_FOLDER, tarnxml::MessageKind::OutsideFolder},
      {TARNXML_KIND_SUBFOLDER, tarnxml::MessageKind::Subfolder},
      {TARNXML_KIND_LETTER_CASE, tarnxml::MessageKind::LetterCase},
      {TARNXML_KIND_IDENTITY_CLASH, tarnxml::MessageKind::IdentityClash},
      {TARNXML_KIND_NO_UUID, tarnxml::MessageKind::NoUuid},
      {TARNXML_KIND_NO_NAME, tarnxml::MessageKind::NoName},
      {TARNXML_KIND_SKIPPED_FILE, tarnxml::MessageKind::SkippedFile},
      {TARNXML_KIND_CASE_MISMATCH, tarnxml::MessageKind::CaseMismatch},
      {TARNXML_KIND_SYSTEM_FILE, tarnxml::MessageKind::SystemFile},
      {TARNXML_KIND_MODE_CHANGE, tarnxml::MessageKind::ModeChange},
  };
  for (const auto& kind : kinds)
    EXPECT_STREQ(tarnxml::MessageKindKey(kind.second), tarnxml_message_kind_key(kind.first));
  EXPECT_STREQ("other", tarnxml_message_kind_key(-1));
  EXPECT_STREQ("other", tarnxml_message_kind_key(1000));
}

}  // namespace
