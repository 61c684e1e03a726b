// The engine: the file list closed over pointed documents, on real design
// documents read through the real platform, and the launch entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/TARNEngineImpl.h"
#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "support/design_fixtures.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "testing/fault_env.h"
#include "views/exchange_reader.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// One file of a fixture folder. A design document names its targets through
// instances (products only) and links; `raw`, when given, is written instead.
struct Doc {
  // Also written as the document's name attribute, extension included.
  std::string name;
  Names instances;
  Names links;
  // Empty means "generate the body", so a Doc cannot ask for a file of zero bytes.
  std::string raw;
};

void WriteDoc(const std::string& folder, const Doc& doc) {
  if (!doc.raw.empty()) {
    WriteFile(folder + "/" + doc.name, doc.raw);
    return;
  }
  std::string body;
  int n = 0;
  for (const std::string& target : doc.instances)
    body += "  <Instance name=\"I." + std::to_string(++n) + "\" reference=\"" + target + "\"/>\n";
  for (const std::string& target : doc.links) body += "  <Link document=\"" + target + "\"/>\n";
  tarnxml_test::WriteDesignDocument(folder, doc.name, body, "name=\"" + doc.name + "\"");
}

class EngineClosureTest : public ::testing::Test {
 protected:
  void Write(const std::vector<Doc>& docs) {
    for (const Doc& doc : docs) WriteDoc(_dir.path(), doc);
  }
  std::string In(const std::string& name) const { return _dir / name; }
  MORListValMORUnicodeString List(const Names& names) const {
    MORListValMORUnicodeString list;
    for (const std::string& name : names) list.Append(MORUnicodeString(In(name)));
    return list;
  }
  Names Paths(const Names& names) const {
    Names paths;
    for (const std::string& name : names) paths.push_back(In(name));
    return paths;
  }
  static Names Texts(const MORListValMORUnicodeString& list) {
    Names texts;
    for (const MORUnicodeString& text : list) texts.push_back(text.str());
    return texts;
  }

  ScratchFolder _dir;
};

// The folder is empty, so the output path is the bare file name behind one backslash (the
// literal's two are an escape).
TEST(EngineTest, FreshEngineHasAnEmptyFolderAndTheDerivedOutputPath) {
  TARNEngineImpl engine;
  EXPECT_EQ("\\tarnxml.xml", engine._outputPath.str());
  EXPECT_TRUE(engine._folderPath.IsEmpty());
  EXPECT_TRUE(engine._integrityKey.IsEmpty());
  EXPECT_EQ(0, engine._fileList.Size());
}

