// The build run: construction, the order of the steps and their traces, the
// failures that end a build before anything is written, and the one-build
// rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MORFaultEnv.h"
#include "platform/MORMessages.h"
#include "platform/MORTrace.h"
#include "support/builder_access.h"
#include "support/design_fixtures.h"
#include "support/model_doubles.h"
#include "support/test_env.h"

namespace {

using A = MORConverterTARNBuilderTestAccess;
using tarnxml_test::FakeFinder;
using tarnxml_test::FakeModel;
using tarnxml_test::FakeReference;
using tarnxml_test::TempFolder;
using tarnxml_test::TestEnv;

// Every name in the folder with its contents, to tell that nothing changed.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
  // Holds one pair per directory entry, the bare file name and its bytes, so two snapshots compare
  // with a plain ==. A file added, removed or rewritten makes them differ.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Opened in binary so that the bytes are compared as they lie on disk, with no translation of
    // line ends.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    out.emplace_back(entry.path().filename().string(), contents.str());
  }
  // A directory iterator promises no order. Without the sort two snapshots of the same folder
  // could differ.
  std::sort(out.begin(), out.end());
  return out;
}

// Joins the texts of the error messages, one to a line, and leaves the other kinds out. An empty
// result therefore means that no error was reported, which the failure test relies on.
std::string ErrorsOf(const std::vector<MORMessage>& messages) {
  std::string out;
  for (const MORMessage& message : messages)
    if (message.kind == MORMessageKind::kError) out += message.text + "\n";
  return out;
}

// Switches the trace on for one test and back to what it was.
class TraceOn {
 public:
  // The old state is read in the initializer list, so it is saved before the body switches the
  // trace on.
  TraceOn() : _was(MORTraceEnabled()) { MORSetTraceEnabled(true); }
  ~TraceOn() { MORSetTraceEnabled(_was); }

 private:
  bool _was;
};

// The trace lines without the output's own prefix.
std::vector<std::string> Records(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Cuts after the first colon and blank, so "prefix: > X::Build" becomes "> X::Build". A line
    // without that mark is kept whole, and then shows up in the comparison instead of vanishing.
    size_t mark = line.find(": ");
    out.push_back(mark == std::string::npos ? line : line.substr(mark + 2));
  }
  return out;
}

// The output path is the folder, one backslash and the file name, with no look at how the folder
// ends. A folder that ends in a backslash thus gets two, and an empty folder gives a path that
// begins with one.
TEST(BuilderObjectTest, ConstructorSetsThePathsAndStartsEmpty) {
  struct Case {
    const char* folder;
    const char* output;
  } cases[] = {
      {"/data/job", "/data/job\\TARNXML.xml"},
      {"/data/job\\", "/data/job\\\\TARNXML.xml"},
      {"", "\\TARNXML.xml"},
  };
  // The modes 2, 7 and 4 occur once each, so a copy that mixed up those fields would show in the
  // checks below.
  tarnGen_Param param;
  param.suffixIdValues = 1;
  param.updateChildMode = 2;
  param.updateParameterRelationMode = 1;
  param.updateDocumentRelationMode = 7;
  param.updateObjectMode = 4;
  param.structureMode = 1;
  param.writeTimeModified = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    MORConverterTARNBuilder builder(c.folder, param);
    EXPECT_EQ(c.folder, A::folderPath(builder).str());
    EXPECT_EQ(c.output, A::outputPath(builder).str());
    const tarnGen_Param& copy = A::param(builder);
    EXPECT_EQ(1, copy.suffixIdValues);
    EXPECT_EQ(2, copy.updateChildMode);
    EXPECT_EQ(1, copy.updateParameterRelationMode);
    EXPECT_EQ(7, copy.updateDocumentRelationMode);
    EXPECT_EQ(4, copy.updateObjectMode);
    EXPECT_EQ(1, copy.structureMode);
    EXPECT_EQ(1, copy.writeTimeModified);
    // A new builder holds no counts, no current root uuid, no option names and no part of the DOM;
    // those come with Build().
    EXPECT_EQ(0, A::nodeCounter(builder));
    EXPECT_EQ(0, A::fileCounter(builder));
    EXPECT_TRUE(A::currentRootContUuid(builder).IsEmpty());
    EXPECT_EQ(0, A::writerOptionNames(builder).Size());
    EXPECT_FALSE(A::domBuilder(builder) || A::domDocument(builder) || A::rootElement(builder) ||
                 A::productStructureElement(builder) || A::multiStructureElement(builder));
  }
}

class BuildRunTest : public ::testing::Test {
 public:
  // Messages are taken before and after each test, so that one left over from elsewhere is not
  // counted here. The folder starts with an earlier document, which lets a test see whether a
  // build replaced it.
  void SetUp() override {
    MORTakeMessages();
    folder = dir.path();
    currentEnv = &env;
    tarnxml_test::WriteFile(folder, "TARNXML.xml", "<earlier/>");
  }
  void TearDown() override { MORTakeMessages(); }

