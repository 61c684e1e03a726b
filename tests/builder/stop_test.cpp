// Stopping a running build: at every progress point, between the pieces of
// the write, and from another thread. A stopped build fails with one error,
// leaves the folder exactly as it was (the earlier document, no temporary
// file) and reports nothing after the point where it stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/env/env.h"
#include "support/ScratchFolder.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

const char kStopped[] = "the build was stopped";
const char kEarlier[] = "<TARNXML>the earlier document</TARNXML>\n";

// A product placing `parts` parts and one document that is not there (a
// warning while the design documents are read), two plain documents and an
// earlier exchange document. Large enough that every phase reports counts
// and the document is written in several pieces.
void MakeJob(const ScratchFolder& folder, int parts) {
  std::string product = "<DesignDocument uuid=\"00000000-0000-4000-8000-000000000001\" name=\"Bike\">\n";
  for (int i = 0; i < parts; ++i) {
    const std::string name = "Part" + std::to_string(1000 + i);
    product += "  <Instance name=\"" + name + ".1\" reference=\"" + name + ".MORPart\"/>\n";
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", 2 + i);
    ASSERT_FALSE(
        folder
            .Write(name + ".MORPart", "<DesignDocument uuid=\"" + std::string(uuid) + "\" name=\"" + name +
                                          "\" description=\"a part of the bike, described at some length\"/>\n")
            .empty());
  }
  product += "  <Instance name=\"Light.1\" reference=\"Light.MORPart\"/>\n</DesignDocument>\n";
  ASSERT_FALSE(folder.Write("Bike.MORProduct", product).empty());
  ASSERT_FALSE(folder.Write("notes.txt", "notes").empty());
  ASSERT_FALSE(folder.Write("manual.pdf", "%PDF").empty());
  ASSERT_FALSE(folder.Write("TARNXML.xml", kEarlier).empty());
}

// Every entry of the folder, hidden ones too, with the bytes of each.
std::map<std::string, std::string> Contents(const ScratchFolder& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    entries[entry.path().filename().string()] = ReadWholeFile(entry.path());
  return entries;
}

// Stops the builder at its `stopAt`-th progress report and counts the
// reports that arrive after it.
class StopAtReport : public tarnxml::ProgressSink {
 public:
  StopAtReport(MORConverterTARNBuilder& builder, long stopAt) : _builder(builder), _stopAt(stopAt) {}
  void OnProgress(tarnxml::ProgressPhase, uint64_t) override {
    ++reports;
    if (reports > _stopAt) ++late;
    if (reports == _stopAt) _builder.Stop();
  }
  long reports = 0;
  long late = 0;

 private:
  MORConverterTARNBuilder& _builder;
  long _stopAt;
};

void ExpectStoppedOnce(const std::vector<tarnxml::Message>& messages) {
  ASSERT_FALSE(messages.empty());
  const tarnxml::Message& last = messages.back();
  EXPECT_EQ(tarnxml::Severity::Error, last.severity);
  EXPECT_EQ(kStopped, last.text);
  EXPECT_EQ("", last.file);
  EXPECT_EQ(0, last.line);
  size_t errors = 0;
  for (const tarnxml::Message& message : messages) errors += message.severity == tarnxml::Severity::Error;
  EXPECT_EQ(1u, errors);
}

struct Mode {
  const char* name;
  int structureMode;
  bool checkOnly;
};

// The stop point k runs from 0 (asked before Build) up to the first k that
// the build never reaches, which then runs to its end: every report of
// every phase is tried, however many there are.
TEST(StopTest, EveryProgressReportIsAStopPoint) {
  const Mode modes[] = {{"flat build", 0, false}, {"structure build", 1, false}, {"structure check", 1, true}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    ScratchFolder folder;
    ASSERT_TRUE(folder.ok());
    MakeJob(folder, 700);
    const std::map<std::string, std::string> before = Contents(folder);
    tarnGen_Param param;
    param.structureMode = mode.structureMode;

    std::vector<std::vector<tarnxml::Message>> stoppedMessages;
    std::vector<tarnxml::Message> complete;
    long stopAt = 0;
    for (;; ++stopAt) {
      SCOPED_TRACE("stopped at report " + std::to_string(stopAt));
      MORConverterTARNBuilder builder(MORUnicodeString(folder.path()), param);
      builder.SetCheckOnly(mode.checkOnly);
      StopAtReport sink(builder, stopAt);
      builder.SetProgressSink(&sink);
      if (stopAt == 0) builder.Stop();
      const HRESULT result = builder.Build();
      if (stopAt > 0 && sink.reports < stopAt) {
        // Never reached: the build ran to its end, as it would unstopped.
        ASSERT_EQ(S_OK, result);
        complete = builder.Messages();
        break;
      }
      EXPECT_TRUE(FAILED(result));
      EXPECT_EQ(0, sink.late);
      EXPECT_EQ(0, builder.Counts().files);
      ExpectStoppedOnce(builder.Messages());
      EXPECT_EQ(before, Contents(folder));
      stoppedMessages.push_back(builder.Messages());
      ASSERT_LT(stopAt, 1000) << "the build never ends";
    }
    // Listing, reading and building nodes each report counts: many points.
    EXPECT_GE(stopAt, 10);
    if (!mode.checkOnly) {
      EXPECT_NE(kEarlier, ReadWholeFile(folder / "TARNXML.xml"));
    }

    // What a stopped build reports before its error is what it had found by
    // then: the start of the complete run's messages, nothing of its own.
    for (const std::vector<tarnxml::Message>& messages : stoppedMessages) {
      ASSERT_LE(messages.size() - 1, complete.size());
      for (size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(complete[i].text, messages[i].text);
        EXPECT_EQ(complete[i].severity, messages[i].severity);
      }
    }
    // The warning of the missing document comes with the design documents:
    // a stop while the nodes are built keeps it.
    EXPECT_EQ(kStopped, stoppedMessages.back().back().text);
    EXPECT_EQ(2u, stoppedMessages.back().size());
  }
}