// Each case writes a small folder, closes a given list over it and compares the complete result,
// given entries included.
TEST_F(EngineClosureTest, ClosesTheListOverPointedDocuments) {
  struct Case {
    const char* what;
    std::vector<Doc> docs;
    Names init;
    Names expected;
  };
  // The first case traced: A points to B and C.feat. C.feat is left out, so its target E is not
  // reached although it lies in the folder. B points to A, which is already listed, and to D,
  // which is new. The result is A, B, D.
  const Case cases[] = {
      {"a feat document is left out; a document pointing back adds nothing twice",
       {{"A.MORProduct", {"B.MORPart"}, {"C.feat"}, ""},
        {"B.MORPart", {}, {"A.MORProduct", "D.MORPart"}, ""},
        {"C.feat", {}, {"E.MORPart"}, ""},
        {"D.MORPart", {}, {}, ""},
        {"E.MORPart", {}, {}, ""}},
       {"A.MORProduct"},
       {"A.MORProduct", "B.MORPart", "D.MORPart"}},
      {"a given document pointed to again is not added, and is still walked",
       {{"A.MORProduct", {"B.MORPart"}, {}, ""}, {"B.MORPart", {}, {"E.MORDrawing"}, ""}, {"E.MORDrawing", {}, {}, ""}},
       {"A.MORProduct", "B.MORPart"},
       {"A.MORProduct", "B.MORPart", "E.MORDrawing"}},
      {"a repeated given path stays twice; what it points to comes once",
       {{"A.MORProduct", {"B.MORPart"}, {}, ""}, {"B.MORPart", {}, {}, ""}},
       {"A.MORProduct", "A.MORProduct"},
       {"A.MORProduct", "A.MORProduct", "B.MORPart"}},
      {"breadth first: all of one document's targets before theirs",
       {{"A.MORProduct", {"B.MORProduct", "C.MORPart"}, {}, ""},
        {"B.MORProduct", {"D.MORPart"}, {}, ""},
        {"C.MORPart", {}, {"F.MORDrawing"}, ""},
        {"D.MORPart", {}, {}, ""},
        {"F.MORDrawing", {}, {}, ""}},
       {"A.MORProduct"},
       {"A.MORProduct", "B.MORProduct", "C.MORPart", "D.MORPart", "F.MORDrawing"}},
      {"targets in document order: instances, then links",
       {{"A.MORProduct", {"Z.MORPart", "Y.MORPart"}, {"X.MORDrawing"}, ""}},
       {"A.MORProduct"},
       {"A.MORProduct", "Z.MORPart", "Y.MORPart", "X.MORDrawing"}},
      {"a cycle of pointed documents ends at the first path already present",
       {{"A.MORDrawing", {}, {"B.MORDrawing"}, ""},
        {"B.MORDrawing", {}, {"C.MORProcess"}, ""},
        {"C.MORProcess", {}, {"A.MORDrawing"}, ""}},
       {"A.MORDrawing"},
       {"A.MORDrawing", "B.MORDrawing", "C.MORProcess"}},
      {"a missing file stays and adds nothing, given or pointed to",
       {{"A.MORProduct", {"N.MORPart"}, {}, ""}},
       {"M.MORPart", "A.MORProduct"},
       {"M.MORPart", "A.MORProduct", "N.MORPart"}},
      {"a document that cannot be opened stays and adds nothing",
       {{"A.MORProduct", {}, {"Bad.MORPart"}, ""},
        {"Bad.MORPart", {}, {}, "<DesignDocument><Link document=\"Q.MORPart\"/>"},
        {"Q.MORPart", {}, {}, ""}},
       {"A.MORProduct"},
       {"A.MORProduct", "Bad.MORPart"}},
      {"a MORfct document is left out and hides what it points to",
       {{"A.MORProduct", {"P.MORPart"}, {"H.MORfct"}, ""},
        {"H.MORfct", {}, {"Hidden.MORPart"}, ""},
        {"P.MORPart", {}, {}, ""},
        {"Hidden.MORPart", {}, {}, ""}},
       {"A.MORProduct"},
       {"A.MORProduct", "P.MORPart"}},
      {"only the whole extensions feat and MORfct are left out, letter case counting",
       {{"A.MORDrawing",
         {},
         {"a.feat", "b.MORfct", "c.FEAT", "d.MORFCT", "e.feats", "f.feat.txt", "g.MORfct.MORPart", "feat", "h.xfeat"},
         ""}},
       {"A.MORDrawing"},
       {"A.MORDrawing", "c.FEAT", "d.MORFCT", "e.feats", "f.feat.txt", "g.MORfct.MORPart", "feat", "h.xfeat"}},
      {"a given feat document is kept as given",
       {{"A.feat", {}, {}, "not a design document"}},
       {"A.feat", "A.feat"},
       {"A.feat", "A.feat"}},
      {"a plain file points to nothing",
       {{"A.MORDrawing", {}, {"notes.txt"}, ""}, {"notes.txt", {}, {}, "<Link document=\"X.MORPart\"/>"}},
       {"A.MORDrawing"},
       {"A.MORDrawing", "notes.txt"}},
      {"an empty list stays empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one folder. A document left from an earlier case could give a target that
    // should be missing some targets of its own, and so lengthen the list.
    for (const auto& entry : fs::directory_iterator(_dir.path())) fs::remove_all(entry.path());
    Write(c.docs);

    MORListValMORUnicodeString given = List(c.init);
    // A new engine for each case, so that no list carries over; repeated Init on one engine has
    // its own test below.
    MORConverterXWOLDEngine engine;
    engine.Init(given);
    EXPECT_EQ(Paths(c.expected), Texts(engine.FileList()));
    // Init is handed the list object itself, so the additions must show up in the engine's list
    // alone.
    EXPECT_EQ(Paths(c.init), Texts(given)) << "the caller's list is read, not changed";
  }
}

TEST_F(EngineClosureTest, ClosesTheExampleBikeFolder) {
  // Targets in subfolders resolve against their own document's folder; a
  // component's instances count as the document's targets.
  tarnxml_test::WriteBikeFolder(_dir.path());
  MORListValMORUnicodeString given = List({"Bike.MORProduct"});
  MORConverterXWOLDEngine engine;
  engine.Init(given);
  // The comparison is by text, so a target in a subfolder must come out as the folder path
  // followed by parts/..., without extra path elements.
  EXPECT_EQ(Paths({"Bike.MORProduct", "Frame.MORPart", "parts/Wheel.MORProduct", "Post.MORPart", "Bike.MORDrawing",
                   "parts/Rim.MORPart"}),
            Texts(engine.FileList()));
}

TEST_F(EngineClosureTest, OneFileUnderTwoPathTextsIsAddedForEach) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX only: a symbolic link needs a privilege on Windows";
#endif
  // L.MORPart is another name of B.MORPart: the duplicate test compares texts.
  Write({{"A.MORProduct", {"B.MORPart", "L.MORPart"}, {}, ""},
         {"B.MORPart", {}, {"D.MORPart"}, ""},
         {"D.MORPart", {}, {}, ""}});
  fs::create_symlink("B.MORPart", In("L.MORPart"));

  MORListValMORUnicodeString given = List({"A.MORProduct"});
  MORConverterXWOLDEngine engine;
  engine.Init(given);
  EXPECT_EQ(Paths({"A.MORProduct", "B.MORPart", "L.MORPart", "D.MORPart"}), Texts(engine.FileList()));
}

