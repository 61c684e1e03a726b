// The messages a build hands back through the public API: file, line and
// text as fields, in the order they arose, and only the build's own, also
// when several builds run at once on different threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/diag/messages.h"
#include "support/ScratchFolder.h"
#include "support/environment.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "tarnxml/Messages.h"

namespace {

// Puts one line per message, in the order given, into the failure output of the checks below. The
// kind is not shown, and a severity other than Error prints as a warning.
std::string Describe(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages)
    text += std::string(m.severity == tarnxml::Severity::Error ? "error " : "warning ") + "[" + m.file + "][" +
            std::to_string(m.line) + "] " + m.text + "\n";
  return text;
}

// Reproducible documents: fixed identifiers and dates, readable fingerprints.
class FixedOutput {
 public:
  FixedOutput() {
    SetEnvVar("tarnGen_CustomUuid", "C-");
    SetEnvVar("tarnGen_Date", "2024-01-01T00:00:00");
    SetEnvVar("tarnGen_NoSha256", "");
  }
  ~FixedOutput() {
    UnsetEnvVar("tarnGen_CustomUuid");
    UnsetEnvVar("tarnGen_Date");
    UnsetEnvVar("tarnGen_NoSha256");
  }
};

// With structureMode at 1 the document gets a node for each instance as well as for each
// reference. The other fields keep the record's own defaults.
tarnGen_Param Structure() {
  tarnGen_Param param;
  param.structureMode = 1;
  return param;
}

// The three differ so that a clash arises only where a test asks for one: kUuidA is given to two
// documents, the others to one each.
const char kUuidA[] = "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10";
const char kUuidB[] = "0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f";
const char kUuidC[] = "7c2e9d41-5a3b-4f6e-8d10-9b8a7c6d5e4f";

struct FieldCase {
  const char* name;
  const char* file;      // written into the folder, with `contents`
  const char* contents;  // the other files of the case are fine
  // Whether Build() returns a failing code. A warning such as the missing instance target leaves
  // the build successful.
  bool fails;
  tarnxml::Severity severity;
  const char* messageFile;  // the file the message names, in the folder; "" for none
  int line;
  const char* textStart;  // the text begins so, and names neither file nor line
};

