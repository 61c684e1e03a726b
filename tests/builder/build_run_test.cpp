// The build run: construction, the order of the steps and their traces, the
// failures that end a build before anything is written, and the one-build
// rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "support/design_fixtures.h"
#include "support/model_doubles.h"
#include "support/xml_readback.h"
#include "testing/component_doubles.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"

namespace {

using tarnxml::MemoryEnv;
using tarnxml_test::ErrorsOf;
using tarnxml_test::FakeFinder;
using tarnxml_test::FakeModel;
using tarnxml_test::FakeReference;

// Every name in the folder with its contents, to tell that nothing changed.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    out.emplace_back(entry.path().filename().string(), contents.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Switches the trace on for one test and back to what it was.
class TraceOn {
 public:
  TraceOn() : _was(tarnxml::TraceEnabled()) { tarnxml::SetTraceEnabled(true); }
  ~TraceOn() { tarnxml::SetTraceEnabled(_was); }

 private:
  bool _was;
};

// The trace lines without the output's own prefix.
std::vector<std::string> Records(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    size_t mark = line.find(": ");
    out.push_back(mark == std::string::npos ? line : line.substr(mark + 2));
  }
  return out;
}

TEST(BuilderObjectTest, ConstructorSetsThePathsAndStartsEmpty) {
  struct Case {
    const char* folder;
    const char* output;
  } cases[] = {
      {"/data/job", "/data/job\\TARNXML.xml"},
      {"/data/job\\", "/data/job\\\\TARNXML.xml"},
      {"", "\\TARNXML.xml"},
  };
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
    TARNBuilderImpl builder(c.folder, param);
    EXPECT_EQ(c.folder, builder._folderPath.str());
    EXPECT_EQ(c.output, builder._outputPath.str());
    const tarnGen_Param& copy = builder._param;
    EXPECT_EQ(1, copy.suffixIdValues);
    EXPECT_EQ(2, copy.updateChildMode);
    EXPECT_EQ(1, copy.updateParameterRelationMode);
    EXPECT_EQ(7, copy.updateDocumentRelationMode);
    EXPECT_EQ(4, copy.updateObjectMode);
    EXPECT_EQ(1, copy.structureMode);
    EXPECT_EQ(1, copy.writeTimeModified);
    EXPECT_EQ(0, builder._nodeCounter);
    EXPECT_EQ(0, builder._fileCounter);
    EXPECT_TRUE(builder._currentRootContUuid.IsEmpty());
    EXPECT_EQ(0, builder._writerOptionNames.Size());
    EXPECT_FALSE(builder._domBuilder || builder._domDocument || builder._rootElement ||
                 builder._productStructureElement || builder._multiStructureElement);
  }
}

class BuildRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    tarnxml::TakeMessages();
    folder = dir.path();
    currentEnv = &env;
    WriteFile(folder + "/TARNXML.xml", "<earlier/>");
  }
  void TearDown() override { tarnxml::TakeMessages(); }

  std::string Path(const std::string& name) { return folder + "/" + name; }
  // A document root whose (empty) file is in the folder.
  FakeReference* Doc(const std::string& file, const std::string& name = "") {
    WriteFile(folder + "/" + file, "");
    return model.AddReference(Path(file), true, name);
  }
  FakeFinder* UseFinder(std::vector<MORIPrdASMReference*> result, HRESULT code = S_OK) {
    FakeFinder* finder = model.NewFinder(std::move(result), code);
    components.Register(MOR_FINDER_TYPE_NAME, finder);
    return finder;
  }

  ScratchFolder dir;
  MemoryEnv env;
  tarnxml::ComponentDoubles components;
  FakeModel model;
  // The folder and env that Doc(), Path() and UseFinder() work on.
  std::string folder;
  MemoryEnv* currentEnv = nullptr;
};