TEST_F(EngineClosureTest, SecondInitStartsAgainFromItsOwnList) {
  Write({{"A.MORProduct", {"B.MORPart"}, {}, ""},
         {"B.MORPart", {}, {"A.MORProduct", "C.MORDrawing"}, ""},
         {"C.MORDrawing", {}, {}, ""}});
  // One engine serves all three Init calls; that is the point of the test.
  MORConverterXWOLDEngine engine;
  MORListValMORUnicodeString first = List({"A.MORProduct"});
  engine.Init(first);
  // Stops the test here on a mismatch: the next step proves something only if A was in the first
  // list.
  ASSERT_EQ(Paths({"A.MORProduct", "B.MORPart", "C.MORDrawing"}), Texts(engine.FileList()));

  // A, reached through B, is added again: nothing of the first list is left.
  MORListValMORUnicodeString second = List({"B.MORPart"});
  engine.Init(second);
  EXPECT_EQ(Paths({"B.MORPart", "A.MORProduct", "C.MORDrawing"}), Texts(engine.FileList()));

  MORListValMORUnicodeString none;
  // An empty list must also clear what the second Init left.
  engine.Init(none);
  EXPECT_EQ(0, engine.FileList().Size());
}

TEST_F(EngineClosureTest, EmptyListAsksNothingOfTheDescriptors) {
  tarnxml::FaultEnv counts(tarnxml::Env::Default());
  // Declared after the environment it points to, so it is destroyed first; keep this order.
  tarnxml::ScopedEnv scope(&counts);
  MORConverterXWOLDEngine engine;
  MORListValMORUnicodeString none;
  engine.Init(none);
  EXPECT_EQ(0, engine.FileList().Size());
  EXPECT_EQ(0, counts.calls(tarnxml::Call::kCreateDescriptor));
}

