// Every platform call of a whole build, failed in turn.
//
// A structure-mode build of the example bike folder (every kind of node: parts,
// products, a component, a drawing, a process, representations, instances,
// definition, classification and plain documents, an unresolved instance and
// an earlier TARNXML.xml) is first run to count the platform calls it makes.
// Then, for each k, the same build runs with the k-th call failing. Whatever
// k is, the build must either fail, with a message, leaving every file of the
// folder exactly as it was and no temporary file behind, or succeed with the
// very document of the fault-free build: a failing call is never a silent
// skip that leaves a node, an item or an identifier out.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/xml/xml_writer.h"
#include "support/document_check.h"
#include "support/file_times.h"
#include "testing/fault_env.h"

namespace fs = std::filesystem;

namespace {

struct SweepCase {
  const char* name;
  tarnGen_Param param;
  Variables variables;
  // The nodes that wait for their place go to files of their own (else
  // they are few enough to be held in memory).
  bool spooledToFiles = false;
};

// How many bytes a spool of the XML writer holds before it takes a file.
class ScopedSpoolHold {
 public:
  explicit ScopedSpoolHold(size_t bytes) : _before(tarnxml::XmlSpool::holdBytes()) {
    tarnxml::XmlSpool::setHoldBytes(bytes);
  }
  ~ScopedSpoolHold() { tarnxml::XmlSpool::setHoldBytes(_before); }