TEST(LibraryMessagesTest, MessagesCarryFileLineAndTextAsFields) {
  const FieldCase cases[] = {
      {"malformed part", "Broken.MORPart", "<DesignDocument name=\"B\">\n<Instance></Link>\n</DesignDocument>\n", true,
       tarnxml::Severity::Error, "Broken.MORPart", 2, "malformed XML: "},
      {"bad uuid", "Bad.MORPart", "<DesignDocument\n  uuid=\"nope\" name=\"B\"/>\n", true, tarnxml::Severity::Error,
       "Bad.MORPart", 1, "uuid 'nope' is not a UUID"},
      {"missing instance target", "Bike.MORProduct",
       "<DesignDocument name=\"Bike\">\n<Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
       "<Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n</DesignDocument>\n",
       false, tarnxml::Severity::Warning, "Bike.MORProduct", 3, "instance 'Gone.1' places 'Gone.MORPart', which"},
      {"analysis document", "Stress.MORAnalysis", "", true, tarnxml::Severity::Error, "Stress.MORAnalysis", 0,
       "analysis documents cannot be converted"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ASSERT_TRUE(folder.ok());
    // Present in every case, so that in Bike.MORProduct the target of Frame.1 resolves and only
    // Gone.1, on the third line, lacks its document.
    ASSERT_FALSE(folder.Write("Frame.MORPart", "<DesignDocument name=\"Frame\"/>\n").empty());
    // The emptiness tested is that of the value Write() returns, not of the contents: the analysis
    // case writes an empty file and must still pass here.
    ASSERT_FALSE(folder.Write(c.file, c.contents).empty());
    MORConverterTARNBuilder builder(MORUnicodeString(folder.path()), Structure());
    const HRESULT hr = builder.Build();
    EXPECT_EQ(c.fails, FAILED(hr)) << Describe(builder.Messages());
    bool found = false;
    for (const tarnxml::Message& m : builder.Messages()) {
      // Messages of another severity or about another file are passed over. Those that match are
      // all checked, so a second error on the same file with another line or text fails the case.
      if (m.severity != c.severity || m.file != folder / c.messageFile) continue;
      found = true;
      EXPECT_EQ(c.line, m.line);
      // A position of 0 means the text begins with textStart; finding it further on, or not at
      // all, fails.
      EXPECT_EQ(0u, m.text.find(c.textStart)) << m.text;
      EXPECT_EQ(std::string::npos, m.text.find(c.messageFile)) << "the text repeats the file: " << m.text;
    }
    EXPECT_TRUE(found) << Describe(builder.Messages());
  }
}

// Each warning says what it is about through its kind, whatever its words. The
// folder raises every kind a check can give but "other"; each message is told
// by its file.
TEST(LibraryMessagesTest, EveryWarningCarriesTheKindOfWhatItIsAbout) {
  ScratchFolder top;
  ASSERT_TRUE(top.ok());
  const std::string job = top / "job";
  ASSERT_TRUE(std::filesystem::create_directory(job));
  ASSERT_FALSE(
      top.Write("far.MORPart", "<DesignDocument name=\"Far\" uuid=\"" + std::string(kUuidA) + "\"/>\n").empty());
  auto write = [&job](const std::string& name, const std::string& contents) { WriteFile(job + "/" + name, contents); };
  write("Bike.MORProduct", "<DesignDocument name=\"Bike\" uuid=\"" + std::string(kUuidB) +
                               "\">\n"
                               "<Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n"
                               "<Instance name=\"Plain.1\" reference=\"plain.MORPart\"/>\n"
                               "<Instance name=\"Far.1\" reference=\"../far.MORPart\"/>\n"
                               "<Instance name=\"Copy.1\" reference=\"Copy.MORPart\"/>\n"
                               "<Instance name=\"Deep.1\" reference=\"sub/Deep.MORPart\"/>\n"
                               "<Instance reference=\"Copy.MORPart\"/>\n"
                               "</DesignDocument>\n");
  ASSERT_TRUE(std::filesystem::create_directory(job + "/sub"));
  write("sub/Deep.MORPart", "<DesignDocument name=\"Deep\" uuid=\"" + std::string(kUuidC) + "\"/>\n");
  // A copy of the document outside under another name keeps its uuid.
  write("Copy.MORPart", "<DesignDocument name=\"Copy\" uuid=\"" + std::string(kUuidA) + "\"/>\n");
  // Neither has a uuid: the check's hint.
  write("Plain.MORPart", "<DesignDocument name=\"Plain\"/>\n");
  write("Lower.morpart", "<DesignDocument name=\"Lower\"/>\n");
#if !defined(_WIN32)
  // A name the document cannot carry (not UTF-8). A Windows folder lists
  // its names in UTF-16, each of which the document can carry.
  write("bad\xff.txt", "x");
#endif

  MORConverterTARNBuilder builder(MORUnicodeString(job), Structure());
  builder.SetCheckOnly(true);
  ASSERT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());

  using K = tarnxml::MessageKind;
  // By the file each message names ("" for none): the kinds it must carry.
  std::vector<std::pair<const char*, K>> kinds = {
      {"Bike.MORProduct", K::MissingDocument}, {"far.MORPart", K::OutsideFolder},
      {"Copy.MORPart", K::IdentityClash},      {"Plain.MORPart", K::NoUuid},
      {"Lower.morpart", K::LetterCase},        {"Deep.MORPart", K::Subfolder},
      {"Bike.MORProduct", K::NoName},
  };
#if !defined(_WIN32)
  // Windows resolves "plain.MORPart" to Plain.MORPart as its file system
  // does: no letter-case mismatch there.
  kinds.push_back({"", K::SkippedFile});
  kinds.push_back({"Bike.MORProduct", K::CaseMismatch});
#endif
  std::multiset<std::pair<std::string, std::string>> expected;
  for (const auto& each : kinds) expected.insert({each.first, tarnxml::MessageKindKey(each.second)});
  std::multiset<std::pair<std::string, std::string>> got;
  for (const tarnxml::Message& m : builder.Messages()) {
    EXPECT_EQ(tarnxml::Severity::Warning, m.severity) << m.text;
    const std::string name = m.file.empty() ? "" : std::filesystem::path(m.file).filename().string();
    got.insert({name, tarnxml::MessageKindKey(m.kind)});
  }
  EXPECT_EQ(expected, got) << Describe(builder.Messages());
}