// The fault hits A, the first entry. C can be reached through A alone and must be absent; D, found
// through B, shows that the walk continued past the failure. A itself stays listed.
TEST_F(EngineClosureTest, FailedDescriptorQueryLeavesTheEntryAndTheWalkGoesOn) {
  Write({{"A.MORProduct", {"C.MORPart"}, {}, ""},
         {"B.MORProduct", {"D.MORPart"}, {}, ""},
         {"C.MORPart", {}, {}, ""},
         {"D.MORPart", {}, {}, ""}});
  for (tarnxml::Call call : {tarnxml::Call::kCreateDescriptor, tarnxml::Call::kDescriptorPointed}) {
    SCOPED_TRACE(tarnxml::CallName(call));
    // Made anew for each kind of call, so that call number 1 again means the first one of this
    // run.
    tarnxml::FaultEnv faults(tarnxml::Env::Default());
    faults.FailCallAt(call, 1);  // A's
    tarnxml::ScopedEnv scope(&faults);
    MORListValMORUnicodeString given = List({"A.MORProduct", "B.MORProduct"});
    MORConverterXWOLDEngine engine;
    engine.Init(given);
    // Tells a fault that did not happen apart from a closure that handled it wrongly.
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(Paths({"A.MORProduct", "B.MORProduct", "D.MORPart"}), Texts(engine.FileList()));
  }
}

TEST(EngineLaunchTest, LaunchOfTheEmptyFolderFailsSayingNoFolderWasGiven) {
  MORConverterXWOLDEngine engine;
  const HRESULT hr = engine.LaunchXWOLD();
  EXPECT_TRUE(FAILED(hr));
  bool told = false;
  for (const tarnxml::Message& message : engine.Messages()) {
    std::string text = tarnxml::MessageLine(message);
    // Lower case makes the search independent of the message's capitals. The unsigned char
    // parameter matters: tolower is undefined for negative char values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // One message must meet both conditions; the phrase in a mere warning does not count.
    if (message.severity == tarnxml::Severity::Error && text.find("no folder") != std::string::npos) told = true;
  }
  EXPECT_TRUE(told) << "a message should say that no folder was given";
}

TEST(EngineLaunchTest, LaunchReportsWhatTheBuildOfItsFolderGave) {
  // No operation sets the engine's folder; given one, the launch's result is
  // the build's, and each launch builds afresh.
  ScratchFolder folder;
  tarnxml_test::WriteBikeFolder(folder.path());
  folder.Write("notes.txt", "plain text");
  TARNEngineImpl engine;
  engine._folderPath = MORUnicodeString(folder.path());
  tarnxml::TakeMessages();
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE("launch " + std::to_string(launch));
    ASSERT_EQ(S_OK, engine.LaunchXWOLD()) << tarnxml_test::MessageText(engine._messages);
    tarnxml::ExchangeData document;
    const tarnxml::ViewStatus read = tarnxml::ReadExchangeDocument(MORUnicodeString(folder.path()), document);
    ASSERT_TRUE(read.ok()) << read.AsLine();
    // The record is all zero: a flat build writes no instance nodes.
    int products = 0;
    for (const tarnxml::ExchangeNode& node : document.nodes) {
      EXPECT_NE(tarnxml::ExchangeNodeKind::kInstance, node.kind) << document.Str(node.id);
      if (node.kind == tarnxml::ExchangeNodeKind::kProduct) ++products;
    }
    EXPECT_GT(products, 0);
    std::error_code ec;
    fs::remove(folder / "TARNXML.xml", ec);
  }

  // A folder that cannot be converted fails the launch, without a word about
  // a missing folder.
  folder.Write("Stress.MORAnalysis", "");
  EXPECT_TRUE(FAILED(engine.LaunchXWOLD()));
  EXPECT_FALSE(fs::exists(folder / "TARNXML.xml"));
  const std::string messages = tarnxml_test::MessageText(engine._messages);
  EXPECT_NE(std::string::npos, messages.find("Stress.MORAnalysis")) << messages;
  EXPECT_EQ(std::string::npos, messages.find("no folder")) << messages;
}

// The list and the output path are compared with the values a fresh engine has in the first test,
// so a call that changed either before failing would show.
TEST(EngineLaunchTest, OtherEntryPointsReportFailureAndTouchNothing) {
  TARNEngineImpl engine;
  EXPECT_EQ(E_FAIL, engine.LaunchImport());
  EXPECT_EQ(E_FAIL, engine.BuildScope());
  EXPECT_EQ(0, engine._fileList.Size());
  EXPECT_EQ("\\tarnxml.xml", engine._outputPath.str());
}

}  // namespace