// Calls Stop() on the builder when the writer makes its n-th call of one kind.
class StopOnCall : public tarnxml::EnvWrapper {
 public:
  StopOnCall(MORConverterTARNBuilder& builder, tarnxml::Call call, long n)
      : EnvWrapper(tarnxml::Env::Default()), _builder(builder), _call(call), _n(n) {}
  tarnxml::Status OnCall(tarnxml::Call call) override {
    if (call == _call && ++seen == _n) _builder.Stop();
    return EnvWrapper::OnCall(call);
  }
  long seen = 0;

 private:
  MORConverterTARNBuilder& _builder;
  tarnxml::Call _call;
  long _n;
};

// The document goes out in pieces; a stop between two of them, or while the
// finished file is synced, abandons the write and removes the temporary
// file. Once the document is in place, a stop changes nothing.
TEST(StopTest, WriteStopsUntilTheDocumentIsInPlace) {
  struct Case {
    const char* name;
    tarnxml::Call call;
    long n;
    bool written;
  };
  const Case cases[] = {
      {"after the first piece", tarnxml::Call::kFileWrite, 1, false},
      {"after the second piece", tarnxml::Call::kFileWrite, 2, false},
      {"while the file is synced", tarnxml::Call::kFileSync, 1, false},
      {"once the document is in place", tarnxml::Call::kDirSync, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ASSERT_TRUE(folder.ok());
    MakeJob(folder, 700);
    const std::map<std::string, std::string> before = Contents(folder);
    tarnGen_Param param;
    param.structureMode = 1;
    MORConverterTARNBuilder builder(MORUnicodeString(folder.path()), param);
    StopOnCall env(builder, c.call, c.n);
    HRESULT result;
    {
      tarnxml::ScopedEnv installed(&env);
      result = builder.Build();
    }
    ASSERT_GE(env.seen, c.n) << "the write has fewer pieces than the case needs";
    if (c.written) {
      EXPECT_EQ(S_OK, result);
      EXPECT_NE(kEarlier, ReadWholeFile(folder / "TARNXML.xml"));
      EXPECT_EQ(before.size(), Contents(folder).size());
    } else {
      EXPECT_TRUE(FAILED(result));
      ExpectStoppedOnce(builder.Messages());
      EXPECT_EQ(before, Contents(folder));
      // The writer asked for no piece after the one that saw the stop.
      EXPECT_EQ(c.n, env.seen);
    }
  }
}

// Waits, on the building thread, at the first report of the nodes until
// another thread has called Stop(): the stop then comes from that thread
// while the build is under way, whatever the speed of either.
class HandOver : public tarnxml::ProgressSink {
 public:
  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override {
    if (phase != tarnxml::ProgressPhase::kBuildingNodes || count == 0) return;
    std::unique_lock<std::mutex> lock(_mutex);
    if (_building) return;
    _building = true;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _stopped; });
  }
  void AwaitNodes() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _building; });
  }
  void Stopped() {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopped = true;
    _changed.notify_all();
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _building = false;
  bool _stopped = false;
};

TEST(StopTest, AnotherThreadStopsARunningBuild) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  MakeJob(folder, 700);
  const std::map<std::string, std::string> before = Contents(folder);
  tarnGen_Param param;
  param.structureMode = 1;
  MORConverterTARNBuilder builder(MORUnicodeString(folder.path()), param);
  HandOver sink;
  builder.SetProgressSink(&sink);
  std::thread stopper([&] {
    sink.AwaitNodes();
    builder.Stop();
    builder.Stop();  // asking twice is asking once
    sink.Stopped();
  });
  const HRESULT result = builder.Build();
  stopper.join();
  EXPECT_TRUE(FAILED(result));
  ExpectStoppedOnce(builder.Messages());
  EXPECT_EQ(before, Contents(folder));
}

}  // namespace
