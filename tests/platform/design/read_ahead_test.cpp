// Design documents read on helper threads: whatever TARNXML_THREADS is, a
// build gives the same result, the same messages in the same order and the
// same bytes; what a helper meets (a failed read, a refused document, want of
// memory) reaches the build as the same message it gives on one thread; and
// the builds of one process share one budget of reading threads.
#include "platform/design/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support/document_check.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"

namespace fs = std::filesystem;

namespace {

const char* const kThreadCounts[] = {"1", "2", "8"};

// What a build gave, in a form to compare: its code, every message with its
// fields, the instances it left out and the document's bytes.
std::string Outcome(const BuildRun& run, const JobFolder& job) {
  std::string text =
      "result " + std::to_string(run.result) + ", not written " + std::to_string(run.instancesNotWritten) + "\n";
  for (const tarnxml::Message& message : run.messages)
    text += (message.severity == tarnxml::Severity::Error ? "error " : "warning ") + message.file + ":" +
            std::to_string(message.line) + ": " + message.text + "\n";
  const std::map<std::string, std::string> files = job.Snapshot();
  auto document = files.find("TARNXML.xml");
  text += document == files.end() ? std::string("no document\n") : "document\n" + document->second;
  return text;
}

// Where two outcomes part, with some lines of each from there; empty when
// they are the same.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return std::string();
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return "at byte " + std::to_string(at) + ":\n--- one thread:\n" + a.substr(from, 400) + "\n--- more:\n" +
         b.substr(from, 400);
}

// A plain document's identity is random unless a seed is set; fingerprints
// are still computed.
Variables WithThreads(const char* threads) {
  Variables variables{{"tarnGen_CustomUuid", std::string("U-")}};
  variables["TARNXML_THREADS"] = std::string(threads);
  return variables;
}

std::string Part(int i, bool withUuid) {
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "5b0f2d3e-8c41-4b0e-9a57-%012d", i);
  return std::string("<DesignDocument name=\"P") + std::to_string(i) + "\"" +
         (withUuid ? std::string(" uuid=\"") + uuid + "\"" : std::string()) + "/>\n";
}

// A folder of many documents, good ones and (when `broken`) every kind of
// refusal among them, so that the messages of many documents are compared.
void WriteFolder(const JobFolder& job, bool broken) {
  std::string product = "<DesignDocument name=\"Top\">\n";
  for (int i = 0; i < 300; ++i) {
    // Every third part derives its uuid, which takes a digest as it is read.
    job.Write("p" + std::to_string(1000 + i) + ".MORPart", Part(i, i % 3 != 0));
    if (i % 4 == 0)
      product +=
          "  <Instance name=\"I" + std::to_string(i) + "\" reference=\"p" + std::to_string(1000 + i) + ".MORPart\"/>\n";
  }
  product += "  <Instance name=\"Gone.1\" reference=\"gone.MORPart\"/>\n";
  product += "  <Instance name=\"Sub.1\" reference=\"sub/Sub.MORProduct\"/>\n";
  product += "</DesignDocument>\n";
  job.Write("Top.MORProduct", product);
  job.Write("sub/Sub.MORProduct",
            "<DesignDocument name=\"Sub\">\n  <Instance reference=\"../p1001.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Top.MORDrawing", "<DesignDocument name=\"Sheet\"><Link document=\"Top.MORProduct\"/></DesignDocument>\n");
  job.Write("notes.txt", "notes");
  if (!broken) return;
  job.Write("p1010.MORPart", "<DesignDocument name=\"Bad\"\n");
  job.Write("p1020.MORPart", "<DesignDocument name=\"Bad\" colour=\"red\"/>\n");
  job.Write("p1030.MORPart", "<DesignDocument uuid=\"not-a-uuid\"/>\n");
  job.Write("p1040.MORPart", "<Other/>\n");
  job.Write("p1050.MORPart", "<DesignDocument><Instance reference=\"x.MORPart\"/></DesignDocument>\n");
  job.Write("Loop.MORProduct",
            "<DesignDocument><Instance name=\"L\" reference=\"Loop.MORProduct\"/></DesignDocument>\n");
  fs::create_directories(job.path() / "Dir.MORPart");
  job.Write("Odd.MORProduct", "<DesignDocument><Instance name=\"D\" reference=\"Dir.MORPart\"/></DesignDocument>\n");
}