// The key of every kind, as the program's JSON spells it.
TEST(LibraryMessagesTest, EveryKindHasItsKey) {
  using K = tarnxml::MessageKind;
  const std::pair<K, const char*> keys[] = {
      {K::Other, "other"},
      {K::MissingDocument, "missing-document"},
      {K::OutsideFolder, "outside-folder"},
      {K::Subfolder, "subfolder"},
      {K::LetterCase, "letter-case"},
      {K::IdentityClash, "identity-clash"},
      {K::NoUuid, "no-uuid"},
      {K::NoName, "no-name"},
      {K::SkippedFile, "skipped-file"},
      {K::CaseMismatch, "case-mismatch"},
      {K::SystemFile, "system-file"},
      {K::ModeChange, "mode-change"},
  };
  for (const auto& each : keys) {
    EXPECT_STREQ(each.second, tarnxml::MessageKindKey(each.first));
    // And back, as a folder's settings name a kind.
    K kind = K::Other;
    EXPECT_TRUE(tarnxml::MessageKindOfKey(each.second, kind)) << each.second;
    EXPECT_EQ(each.first, kind) << each.second;
  }
  K unchanged = K::NoName;
  EXPECT_FALSE(tarnxml::MessageKindOfKey("no-names", unchanged));
  EXPECT_EQ(K::NoName, unchanged);
}

TEST(LibraryMessagesTest, EachBuildHasOnlyItsOwnMessages) {
  ScratchFolder broken;
  ScratchFolder fine;
  ASSERT_TRUE(broken.ok() && fine.ok());
  ASSERT_FALSE(broken.Write("X.MORPart", "<DesignDocument").empty());
  ASSERT_FALSE(fine.Write("Y.MORPart", "<DesignDocument name=\"Y\"/>\n").empty());
  // Clears what earlier tests may have left on this thread; otherwise the checks below that
  // nothing is pending could fail through no fault of these builds.
  tarnxml::TakeMessages();

  // Created before the failing build and run after it, so an error that leaked from one builder to
  // the other would show up in its list.
  MORConverterTARNBuilder fresh(MORUnicodeString(fine.path()), tarnGen_Param());
  EXPECT_TRUE(fresh.Messages().empty()) << "a new builder starts with no message";

  MORConverterTARNBuilder first(MORUnicodeString(broken.path()), tarnGen_Param());
  EXPECT_TRUE(FAILED(first.Build()));
  ASSERT_FALSE(first.Messages().empty());
  EXPECT_EQ(tarnxml::Severity::Error, first.Messages().front().severity);
  EXPECT_EQ(broken / "X.MORPart", first.Messages().front().file);

  EXPECT_EQ(S_OK, fresh.Build());
  EXPECT_TRUE(fresh.Messages().empty()) << Describe(fresh.Messages());
  // Nothing of either build stays behind on the thread.
  EXPECT_TRUE(tarnxml::PeekMessages().empty()) << Describe(tarnxml::PeekMessages());

  // The engine keeps the messages of its last call only.
  MORConverterXWOLDEngine engine;
  MORListValMORUnicodeString files;
  files.Append(MORUnicodeString(broken / "X.MORPart"));
  engine.Init(files);
  ASSERT_EQ(1u, engine.Messages().size()) << Describe(engine.Messages());
  EXPECT_EQ(broken / "X.MORPart", engine.Messages()[0].file);
  MORListValMORUnicodeString good;
  good.Append(MORUnicodeString(fine / "Y.MORPart"));
  // The same engine is used again: the error from the first Init() has to be gone, not merely
  // followed by nothing new.
  engine.Init(good);
  EXPECT_TRUE(engine.Messages().empty()) << Describe(engine.Messages());
  EXPECT_TRUE(tarnxml::PeekMessages().empty()) << Describe(tarnxml::PeekMessages());
}

// A folder of its own per thread: some build, some warn, some fail.
struct ThreadFolder {
  ScratchFolder folder;
  // Starts as a failure, so a run that never stored its result cannot pass for a successful build.
  HRESULT result = E_FAIL;
  std::vector<tarnxml::Message> messages;
  std::string document;
};