 private:
  size_t _before;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

tarnGen_Param WithTimes(tarnGen_Param param) {
  param.writeTimeModified = 1;
  return param;
}

// 2023-05-06T07:08:09 UTC, given to every file of the folder so that the
// modification times in the document are the same from run to run.
const std::time_t kFixedTime = 1683356889;

// Copies the example folder, times fixed.
void CopyExample(const JobFolder& job) {
  const fs::path example = fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike";
  fs::copy(example, job.path(), fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(job.path()))
    ASSERT_TRUE(SetModificationSeconds(entry.path().u8string(), kFixedTime)) << entry.path();
}

// Puts the folder back as `snapshot` holds it (after a build that replaced
// the earlier document, or one that left something behind).
void Restore(const JobFolder& job, const std::map<std::string, std::string>& snapshot) {
  const std::map<std::string, std::string> now = job.Snapshot();
  for (const auto& file : now)
    if (!snapshot.count(file.first)) fs::remove(job.path() / file.first);
  for (const auto& file : snapshot) {
    auto it = now.find(file.first);
    if (it == now.end() || it->second != file.second) job.Write(file.first, file.second);
  }
}

// What differs between two snapshots, for a message.
std::string Difference(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& file : after) {
    auto it = before.find(file.first);
    if (it == before.end())
      text += " new:" + file.first;
    else if (it->second != file.second)
      text += " changed:" + file.first;
  }
  for (const auto& file : before)
    if (!after.count(file.first)) text += " gone:" + file.first;
  return text;
}

struct Tally {
  long injected = 0;
  long failed = 0;
  long succeeded = 0;
};

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweepTest, EveryFailingCallFailsCleanlyOrChangesNothingInTheDocument) {
  const SweepCase& sweep = GetParam();
  const ScopedSpoolHold hold(sweep.spooledToFiles ? 0 : tarnxml::XmlSpool::holdBytes());
  JobFolder job;
  CopyExample(job);
  const std::map<std::string, std::string> initial = job.Snapshot();
  ASSERT_TRUE(initial.count("TARNXML.xml")) << "the example holds an earlier document";

  // The fault-free build: the count of calls and the document to compare with.
  tarnxml::FaultEnv counting(tarnxml::Env::Default());
  const BuildRun clean = RunBuild(job.str(), sweep.param, sweep.variables, &counting);
  ASSERT_EQ(S_OK, clean.result) << clean.MessagesText();
  ASSERT_EQ("", SchemaErrors(job.Document()));
  const std::string expected = job.Snapshot()["TARNXML.xml"];
  const std::string expectedOutline = Outline(ParseDocument(job.Document()));
  for (const char* tag : {"<Product ", "<Drawing ", "<ManufacturingContext ", "<Rep3DAggr ", "<ProductInst ",
                          "<DefinitionForCADDoc ", "<ClassificationForCADDoc ", "<Document ", "<File "})
    ASSERT_NE(std::string::npos, expected.find(tag)) << "the fault-free document has no " << tag << "node";
  if (sweep.param.writeTimeModified) {
    ASSERT_NE(std::string::npos, expected.find("<TimeModified>"));
  }
  const long total = counting.calls();
  ASSERT_GT(total, 0);

  std::array<Tally, static_cast<size_t>(tarnxml::Call::kCount)> byCall{};
  Tally all;
  std::vector<std::string> problems;
  std::set<std::string> distinctSuccesses;
  const fs::path scratchDocument = fs::path(job.str() + "-other.xml");

  for (long k = 1; k <= total; ++k) {
    Restore(job, initial);
    tarnxml::FaultEnv fault(tarnxml::Env::Default());
    fault.FailAt(k);
    const BuildRun run = RunBuild(job.str(), sweep.param, sweep.variables, &fault);
    const std::string where = "fault at call " + std::to_string(k) + " (" + tarnxml::CallName(fault.firedCall()) + ")";
    if (!fault.fired()) {
      problems.push_back("call " + std::to_string(k) + " was planned but never made");
      continue;
    }
    Tally& tally = byCall[static_cast<size_t>(fault.firedCall())];
    ++tally.injected;
    ++all.injected;
    const std::map<std::string, std::string> after = job.Snapshot();
    if (FAILED(run.result)) {
      ++tally.failed;
      ++all.failed;
      if (after != initial)
        problems.push_back(where + ": failed build changed the folder:" + Difference(initial, after));
      if (!run.HasMessage(tarnxml::Severity::Error, "")) problems.push_back(where + ": failed without a message");
      continue;
    }
    ++tally.succeeded;
    ++all.succeeded;
    std::map<std::string, std::string> withoutDocument = after, initialWithout = initial;
    withoutDocument.erase("TARNXML.xml");
    initialWithout.erase("TARNXML.xml");
    if (withoutDocument != initialWithout)
      problems.push_back(where + ": build left the folder changed:" + Difference(initialWithout, withoutDocument));
    auto written = after.find("TARNXML.xml");
    if (written == after.end()) {
      problems.push_back(where + ": succeeded without a document");
    } else if (written->second != expected) {
      if (Outline(ParseDocument(job.Document())) != expectedOutline)
        problems.push_back(where + ": succeeded with another document (" + run.MessagesText() + ")");
      else
        distinctSuccesses.insert(written->second);
    }
  }

  // A document that differs from the fault-free one only in its spacing is
  // still validated, once per distinct text.
  for (const std::string& text : distinctSuccesses) {
    WriteFile(scratchDocument, text);
    const std::string errors = SchemaErrors(scratchDocument);
    if (!errors.empty()) problems.push_back("a document written after a fault is not valid: " + errors);
  }
  std::error_code ignored;
  fs::remove(scratchDocument, ignored);

  std::printf(
      "[ fault sweep %s ] %ld calls, %ld faults injected: %ld builds failed cleanly, %ld succeeded with "
      "the fault-free document\n",
      sweep.name, total, all.injected, all.failed, all.succeeded);
  for (size_t i = 0; i < byCall.size(); ++i) {
    if (byCall[i].injected == 0) continue;
    std::printf("    %-20s injected %5ld  failed %5ld  succeeded %5ld\n",
                tarnxml::CallName(static_cast<tarnxml::Call>(i)), byCall[i].injected, byCall[i].failed,
                byCall[i].succeeded);
  }
  EXPECT_EQ(total, all.injected);
  for (size_t i = 0; i < problems.size() && i < 25; ++i) ADD_FAILURE() << problems[i];
  EXPECT_EQ(0u, problems.size()) << "faults that were not honoured (the first 25 are listed above)";
}