TEST(ReadAheadTest, EveryThreadCountGivesTheSameMessagesAndBytes) {
  for (bool broken : {false, true}) {
    for (bool structure : {false, true}) {
      SCOPED_TRACE(std::string(broken ? "broken" : "good") + (structure ? ", structure" : ", flat"));
      JobFolder job;
      WriteFolder(job, broken);
      const std::map<std::string, std::string> initial = job.Snapshot();
      tarnGen_Param param;
      param.structureMode = structure ? 1 : 0;
      std::vector<std::string> outcomes;
      for (const char* threads : kThreadCounts) {
        for (const auto& file : job.Snapshot())
          if (!initial.count(file.first)) fs::remove(job.path() / file.first);
        const BuildRun run = RunBuild(job.str(), param, WithThreads(threads));
        EXPECT_EQ(broken, FAILED(run.result)) << threads << " threads: " << run.MessagesText();
        outcomes.push_back(Outcome(run, job));
      }
      EXPECT_EQ("", Difference(outcomes[0], outcomes[1])) << "2 threads against 1";
      EXPECT_EQ("", Difference(outcomes[0], outcomes[2])) << "8 threads against 1";
      if (broken) {
        // Every refusal is there, not only the first.
        for (const char* part : {"p1010.MORPart", "p1020.MORPart", "p1030.MORPart", "p1040.MORPart", "p1050.MORPart",
                                 "Dir.MORPart", "Loop.MORProduct", "Odd.MORProduct"})
          EXPECT_NE(std::string::npos, outcomes[0].find(part)) << part << "\n" << outcomes[0];
      }
    }
  }
}

// An env whose read of one file throws for want of memory, as an allocation
// inside a read may.
class ThrowingEnv : public tarnxml::EnvWrapper {
 public:
  ThrowingEnv(tarnxml::Env* target, std::string path) : EnvWrapper(target), _path(std::move(path)) {}
  tarnxml::Status ReadFileAndInfo(const std::string& path, std::string& contents, tarnxml::FileInfo& info) override {
    if (path == _path) throw std::bad_alloc();
    return EnvWrapper::ReadFileAndInfo(path, contents, info);
  }

 private:
  std::string _path;
};

// Each document of the folder fails to be read in turn, with the pool on and
// with one thread: the build fails, with the same messages either way, one
// of them naming the file, and leaves the folder as it was.
TEST(ReadAheadTest, WhatAHelperMeetsReachesTheBuildAsOnOneThread) {
  JobFolder job;
  WriteFolder(job, false);
  const std::map<std::string, std::string> initial = job.Snapshot();
  const std::vector<std::string> victims = {"p1000.MORPart",  "p1001.MORPart",  "p1150.MORPart",     "p1299.MORPart",
                                            "Top.MORProduct", "Top.MORDrawing", "sub/Sub.MORProduct"};
  enum class Fault { kRefused, kOutOfMemoryCode, kOutOfMemoryThrown };
  for (Fault fault : {Fault::kRefused, Fault::kOutOfMemoryCode, Fault::kOutOfMemoryThrown}) {
    for (const std::string& victim : victims) {
      SCOPED_TRACE(victim + " fault " + std::to_string(static_cast<int>(fault)));
      const std::string path = (job.path() / victim).generic_string();
      std::vector<std::string> outcomes;
      for (const char* threads : kThreadCounts) {
        tarnxml::FaultEnv faults(tarnxml::Env::Default());
        ThrowingEnv throwing(tarnxml::Env::Default(), path);
        if (fault != Fault::kOutOfMemoryThrown)
          faults.FailReadOf(path, fault == Fault::kRefused ? E_MOR_ACCESSDENIED : E_OUTOFMEMORY);
        tarnxml::Env* env = fault == Fault::kOutOfMemoryThrown ? static_cast<tarnxml::Env*>(&throwing) : &faults;
        const BuildRun run = RunBuild(job.str(), StructureParam(), WithThreads(threads), env);
        if (fault != Fault::kOutOfMemoryThrown) {
          EXPECT_TRUE(faults.readFailed()) << threads;
        }
        EXPECT_TRUE(FAILED(run.result)) << threads << " threads";
        if (fault == Fault::kRefused) {
          EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, path)) << run.MessagesText();
        } else if (fault == Fault::kOutOfMemoryThrown) {
          EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, "out of memory")) << run.MessagesText();
        }
        EXPECT_EQ(initial, job.Snapshot());
        outcomes.push_back(Outcome(run, job));
      }
      EXPECT_EQ("", Difference(outcomes[0], outcomes[1])) << "2 threads against 1";
      EXPECT_EQ("", Difference(outcomes[0], outcomes[2])) << "8 threads against 1";
    }
  }
}