  std::string Path(const std::string& name) { return folder + "/" + name; }
  // A document root whose (empty) file is in the folder.
  FakeReference* Doc(const std::string& name) {
    // The file is written first because a reference whose file does not exist yields no root, as
    // the case of the missing file below shows.
    tarnxml_test::WriteFile(folder, name, "");
    return model.AddReference(Path(name));
  }
  FakeFinder* UseFinder(std::vector<MORIPrdASMReference*> result, HRESULT code = S_OK) {
    FakeFinder* finder = model.NewFinder(std::move(result), code);
    // Registers the finder under the type name in the current environment, so currentEnv must
    // point at the environment of the coming build before this is called.
    currentEnv->RegisterComponent(MOR_FINDER_TYPE_NAME, finder);
    return finder;
  }

  // The folder and the environment are replaced for each case of the table test below, but the
  // model lives for the whole test. References that earlier cases added stay in it, and only those
  // handed to UseFinder() come back from the finder.
  TempFolder dir;
  TestEnv env;
  FakeModel model;
  // The folder and env that Doc(), Path() and UseFinder() work on.
  std::string folder;
  TestEnv* currentEnv = nullptr;
};

// Every way a build can end before the write: E_FAIL, a message saying why,
// and the folder exactly as it was (the earlier document included).
TEST_F(BuildRunTest, FailuresBeforeTheWriteLeaveTheFolderUntouched) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    // Sets up the finder (and faults) for the case; true when it planned a fault.
    std::function<bool(BuildRunTest&, MORFaultEnv&)> arrange;
    const char* message;  // a part of the expected message, or ""
  };
  // The first case registers no finder and still expects its own message, so that build has to end
  // at the listing of the files.
  const std::vector<Case> cases = {
      {"only held-back files",
       {"view.cgr", "old.xml"},
       [](BuildRunTest&, MORFaultEnv&) { return false; },
       "no file to convert"},
      {"analysis document",
       {"a.MORAnalysis", "p.MORPart"},
       [](BuildRunTest& t, MORFaultEnv&) {
         // A sound part lies beside the analysis document, so the failure can only be due to the
         // analysis document.
         t.UseFinder({t.Doc("p.MORPart")});
         return false;
       },
       "a.MORAnalysis"},
      {"finder cannot collect",
       {"p.MORPart"},
       [](BuildRunTest& t, MORFaultEnv&) {
         // The finder holds a usable reference but returns a failure code. The code alone must end
         // the build.
         t.UseFinder({t.Doc("p.MORPart")}, E_FAIL);
         return false;
       },
       ""},
      {"finder gives a null entry",
       {"p.MORPart"},
       [](BuildRunTest& t, MORFaultEnv&) {
         t.UseFinder({nullptr});
         return false;
       },
       ""},
      {"only components",
       {"p.MORProduct"},
       [](BuildRunTest& t, MORFaultEnv&) {
         t.UseFinder({t.model.AddReference(t.Path("p.MORProduct"), false, "Inside")});
         return false;
       },
       "yields a root reference"},
      {"only other files",
       {"notes.txt"},
       [](BuildRunTest& t, MORFaultEnv&) {
         t.UseFinder({});
         return false;
       },
       "yields a root reference"},
      {"the reference's file has gone",
       {"p.MORPart"},
       [](BuildRunTest& t, MORFaultEnv&) {
         // The folder does hold p.MORPart, so the listing succeeds. The reference names another
         // file, which is never written.
         t.UseFinder({t.model.AddReference(t.Path("gone.MORPart"))});
         return false;
       },
       "yields a root reference"},
      {"skeleton cannot be built",
       {"p.MORPart"},
       [](BuildRunTest& t, MORFaultEnv& faults) {
         t.UseFinder({t.Doc("p.MORPart")});
         // Fails the first creation of an element, while the skeleton is being built. This is the
         // one case that plans a fault.
         faults.FailCallAt(MORCall::kXmlCreateElement, 1);
         return true;
       },
       ""},
      {"cycle in structure mode",
       {"a.MORProduct", "b.MORProduct"},
       [](BuildRunTest& t, MORFaultEnv&) {
         FakeReference* a = t.Doc("a.MORProduct");
         FakeReference* b = t.Doc("b.MORProduct");
         // Each product places the other. The structure mode set in the loop below makes the build
         // follow these instances and meet the cycle.
         t.model.AddInstance(a, b, "b.1");
         t.model.AddInstance(b, a, "a.1");
         t.UseFinder({a, b});
         return false;
       },
       "reaches itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder caseDir;
    TestEnv caseEnv;
    // Doc(), Path() and UseFinder() work on these two members, so they are pointed at the case's
    // own folder and environment before arrange runs.
    folder = caseDir.path();
    currentEnv = &caseEnv;
    tarnxml_test::WriteFile(folder, "TARNXML.xml", "<earlier/>");
    for (const std::string& file : c.files) tarnxml_test::WriteFile(folder, file, "");
    MORFaultEnv faults(&caseEnv);
    const bool faulted = c.arrange(*this, faults);
    // Taken after arrange, because Doc() writes files too. Taken earlier, it could count the
    // test's own files as changes made by the build.
    const auto before = Snapshot(folder);
    tarnGen_Param param;
    param.structureMode = 1;
    MORConverterTARNBuilder builder(folder, param);
    HRESULT hr;
    {
      // The faulty environment is in force for the build alone and is gone before the checks.
      MORScopedEnv scope(&faults);
      hr = builder.Build();
    }
    EXPECT_EQ(E_FAIL, hr);
    // Proves that a planned fault was really reached. Otherwise the build might have failed for
    // some other reason and the case would still pass.
    EXPECT_EQ(faulted, faults.fired());
    EXPECT_EQ(before, Snapshot(folder));
    std::string errors = ErrorsOf(MORTakeMessages());
    EXPECT_NE("", errors);
    // Searching for "" succeeds at position 0, so cases without an expected text rest on the check
    // above that some error was reported.
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
  }
}