// Every way a build can end before the write: E_FAIL, a message saying why,
// and the folder exactly as it was (the earlier document included).
TEST_F(BuildRunTest, FailuresBeforeTheWriteLeaveTheFolderUntouched) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    // Sets up the finder (and faults) for the case; true when it planned a fault.
    std::function<bool(BuildRunTest&, tarnxml::FaultEnv&)> arrange;
    const char* message;  // a part of the expected message, or ""
  };
  const std::vector<Case> cases = {
      {"only held-back files",
       {"view.cgr", "old.xml"},
       [](BuildRunTest&, tarnxml::FaultEnv&) { return false; },
       "no file to convert"},
      {"analysis document",
       {"a.MORAnalysis", "p.MORPart"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         t.UseFinder({t.Doc("p.MORPart")});
         return false;
       },
       "a.MORAnalysis"},
      {"finder cannot collect",
       {"p.MORPart"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         t.UseFinder({t.Doc("p.MORPart")}, E_FAIL);
         return false;
       },
       ""},
      {"finder gives a null entry",
       {"p.MORPart"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         t.UseFinder({nullptr});
         return false;
       },
       ""},
      {"only components",
       {"p.MORProduct"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         t.UseFinder({t.model.AddReference(t.Path("p.MORProduct"), false, "Inside")});
         return false;
       },
       "yields a root reference"},
      {"only other files",
       {"notes.txt"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         t.UseFinder({});
         return false;
       },
       "yields a root reference"},
      {"the reference's file has gone",
       {"p.MORPart"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         t.UseFinder({t.model.AddReference(t.Path("gone.MORPart"))});
         return false;
       },
       "yields a root reference"},
      {"skeleton cannot be built",
       {"p.MORPart"},
       [](BuildRunTest& t, tarnxml::FaultEnv& faults) {
         t.UseFinder({t.Doc("p.MORPart")});
         faults.FailCallAt(tarnxml::Call::kXmlCreateElement, 1);
         return true;
       },
       ""},
      {"cycle in structure mode",
       {"a.MORProduct", "b.MORProduct"},
       [](BuildRunTest& t, tarnxml::FaultEnv&) {
         FakeReference* a = t.Doc("a.MORProduct");
         FakeReference* b = t.Doc("b.MORProduct");
         t.model.AddInstance(a, b, "b.1");
         t.model.AddInstance(b, a, "a.1");
         t.UseFinder({a, b});
         return false;
       },
       "reaches itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder caseDir;
    MemoryEnv caseEnv;
    folder = caseDir.path();
    currentEnv = &caseEnv;
    WriteFile(folder + "/TARNXML.xml", "<earlier/>");
    for (const std::string& file : c.files) WriteFile(folder + "/" + file, "");
    tarnxml::FaultEnv faults(&caseEnv);
    const bool faulted = c.arrange(*this, faults);
    const auto before = Snapshot(folder);
    tarnGen_Param param;
    param.structureMode = 1;
    TARNBuilderImpl builder(folder, param);
    HRESULT hr;
    {
      tarnxml::ScopedEnv scope(&faults);
      hr = builder.Build();
    }
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_EQ(faulted, faults.fired());
    EXPECT_EQ(before, Snapshot(folder));
    std::string errors = ErrorsOf(builder._messages);
    EXPECT_NE("", errors);
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
  }
}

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
    ScratchFolder caseDir;
    if (c.withFiles) caseDir.Write("notes.txt", "");
    MemoryEnv caseEnv;
    components.Register(MOR_FINDER_TYPE_NAME, model.NewFinder({}));
    tarnxml::ScopedEnv scope(&caseEnv);
    TARNBuilderImpl builder(caseDir.path(), tarnGen_Param());
    EXPECT_EQ(E_FAIL, builder.Build());
    EXPECT_EQ(c.records, Records(caseEnv.traceLines));
    tarnxml::TakeMessages();
  }
}