// Notes which thread reads each file.
class ReadWatchEnv : public tarnxml::EnvWrapper {
 public:
  explicit ReadWatchEnv(tarnxml::Env* target) : EnvWrapper(target) {}
  tarnxml::Status ReadFileAndInfo(const std::string& path, std::string& contents, tarnxml::FileInfo& info) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      readers[path] = std::this_thread::get_id();
      if (std::this_thread::get_id() != owner) ++helperReads;
    }
    seen.notify_all();
    return EnvWrapper::ReadFileAndInfo(path, contents, info);
  }
  // Waits, with a bound only a hang reaches, until `path` is being read.
  bool WaitForRead(const std::string& path) {
    std::unique_lock<std::mutex> hold(lock);
    return seen.wait_for(hold, std::chrono::seconds(60), [&] { return readers.count(path) > 0; });
  }

  const std::thread::id owner = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable seen;
  std::map<std::string, std::thread::id> readers;
  size_t helperReads = 0;
};

// The read-ahead alone: a helper reads what the finder will ask for, the
// finder takes the documents in any order, each as reading it in place gives
// it, and no more are held read than the window.
TEST(ReadAheadTest, HelpersReadAheadAndTheFinderTakesInItsOwnOrder) {
  tarnxml::MemoryEnv files;
  files.Seal();
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    paths.push_back("/fake/p" + std::to_string(i) + ".MORPart");
    files.AddFile(paths.back(), i % 7 == 3 ? "<DesignDocument name=\"broken\"" : Part(i, i % 2 == 0));
  }
  paths.push_back("/fake/gone.MORPart");
  ReadWatchEnv watch(&files);
  const size_t window = 64;  // one helper
  std::vector<const std::string*> toRead;
  for (const std::string& path : paths) toRead.push_back(&path);
  tarnxml::DesignReadAhead ahead(&watch, toRead, 1);
  ASSERT_EQ(1u, ahead.helpers());
  ASSERT_TRUE(watch.WaitForRead(paths[0]));

  size_t takenFromHelpers = 0;
  std::vector<size_t> order = {0};
  for (size_t i = paths.size(); i-- > 1;) order.push_back(i);
  for (size_t index : order) {
    SCOPED_TRACE(paths[index]);
    tarnxml::DesignRead taken;
    const bool byHelper = ahead.Take(index, taken);
    if (index == 0) {
      EXPECT_TRUE(byHelper) << "the first document was being read by the helper";
      std::lock_guard<std::mutex> hold(watch.lock);
      EXPECT_NE(watch.owner, watch.readers[paths[index]]);
    }
    if (!byHelper) {
      // Not started ahead: nor will it be; the finder reads it.
      tarnxml::ReadDesign(&watch, paths[index], taken);
    } else {
      // Read by the helper, or by the finder while it waited for one.
      ++takenFromHelpers;
      EXPECT_FALSE(taken.exception);
    }
    tarnxml::DesignRead inPlace;
    tarnxml::ReadDesign(&files, paths[index], inPlace);
    EXPECT_EQ(inPlace.status.code, taken.status.code);
    EXPECT_EQ(inPlace.status.message, taken.status.message);
    EXPECT_EQ(inPlace.info.exists, taken.info.exists);
    EXPECT_EQ(inPlace.parsed, taken.parsed);
    EXPECT_EQ(inPlace.parseResult, taken.parseResult);
    ASSERT_EQ(inPlace.errors.size(), taken.errors.size());
    for (size_t e = 0; e < inPlace.errors.size(); ++e) {
      EXPECT_EQ(inPlace.errors[e].line, taken.errors[e].line);
      EXPECT_EQ(inPlace.errors[e].reason, taken.errors[e].reason);
    }
    EXPECT_EQ(inPlace.document.root.name, taken.document.root.name);
    EXPECT_TRUE(inPlace.document.root.uuid == taken.document.root.uuid);
    std::lock_guard<std::mutex> hold(watch.lock);
    // A helper and the finder may each claim one as the window fills.
    EXPECT_LE(watch.helperReads, takenFromHelpers + window + 1) << "more documents held read than the window";
  }
  EXPECT_GE(takenFromHelpers, 1u);
}