// A step writes one record on entering and one with its result code on leaving, and the steps nest
// inside Build. In the second case the four steps succeed with 0x00000000, and it is Build itself
// that ends with 0x80004005, which is E_FAIL.
TEST_F(BuildRunTest, TracesEachStepWithItsResult) {
  TraceOn trace;
  struct Case {
    const char* what;
    bool withFiles;
    std::vector<std::string> records;
  } cases[] = {
      {"discovery fails",
       false,
       {"> MORConverterTARNBuilder::Build", "> MORConverterTARNBuilder::_GetFiles",
        "< MORConverterTARNBuilder::_GetFiles 0x80004005", "< MORConverterTARNBuilder::Build 0x80004005"}},
      {"no root reference",
       true,
       {"> MORConverterTARNBuilder::Build", "> MORConverterTARNBuilder::_GetFiles",
        "< MORConverterTARNBuilder::_GetFiles 0x00000000", "> MORConverterTARNBuilder::_ExtractProductStructure",
        "< MORConverterTARNBuilder::_ExtractProductStructure 0x00000000",
        "> MORConverterTARNBuilder::_FilterReferenceList", "< MORConverterTARNBuilder::_FilterReferenceList 0x00000000",
        "> MORConverterTARNBuilder::_InitDOM", "< MORConverterTARNBuilder::_InitDOM 0x00000000",
        "< MORConverterTARNBuilder::Build 0x80004005"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder caseDir;
    // One plain file is enough for the listing to succeed. The empty finder then leaves the build
    // without a root reference.
    if (c.withFiles) tarnxml_test::WriteFile(caseDir.path(), "notes.txt", "");
    TestEnv caseEnv;
    caseEnv.RegisterComponent(MOR_FINDER_TYPE_NAME, model.NewFinder({}));
    MORScopedEnv scope(&caseEnv);
    MORConverterTARNBuilder builder(caseDir.path(), tarnGen_Param());
    EXPECT_EQ(E_FAIL, builder.Build());
    EXPECT_EQ(c.records, Records(caseEnv.traceLines));
    MORTakeMessages();
  }
}

// A builder builds once. The second call fails at once: no platform call,
// no change to the object, and a message saying why.
TEST_F(BuildRunTest, SecondBuildFailsAndTouchesNothing) {
  tarnxml_test::WriteFile(dir.path(), "notes.txt", "");
  env.RegisterComponent(MOR_FINDER_TYPE_NAME, model.NewFinder({}));
  MORScopedEnv scope(&env);
  MORConverterTARNBuilder builder(dir.path(), tarnGen_Param());
  EXPECT_EQ(E_FAIL, builder.Build());  // no root reference; the skeleton stands
  MORTakeMessages();
  // Needed before the comparison of pointers below: two null roots would be equal and prove
  // nothing.
  ASSERT_TRUE(A::rootElement(builder));
  MORIDOMElement* root = A::rootElement(builder).get();
  const int names = A::writerOptionNames(builder).Size();
  const auto before = Snapshot(dir.path());

  // Wraps the environment without planning a fault, just to count the calls. It is put in force
  // over the first scope, so the count starts at zero with the second build.
  MORFaultEnv counter(&env);
  MORScopedEnv counting(&counter);
  EXPECT_EQ(E_FAIL, builder.Build());
  EXPECT_EQ(0, counter.calls());
  // The same address means that the second call did not build a new skeleton over the first.
  EXPECT_EQ(root, A::rootElement(builder).get());
  EXPECT_EQ(names, A::writerOptionNames(builder).Size());
  EXPECT_EQ(before, Snapshot(dir.path()));
  EXPECT_NE(std::string::npos, ErrorsOf(MORTakeMessages()).find("builds once"));
}

}  // namespace