// A builder builds once. The second call fails at once: no platform call,
// no change to the object, and a message saying why.
TEST_F(BuildRunTest, SecondBuildFailsAndTouchesNothing) {
  dir.Write("notes.txt", "");
  components.Register(MOR_FINDER_TYPE_NAME, model.NewFinder({}));
  tarnxml::ScopedEnv scope(&env);
  TARNBuilderImpl builder(dir.path(), tarnGen_Param());
  EXPECT_EQ(E_FAIL, builder.Build());  // no root reference; the skeleton stands
  tarnxml::TakeMessages();
  ASSERT_TRUE(builder._rootElement);
  MORIDOMElement* root = builder._rootElement.get();
  const int names = builder._writerOptionNames.Size();
  const auto before = Snapshot(dir.path());

  tarnxml::FaultEnv counter(&env);
  tarnxml::ScopedEnv counting(&counter);
  EXPECT_EQ(E_FAIL, builder.Build());
  EXPECT_EQ(0, counter.calls());
  EXPECT_EQ(root, builder._rootElement.get());
  EXPECT_EQ(names, builder._writerOptionNames.Size());
  EXPECT_EQ(before, Snapshot(dir.path()));
  EXPECT_NE(std::string::npos, ErrorsOf(builder._messages).find("builds once"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole runs through the node builders

namespace {

// Every element of the document, depth first.
void Walk(const pugi::xml_node& node, const std::function<void(const pugi::xml_node&)>& visit) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    visit(child);
    Walk(child, visit);
  }
}

class WholeRunTest : public BuildRunTest {
 public:
  // Product P placing parts A and B, in the finder's order P, A, B.
  std::vector<MORIPrdASMReference*> ProductWithTwoParts() {
    FakeReference* p = Doc("P.MORProduct", "P");
    FakeReference* a = Doc("A.MORPart", "A");
    FakeReference* b = Doc("B.MORPart", "B");
    model.AddInstance(p, a, "A.1");
    model.AddInstance(p, b, "B.1");
    return {p, a, b};
  }

  HRESULT Run(const tarnGen_Param& param, tarnxml::Env* use = nullptr) {
    tarnxml::ScopedEnv scope(use ? use : &env);
    builder = std::make_unique<TARNBuilderImpl>(folder, param);
    return builder->Build();
  }

  // Names of the "Name" items of the children of `container`, with the tag.
  static std::vector<std::string> Nodes(const pugi::xml_node& container) {
    std::vector<std::string> out;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling())
      out.push_back(std::string(child.name()) + ":" + child.child("Name").text().get());
    return out;
  }

  std::unique_ptr<TARNBuilderImpl> builder;
};

TEST_F(WholeRunTest, BuildsReferencesThenOtherFilesAndWritesOnce) {
  UseFinder(ProductWithTwoParts());
  WriteFile(folder + "/notes.txt", "");
  struct Case {
    int structureMode;
    std::vector<std::string> productStructure;
  } cases[] = {
      {1,
       {"Product:P", "ProductInst:A.1", "Product:A", "Rep3DAggr:A", "ProductInst:B.1", "Product:B", "Rep3DAggr:B",
        "DefinitionForCADDoc:notes"}},
      {0, {"Product:P", "Product:A", "Rep3DAggr:A", "Product:B", "Rep3DAggr:B", "DefinitionForCADDoc:notes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structureMode);
    tarnGen_Param param;
    param.structureMode = c.structureMode;
    ASSERT_EQ(S_OK, Run(param)) << ErrorsOf(builder->_messages);
    pugi::xml_document doc;
    ASSERT_TRUE(tarnxml_test::ParseXmlFile(Path("TARNXML.xml"), doc));
    pugi::xml_node root = doc.document_element();
    EXPECT_EQ((std::vector<std::string>{"ProductStructure", "MultiStructure", "File", "File", "File", "File"}),
              tarnxml_test::ChildNames(root));
    EXPECT_EQ(c.productStructure, Nodes(root.child("ProductStructure")));
    // The document replaced the earlier one and left nothing else behind.
    std::vector<std::string> names;
    for (const auto& entry : Snapshot(folder)) names.push_back(entry.first);
    EXPECT_EQ((std::vector<std::string>{"A.MORPart", "B.MORPart", "P.MORProduct", "TARNXML.xml", "notes.txt"}), names);
  }
}

// The engine's record (all fields 0) asks for none of the optional content.
TEST_F(WholeRunTest, AllZeroRecordWritesNoOptionalContent) {
  std::vector<MORIPrdASMReference*> references = ProductWithTwoParts();
  references.push_back(Doc("P.MORDrawing", "Sheet"));
  UseFinder(references);
  env.SetVar("tarnGen_Date", "2021-03-04T06:07:05");
  ASSERT_EQ(S_OK, Run(tarnGen_Param())) << ErrorsOf(builder->_messages);
  pugi::xml_document doc;
  ASSERT_TRUE(tarnxml_test::ParseXmlFile(Path("TARNXML.xml"), doc));
  int ids = 0;
  Walk(doc.document_element(), [&](const pugi::xml_node& node) {
    const std::string name = node.name();
    EXPECT_NE("ProductInst", name);
    EXPECT_NE("TimeModified", name);
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
      const std::string attrName = attr.name();
      EXPECT_EQ(std::string::npos, attrName.find("update")) << name << " " << attrName;
      EXPECT_NE("VemraV5ComponentName", attrName);
      EXPECT_NE("ReconciliationMode", attrName);
    }
    if (name == "ID") {
      ++ids;
      EXPECT_EQ(std::string::npos, std::string(node.text().get()).find("_BRV_KSQ_UUID"));
    }
  });
  EXPECT_EQ(6, ids);  // P, A and its representation, B and its representation, the drawing
}

// Every root reference gets its call after an earlier one failed, but the
// build fails and writes nothing.
TEST_F(WholeRunTest, FailedReferenceFailsTheBuildAfterTheOthersWereBuilt) {
  FakeReference* a = Doc("A.MORPart", "A");
  FakeReference* b = Doc("B.MORPart", "B");
  FakeReference* c = Doc("C.MORPart", "C");
  a->FailQuery(tarnxml::Call::kRefName);
  UseFinder({a, b, c});
  const auto before = Snapshot(folder);
  EXPECT_EQ(E_FAIL, Run(tarnGen_Param()));
  EXPECT_EQ(before, Snapshot(folder));
  EXPECT_NE(std::string::npos, ErrorsOf(builder->_messages).find("A.MORPart"));
  // The two later references were built (their nodes were written and
  // thrown away with the temporary file): the part node of A drew ID_1, B
  // and C each a node and a representation node, and each representation
  // its "File" node.
  EXPECT_EQ(5, builder->_nodeCounter);
  EXPECT_EQ(2, builder->_fileCounter);
}

// The build's code is the first failure's, not the last one's. The last
// reference always fails (E_FAIL); an append of the XML service fails in
// turn with E_OUTOFMEMORY. Whenever that fault decides the result of an
// earlier reference's call, the build must report it.
TEST_F(WholeRunTest, FirstFailureDecidesTheCode) {
  FakeReference* a = Doc("A.MORPart");
  FakeReference* b = Doc("B.MORPart");
  FakeReference* c = Doc("C.MORPart");
  c->FailQuery(tarnxml::Call::kRefName);
  UseFinder({a, b, c});
  const auto before = Snapshot(folder);
  long appends = 0;
  {
    tarnxml::FaultEnv counter(&env);
    EXPECT_EQ(E_FAIL, Run(tarnGen_Param(), &counter));
    appends = counter.calls(tarnxml::Call::kXmlAppendChild);
  }
  ASSERT_GT(appends, 2);
  int decidedByTheFault = 0;
  for (long k = 3; k <= appends; ++k) {  // the first two build the skeleton
    SCOPED_TRACE(k);
    tarnxml::FaultEnv faults(&env);
    faults.FailCallAt(tarnxml::Call::kXmlAppendChild, k, E_OUTOFMEMORY);
    HRESULT hr = Run(tarnGen_Param(), &faults);
    ASSERT_TRUE(faults.fired());
    EXPECT_TRUE(hr == E_FAIL || hr == E_OUTOFMEMORY) << hr;
    if (hr == E_OUTOFMEMORY) ++decidedByTheFault;
    EXPECT_EQ(before, Snapshot(folder));
  }
  tarnxml::TakeMessages();
  EXPECT_GT(decidedByTheFault, 0);
}

// The other files stop at the first whose node cannot be built: the ones
// after it are not attempted, and nothing is written.
TEST_F(WholeRunTest, OtherFilesStopAtTheFirstFailure) {
  UseFinder({Doc("A.MORPart")});
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(folder + "/" + name, "");
  const auto before = Snapshot(folder);
  tarnxml::FaultEnv faults(&env);
  faults.FailCallAt(tarnxml::Call::kNewUuid, 2);  // the second file's document UUID
  EXPECT_EQ(E_FAIL, Run(tarnGen_Param(), &faults));
  ASSERT_TRUE(faults.fired());
  EXPECT_EQ(2, faults.calls(tarnxml::Call::kNewUuid));
  EXPECT_EQ(before, Snapshot(folder));
  EXPECT_NE(std::string::npos, ErrorsOf(builder->_messages).find("b.txt"));
}

TEST_F(WholeRunTest, FailedWriteIsTracedAndKeepsTheEarlierDocument) {
  TraceOn trace;
  UseFinder({Doc("A.MORPart")});
  const auto before = Snapshot(folder);
  tarnxml::FaultEnv faults(&env);
  faults.FailCallAt(tarnxml::Call::kXmlWrite, 1);
  EXPECT_EQ(E_FAIL, Run(tarnGen_Param(), &faults));
  ASSERT_TRUE(faults.fired());
  EXPECT_EQ(before, Snapshot(folder));
  std::vector<std::string> records = Records(env.traceLines);
  EXPECT_NE(records.end(),
            std::find(records.begin(), records.end(),
                      "- MORConverterTARNBuilder::Build - XML writing failed, make sure you have access rights"));
  EXPECT_EQ("< MORConverterTARNBuilder::Build 0x80004005", records.back());
  EXPECT_NE("", ErrorsOf(builder->_messages));
}

// A folder the system will not let the build write into (a read-only mount,
// a folder of another user): the access test answers no and so does making
// the file. Answers as asked of it, whoever runs the test.
class ReadOnlyFolderEnv : public tarnxml::EnvWrapper {
 public:
  using tarnxml::EnvWrapper::EnvWrapper;
  bool refuse = true;
  std::vector<std::string> asked;
  tarnxml::Status WriteAccess(const std::string& path) override {
    asked.push_back(path);
    if (!refuse) return tarnxml::EnvWrapper::WriteAccess(path);
    return tarnxml::Status::Error(E_MOR_ACCESSDENIED, "cannot write \"" + path + "\": read-only file system");
  }
  tarnxml::Status NewWritableFile(const std::string& path, std::unique_ptr<tarnxml::WritableFile>& file) override {
    if (!refuse) return tarnxml::EnvWrapper::NewWritableFile(path, file);
    return tarnxml::Status::Error(E_MOR_ACCESSDENIED, "cannot create file \"" + path + "\": read-only file system");
  }
};

// A check asks, at the point where the build would write, whether the write
// would be allowed, and fails where the build fails, with the system's
// reason; it makes nothing either way.
TEST_F(WholeRunTest, ACheckFailsWhereTheBuildCouldNotWrite) {
  UseFinder({Doc("A.MORPart")});
  const auto before = Snapshot(folder);
  for (const bool refuse : {true, false}) {
    for (const bool check : {true, false}) {
      if (check == false && refuse == false) continue;  // a plain build: covered above
      SCOPED_TRACE(std::string(check ? "check" : "build") + (refuse ? ", refused" : ", allowed"));
      ReadOnlyFolderEnv system(&env);
      system.refuse = refuse;
      tarnxml::ScopedEnv scope(&system);
      builder = std::make_unique<TARNBuilderImpl>(folder, tarnGen_Param());
      builder->_checkOnly = check;
      const HRESULT hr = builder->Build();
      EXPECT_EQ(before, Snapshot(folder));
      if (!refuse) {
        EXPECT_EQ(S_OK, hr) << ErrorsOf(builder->_messages);
        EXPECT_EQ(std::vector<std::string>{Path("TARNXML.xml")}, system.asked);
        continue;
      }
      EXPECT_EQ(E_FAIL, hr);
      const std::string errors = ErrorsOf(builder->_messages);
      EXPECT_NE(std::string::npos, errors.find(Path(check ? "TARNXML.xml" : ""))) << errors;
      EXPECT_NE(std::string::npos, errors.find("read-only file system")) << errors;
      EXPECT_EQ(check ? 1u : 0u, system.asked.size()) << "a build asks nothing ahead: it writes";
    }
  }
}

// A global mode that could not be set fails the build: the import would
// otherwise apply its default without anyone knowing.
TEST_F(WholeRunTest, LostGlobalModeFailsTheBuild) {
  UseFinder({Doc("A.MORPart")});
  const auto before = Snapshot(folder);
  tarnxml::FaultEnv faults(&env);
  faults.FailCallAt(tarnxml::Call::kXmlSetAttribute, 5);  // after the root's four
  tarnGen_Param param;
  param.updateChildMode = 1;
  EXPECT_EQ(E_FAIL, Run(param, &faults));
  ASSERT_TRUE(faults.fired());
  EXPECT_EQ(before, Snapshot(folder));
  EXPECT_NE(std::string::npos, ErrorsOf(builder->_messages).find("updateChildMode"));
}

TEST_F(WholeRunTest, SecondBuildAfterASuccessLeavesTheDocument) {
  UseFinder({Doc("A.MORPart")});
  ASSERT_EQ(S_OK, Run(tarnGen_Param())) << ErrorsOf(builder->_messages);
  const auto written = Snapshot(folder);
  const int32_t nodes = builder->_nodeCounter;
  tarnxml::FaultEnv counter(&env);
  tarnxml::ScopedEnv scope(&counter);
  EXPECT_EQ(E_FAIL, builder->Build());
  EXPECT_EQ(0, counter.calls());
  EXPECT_EQ(nodes, builder->_nodeCounter);
  EXPECT_EQ(written, Snapshot(folder));
  tarnxml::TakeMessages();
}

}  // namespace