// Refuses the access test of one file, asked ahead or in place alike, and
// notes what was answered ahead and what was asked in place.
class AccessWatchEnv : public tarnxml::EnvWrapper {
 public:
  AccessWatchEnv(tarnxml::Env* target, std::string refused) : EnvWrapper(target), _refused(std::move(refused)) {}
  tarnxml::Status FileAccess(const std::string& path) override {
    if (std::this_thread::get_id() != owner) ++strayThreads;
    ++inPlace[path];
    return Answer(path);
  }
  bool FileAccessAhead(const std::string& path, tarnxml::Status& status) override {
    status = Answer(path);
    std::lock_guard<std::mutex> hold(lock);
    ahead[path] = status.ok();
    return true;
  }

  const std::thread::id owner = std::this_thread::get_id();
  std::mutex lock;
  std::map<std::string, bool> ahead;  // answered ahead: accessible
  std::map<std::string, int> inPlace;
  int strayThreads = 0;

 private:
  tarnxml::Status Answer(const std::string& path) {
    if (path != _refused) return EnvWrapper::FileAccess(path);
    return tarnxml::Status::Error(E_MOR_ACCESSDENIED, "cannot access \"" + path + "\": refused by the test");
  }
  std::string _refused;
};

// The filter's access test of each root: its platform call is asked once per
// root, in order, on the build's thread, whatever the threads; a file found
// accessible when it was read (on a helper or on the build's thread) is not
// asked again, any other is asked
// once in place; a refusal, met ahead or in place, and a fault planned at the
// call fail the build with the same messages on any number of threads.
TEST(ReadAheadTest, TheFilterTakesTheAccessTestsMadeAheadAndAsksTheRest) {
  JobFolder job;
  WriteFolder(job, false);
  const std::map<std::string, std::string> initial = job.Snapshot();
  const size_t roots = 302;  // the parts, the product and the drawing of the folder
  struct Case {
    const char* what;
    std::string refused;
    long faultAt;  // the access test's platform call that fails; 0 for none
  } cases[] = {
      {"every file accessible", std::string(), 0},
      {"one file refused", (job.path() / "p1150.MORPart").generic_string(), 0},
      {"a fault at the first test", std::string(), 1},
      {"a fault at a later test", std::string(), 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> outcomes;
    for (const char* threads : kThreadCounts) {
      SCOPED_TRACE(std::string(threads) + " threads");
      tarnxml::FaultEnv faults(tarnxml::Env::Default());
      if (c.faultAt > 0) faults.FailCallAt(tarnxml::Call::kFileAccess, c.faultAt, E_MOR_ACCESSDENIED);
      AccessWatchEnv watch(&faults, c.refused);
      const BuildRun run = RunBuild(job.str(), tarnGen_Param{}, WithThreads(threads), &watch);
      outcomes.push_back(Outcome(run, job));
      EXPECT_EQ(0, watch.strayThreads) << "asked in place off the build's thread";
      // Every document read answers its test ahead, on one thread too.
      EXPECT_EQ(roots, watch.ahead.size());
      size_t answeredAhead = 0;
      for (const auto& answer : watch.ahead) {
        if (!answer.second) continue;
        ++answeredAhead;
        EXPECT_EQ(0u, watch.inPlace.count(answer.first)) << answer.first << " was answered ahead";
      }
      size_t askedInPlace = 0;
      for (const auto& asked : watch.inPlace) {
        EXPECT_EQ(1, asked.second) << asked.first;
        askedInPlace += static_cast<size_t>(asked.second);
      }
      if (c.refused.empty() && c.faultAt == 0) {
        ASSERT_EQ(S_OK, run.result) << run.MessagesText();
        EXPECT_EQ(roots, static_cast<size_t>(faults.calls(tarnxml::Call::kFileAccess)));
        EXPECT_EQ(roots, answeredAhead + askedInPlace);
        for (const auto& file : job.Snapshot())
          if (!initial.count(file.first)) fs::remove(job.path() / file.first);
      } else {
        EXPECT_TRUE(FAILED(run.result));
        EXPECT_EQ(c.faultAt > 0, faults.fired());
        if (!c.refused.empty()) {
          EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, c.refused)) << run.MessagesText();
          EXPECT_EQ(1, watch.inPlace[c.refused]) << "a refusal met ahead is asked again in place";
        }
        EXPECT_EQ(initial, job.Snapshot());
      }
    }
    EXPECT_EQ("", Difference(outcomes[0], outcomes[1])) << "2 threads against 1";
    EXPECT_EQ("", Difference(outcomes[0], outcomes[2])) << "8 threads against 1";
  }
}