// The remainder of index by 3 picks the outcome: 0 builds without a planned problem, 1 adds an
// instance whose document is absent, 2 adds a malformed part. The index is also in the file names,
// so a message from another folder can be recognised.
void Fill(const ScratchFolder& folder, int index) {
  const std::string tag = std::to_string(index);
  std::string product = "<DesignDocument name=\"P" + tag + "\">\n";
  // All 200 instances place the same part. They lengthen each build, which makes it likelier that
  // the threads overlap.
  for (int i = 1; i <= 200; ++i)
    product += "<Instance name=\"Part." + std::to_string(i) + "\" reference=\"Part" + tag + ".MORPart\"/>\n";
  if (index % 3 == 1) product += "<Instance name=\"Lost.1\" reference=\"Lost" + tag + ".MORPart\"/>\n";
  product += "</DesignDocument>\n";
  folder.Write("P" + tag + ".MORProduct", product);
  folder.Write("Part" + tag + ".MORPart", "<DesignDocument name=\"Part" + tag + "\"/>\n");
  // No instance refers to this part; its presence in the folder is enough to fail the build.
  if (index % 3 == 2) folder.Write("Broken" + tag + ".MORPart", "<DesignDocument name=\"x\">\n<oops\n");
}

void BuildInto(ThreadFolder& run) {
  MORConverterTARNBuilder builder(MORUnicodeString(run.folder.path()), Structure());
  run.result = builder.Build();
  // Copied out because the builder, and its list with it, ends with this function.
  run.messages = builder.Messages();
  run.document = ReadWholeFile(run.folder / "TARNXML.xml");
}

TEST(LibraryThreadsTest, BuildsOnThreadsGetTheirOwnMessagesAndTheSameDocuments) {
  // Declared first and so destroyed last, after the threads are joined. Without fixed identifiers
  // and dates the documents of two runs could not be compared as text.
  FixedOutput fixed;
  const int kThreads = 6;
  std::vector<ThreadFolder> alone(kThreads);
  std::vector<ThreadFolder> together(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(alone[i].folder.ok() && together[i].folder.ok());
    Fill(alone[i].folder, i);
    Fill(together[i].folder, i);
  }
  // One after another on this thread, as the reference for the parallel runs.
  for (ThreadFolder& run : alone) BuildInto(run);

  std::vector<std::thread> threads;
  // Each thread writes only to its own element, so no lock is needed. The vector must not grow
  // while they run, as that would move the elements they refer to.
  for (ThreadFolder& run : together) threads.emplace_back([&run] { BuildInto(run); });
  // The results may be read only after the join, and destroying a thread that was not joined would
  // end the program.
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE("folder " + std::to_string(i));
    EXPECT_EQ(alone[i].result, together[i].result);
    // With six folders, 2 and 5 must fail and the others succeed.
    EXPECT_EQ(i % 3 == 2, FAILED(together[i].result)) << Describe(together[i].messages);
    // Folders 1, 2, 4 and 5 must have at least one message. For 0 and 3 this asks nothing; their
    // lists are only compared with the lone run.
    EXPECT_FALSE(together[i].messages.empty() && i % 3 != 0);
    // The same messages, with this folder's path in place of the other's.
    ASSERT_EQ(alone[i].messages.size(), together[i].messages.size()) << Describe(together[i].messages);
    for (size_t m = 0; m < alone[i].messages.size(); ++m) {
      const tarnxml::Message& a = alone[i].messages[m];
      const tarnxml::Message& t = together[i].messages[m];
      EXPECT_EQ(a.severity, t.severity);
      EXPECT_EQ(a.line, t.line);
      EXPECT_EQ(0u, t.file.find(together[i].folder.path())) << "another build's message: " << t.file;
      // Cuts off each folder's own path, leaving for example the same "/P1.MORProduct" on both
      // sides. Each message must therefore name a file in its folder: on a shorter string substr
      // throws.
      EXPECT_EQ(a.file.substr(alone[i].folder.path().size()), t.file.substr(together[i].folder.path().size()));
    }
    // The documents differ only in the folder they name.
    std::string expected = alone[i].document;
    // The search goes on behind the path just put in, so inserted text is not searched again and
    // the two paths may differ in length.
    for (size_t at = expected.find(alone[i].folder.path()); at != std::string::npos;
         at = expected.find(alone[i].folder.path(), at + together[i].folder.path().size()))
      expected.replace(at, alone[i].folder.path().size(), together[i].folder.path());
    EXPECT_EQ(expected, together[i].document);
  }
}

}  // namespace