// Two services hand back a text rather than a result: the fingerprint behind
// every global identifier, and a document's modification time. When either
// cannot be had, the build fails with a message instead of writing a node
// whose identifier is a bare suffix, or one without its time.
TEST(LostValueTest, AValueThatCannotBeHadFailsTheBuild) {
  struct Case {
    const char* what;
    tarnxml::Call call;
    bool last;  // the last call of its kind, else the first
    bool writeTimes;
    bool fails;
    const char* message;
  };
  const Case cases[] = {
      // The last fingerprint is a document node's identifier.
      {"fingerprint", tarnxml::Call::kDigest, true, false, true, "cannot compute the global identifier of \""},
      {"time asked for", tarnxml::Call::kDescriptorModTime, false, true, true, "cannot read the modification time"},
      // (The build takes the time the finder found when it read the
      // document; it makes no file descriptor for it.)
      // Not written, so not missed.
      {"time not asked for", tarnxml::Call::kDescriptorModTime, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobFolder job;
    CopyExample(job);
    const std::map<std::string, std::string> before = job.Snapshot();
    tarnGen_Param param = StructureParam();
    param.writeTimeModified = c.writeTimes ? 1 : 0;
    const Variables variables{{"tarnGen_CustomUuid", std::string("U-")}};

    tarnxml::FaultEnv counting(tarnxml::Env::Default());
    ASSERT_EQ(S_OK, RunBuild(job.str(), param, variables, &counting).result);
    Restore(job, before);
    tarnxml::FaultEnv fault(tarnxml::Env::Default());
    fault.FailCallAt(c.call, c.last ? counting.calls(c.call) : 1);
    const BuildRun run = RunBuild(job.str(), param, variables, &fault);
    ASSERT_TRUE(fault.fired());
    if (c.fails) {
      EXPECT_TRUE(FAILED(run.result));
      EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, c.message)) << run.MessagesText();
      EXPECT_EQ(before, job.Snapshot());
    } else {
      EXPECT_EQ(S_OK, run.result) << run.MessagesText();
    }
  }
}

// The reads of the design documents, failed one document at a time by path
// with the documents read on several threads: each build fails with the
// messages of the same fault on one thread, one of them naming the file, and
// leaves the folder as it was.
TEST(ReadFaultSweepTest, EachDocumentsFailedReadFailsTheBuildAsOnOneThread) {
  JobFolder job;
  CopyExample(job);
  const std::map<std::string, std::string> initial = job.Snapshot();
  std::vector<std::string> documents;
  for (const auto& file : initial) {
    const std::string extension = fs::path(file.first).extension().string();
    if (extension == ".MORProduct" || extension == ".MORPart" || extension == ".MORDrawing" ||
        extension == ".MORProcess")
      documents.push_back(file.first);
  }
  ASSERT_GE(documents.size(), 10u);
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    // As the build joins it to the folder, with "/".
    const std::string path = job.str() + "/" + document;
    std::vector<std::string> messages;
    for (const char* threads : {"1", "8"}) {
      Restore(job, initial);
      tarnxml::FaultEnv fault(tarnxml::Env::Default());
      fault.FailReadOf(path);
      const BuildRun run = RunBuild(
          job.str(), StructureParam(),
          Variables{{"TARNXML_THREADS", std::string(threads)}, {"tarnGen_CustomUuid", std::string("U-")}}, &fault);
      EXPECT_TRUE(fault.readFailed()) << threads;
      EXPECT_TRUE(FAILED(run.result)) << threads;
      EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, path)) << run.MessagesText();
      EXPECT_EQ(initial, job.Snapshot()) << Difference(initial, job.Snapshot());
      messages.push_back(run.MessagesText());
    }
    EXPECT_EQ(messages[0], messages[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, FaultSweepTest,
                         ::testing::Values(
                             // Readable identifiers and a fixed date, as a test harness sets them.
                             SweepCase{"readable_ids", StructureParam(),
                                       Variables{{"TARNXML_THREADS", std::string("1")},
                                                 {"tarnGen_CustomUuid", std::string("U-")},
                                                 {"tarnGen_NoSha256", std::string()},
                                                 {"tarnGen_Date", std::string("2024-02-03T04:05:06")}}},
                             // Fingerprints computed and modification times read from the files,
                             // so that the digest and the file descriptors are failed too.
                             SweepCase{"fingerprints_and_times", WithTimes(StructureParam()),
                                       Variables{{"TARNXML_THREADS", std::string("1")},
                                                 {"tarnGen_CustomUuid", std::string("U-")}}},
                             // The "File" nodes and the nodes under "MultiStructure" wait in
                             // temporary files of their own, joined into the document at the end.
                             SweepCase{"spooled_to_files", StructureParam(),
                                       Variables{{"TARNXML_THREADS", std::string("1")},
                                                 {"tarnGen_CustomUuid", std::string("U-")},
                                                 {"tarnGen_NoSha256", std::string()},
                                                 {"tarnGen_Date", std::string("2024-02-03T04:05:06")}},
                                       true}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