TEST(ReadAheadTest, BuildsOfOneProcessShareOneBudgetOfThreads) {
  ASSERT_EQ(0u, tarnxml::ReadingThreadBudget::Busy()) << "no build reads now";
  {
    tarnxml::ReadingThreadBudget first(4);
    EXPECT_EQ(3u, first.helpers());
    {
      // A second build while the first reads: the budget is spent, so it
      // reads on its own thread alone.
      tarnxml::ReadingThreadBudget second(4);
      EXPECT_EQ(0u, second.helpers());
      EXPECT_EQ(5u, tarnxml::ReadingThreadBudget::Busy());
    }
    // One thread alone never takes helpers.
    tarnxml::ReadingThreadBudget alone(1);
    EXPECT_EQ(0u, alone.helpers());
  }
  EXPECT_EQ(0u, tarnxml::ReadingThreadBudget::Busy());
  {
    // What the first gave back is there for the next ones.
    tarnxml::ReadingThreadBudget next(3);
    EXPECT_EQ(2u, next.helpers());
    tarnxml::ReadingThreadBudget wider(6);
    EXPECT_EQ(2u, wider.helpers()) << "6, less the 3 reading and its own";
  }
  EXPECT_EQ(0u, tarnxml::ReadingThreadBudget::Busy());
}

TEST(ReadAheadTest, TheThreadsComeFromTheVariableOrTheMachine) {
  // The processors of the process's affinity, at least one, never more than
  // the machine has.
  const size_t processors = tarnxml::Env::Default()->Processors();
  EXPECT_GE(processors, 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(processors, std::thread::hardware_concurrency());
  }
  struct Case {
    const char* value;  // null: unset
    size_t threads;     // 0: the machine's cores, at most 8
  };
  const Case cases[] = {{"1", 1}, {"2", 2}, {"8", 8},  {"64", 64}, {"65", 64}, {"9999", 64}, {nullptr, 0},
                        {"", 0},  {"0", 0}, {"-2", 0}, {"two", 0}, {"3 ", 0},  {"99999", 0}};
  for (const Case& c : cases) {
    tarnxml::MemoryEnv env;
    if (c.value)
      env.SetVar("TARNXML_THREADS", c.value);
    else
      env.UnsetVar("TARNXML_THREADS");
    tarnxml::ScopedEnv scope(&env);
    size_t expected = c.threads;
    if (expected == 0) {
      expected = std::max<size_t>(1, std::min<size_t>(tarnxml::Env::Default()->Processors(), 8));
    }
    EXPECT_EQ(expected, tarnxml::ReadingThreadsWanted()) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
