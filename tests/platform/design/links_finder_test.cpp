// The linked-document finder over real folders: what it returns and in which
// order, object identity, unresolved instances, refused targets, cycles,
// depth, and failures injected into its platform calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/design/MORFileDescriptor.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/components.h"
#include "platform/objects/MORObjectModeler.h"
#include "support/design_fixtures.h"
#include "testing/fault_env.h"

using namespace tarnxml_test;
using ::testing::HasSubstr;

namespace {

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeMessageText(); }
  ScratchFolder dir;
};

// Keeps list order and repeats: a component reports the path of the document that holds it, so a
// document with one component appears twice.
std::vector<std::string> DocumentPaths(const MOROmxList& list) {
  std::vector<std::string> paths;
  for (int i = 0; i < list.Size(); ++i) paths.push_back(DocumentPathOf(list[i]));
  return paths;
}

TEST_F(FinderTest, ReturnsRootThenComponentsForEachQueuedDocumentInOrder) {
  WriteBikeFolder(dir.path());
  MOROmxList refs;
  ASSERT_EQ(S_OK,
            CollectWithFinder({dir / "Frame.MORPart", dir / "Bike.MORProduct", dir / "parts/Wheel.MORProduct"}, refs))
      << TakeMessageText();
  // parts/Rim.MORPart and Post.MORPart are opened through instances but not returned.
  ASSERT_EQ(4, refs.Size());
  EXPECT_EQ(dir / "Frame.MORPart", DocumentPathOf(refs[0]));
  EXPECT_EQ(dir / "Bike.MORProduct", DocumentPathOf(refs[1]));
  EXPECT_EQ(dir / "Bike.MORProduct", DocumentPathOf(refs[2]));
  EXPECT_EQ(dir / "parts/Wheel.MORProduct", DocumentPathOf(refs[3]));
  EXPECT_TRUE(IsRoot(refs[0]));
  EXPECT_TRUE(IsRoot(refs[1]));
  EXPECT_FALSE(IsRoot(refs[2]));
  EXPECT_EQ("Saddle", NameOf(refs[2]));
  EXPECT_EQ("", TakeMessageText());
}

TEST_F(FinderTest, InstancesResolveToTheSameObjectsTheListHolds) {
  WriteBikeFolder(dir.path());
  MOROmxList refs;
  ASSERT_EQ(S_OK,
            CollectWithFinder({dir / "Bike.MORProduct", dir / "Frame.MORPart", dir / "parts/Wheel.MORProduct"}, refs))
      << TakeMessageText();
  ASSERT_EQ(4, refs.Size());
  MORIPrdASMReference* bike = refs[0];
  MORIPrdASMReference* saddle = refs[1];
  MORIPrdASMReference* frame = refs[2];
  MORIPrdASMReference* wheel = refs[3];

  MORListOfMORIPrdASMInstance keep;
  std::vector<MORIPrdASMInstance*> children = InstancesOf(bike, keep);
  ASSERT_EQ(4u, children.size());
  EXPECT_EQ("Frame.1", NameOf(children[0]));
  EXPECT_EQ(frame, TargetOf(children[0]));
  EXPECT_EQ(wheel, TargetOf(children[1]));
  EXPECT_EQ(wheel, TargetOf(children[2]));  // reached twice, one object
  EXPECT_EQ(saddle, TargetOf(children[3]));
  EXPECT_EQ("0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f", UuidOf(children[1]));
  EXPECT_NE(UuidOf(children[1]), UuidOf(children[2]));

  // Documents reached only through instances are opened, relative to the
  // folder of the document that places them.
  MORListOfMORIPrdASMInstance keepSaddle, keepWheel;
  std::vector<MORIPrdASMInstance*> post = InstancesOf(saddle, keepSaddle);
  ASSERT_EQ(1u, post.size());
  EXPECT_EQ(dir / "Post.MORPart", DocumentPathOf(TargetOf(post[0])));
  std::vector<MORIPrdASMInstance*> rim = InstancesOf(wheel, keepWheel);
  ASSERT_EQ(1u, rim.size());
  EXPECT_EQ(dir / "parts/Rim.MORPart", DocumentPathOf(TargetOf(rim[0])));
  EXPECT_EQ("Rim", NameOf(TargetOf(rim[0])));
}

TEST_F(FinderTest, OneDocumentUnderSeveralSpellingsIsOpenedAndReturnedOnce) {
  WriteBikeFolder(dir.path());
  MOROmxList refs;
  std::string backslashed = dir.path() + "\\parts\\..\\Frame.MORPart";
  ASSERT_EQ(S_OK, CollectWithFinder(
                      {dir / "Frame.MORPart", dir.path() + "//./Bike.MORProduct", backslashed, dir / "Bike.MORProduct"},
                      refs))
      << TakeMessageText();
  EXPECT_EQ((std::vector<std::string>{dir / "Frame.MORPart", dir / "Bike.MORProduct", dir / "Bike.MORProduct"}),
            DocumentPaths(refs));
  MORListOfMORIPrdASMInstance keep;
  std::vector<MORIPrdASMInstance*> children = InstancesOf(refs[1], keep);
  ASSERT_FALSE(children.empty());
  EXPECT_EQ(refs[0], TargetOf(children[0]));
}

TEST_F(FinderTest, ModelOutlivesTheFinderAndReferencesOfOneFinderOnly) {
  WriteBikeFolder(dir.path());
  MOROmxList first, second;
  ASSERT_EQ(S_OK, CollectWithFinder({dir / "Frame.MORPart"}, first));
  ASSERT_EQ(S_OK, CollectWithFinder({dir / "Frame.MORPart"}, second));
  // Each finder opens its own copy; the finder is gone, its model stays.
  EXPECT_NE(first[0], second[0]);
  EXPECT_EQ("Frame", NameOf(first[0]));
  EXPECT_EQ(UuidOf(first[0]), UuidOf(second[0]));
}

TEST_F(FinderTest, SameFinderCollectedTwiceGivesTheSameObjects) {
  WriteBikeFolder(dir.path());
  tarnxml::RegisterDesignComponents();  // what the builder does at start-up
  MORObject object(MOR_FINDER_TYPE_NAME);
  MORIDocDocLinksFinder* raw = nullptr;
  ASSERT_EQ(S_OK, object.QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&raw)));
  MORIDocDocLinksFinder_var finder;
  finder.Attach(raw);
  ASSERT_EQ(S_OK, finder->AddDocument(dir / "Bike.MORProduct"));
  MOROmxList first, second;
  ASSERT_EQ(S_OK, finder->CollectReferences(first));
  ASSERT_EQ(S_OK, finder->CollectReferences(second));
  ASSERT_EQ(2, second.Size());
  EXPECT_EQ(first[0], second[0]);
  EXPECT_EQ(first[1], second[1]);
}

TEST_F(FinderTest, EmptyQueueCollectsNothing) {
  MOROmxList refs;
  // Nothing queued is a success with an empty list, not an error.
  EXPECT_EQ(S_OK, CollectWithFinder({}, refs));
  EXPECT_EQ(0, refs.Size());
}

TEST_F(FinderTest, MissingTargetLeavesTheInstanceUnresolvedWithAWarning) {
  std::string bike = WriteDesignDocument(dir.path(), "Bike.MORProduct",
                                         "  <Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>\n"
                                         "  <Instance name=\"Bell.1\" reference=\"sub/../Bell.MORPart\"/>\n");
  WriteDesignDocument(dir.path(), "Frame.MORPart", "");
  MOROmxList refs;
  ASSERT_EQ(S_OK, CollectWithFinder({bike}, refs));
  ASSERT_EQ(1, refs.Size());
  MORListOfMORIPrdASMInstance keep;
  std::vector<MORIPrdASMInstance*> children = InstancesOf(refs[0], keep);
  ASSERT_EQ(2u, children.size());
  EXPECT_NE(nullptr, TargetOf(children[0]));
  EXPECT_EQ(nullptr, TargetOf(children[1]));
  std::string messages = TakeMessageText();
  EXPECT_THAT(messages, HasSubstr("warning: " + bike + ":4: instance 'Bell.1'"));
  EXPECT_THAT(messages, HasSubstr(dir / "Bell.MORPart"));
  EXPECT_THAT(messages, ::testing::Not(HasSubstr("error:")));
}

TEST_F(FinderTest, LinksAreNotOpened) {
  std::string part = WriteDesignDocument(dir.path(), "A.MORPart", "  <Link document=\"Broken.MORDrawing\"/>\n");
  dir.Write("Broken.MORDrawing", "<DesignDocument");
  MOROmxList refs;
  EXPECT_EQ(S_OK, CollectWithFinder({part}, refs)) << TakeMessageText();
  EXPECT_EQ(1, refs.Size());
}

// Targets that exist but cannot serve as design documents, and queued
// documents that cannot be opened: the collect fails, names the file and
// leaves the caller's list alone.
TEST_F(FinderTest, DocumentsThatCannotBeOpenedFailTheCollect) {
  struct Case {
    const char* label;
    std::string reference;  // what P.MORProduct's instance places ("" queues `queued` alone)
    std::string queued;     // relative path queued instead of P.MORProduct
    std::string fragment;   // expected in the error, with "$" for the folder
  };
  const std::vector<Case> cases = {
      {"folder target", "Sub.MORPart", "", "$/P.MORProduct:3: instance 'X.1' places 'Sub.MORPart', which is a folder"},
      {"other file type", "notes.txt", "",
       "$/P.MORProduct:3: instance 'X.1' places 'notes.txt' ($/notes.txt), which is not a design document"},
      {"broken target", "Broken.MORPart", "", "$/Broken.MORPart:3: unknown element 'Extra'"},
      {"broken through a second level", "Mid.MORProduct", "", "$/Broken.MORPart:3: unknown element 'Extra'"},
      {"queued document missing", "", "Gone.MORPart", "$/Gone.MORPart: design document not found"},
      {"queued folder", "", "Sub.MORPart", "$/Sub.MORPart: is a folder"},
      {"queued document broken", "", "Broken.MORPart", "$/Broken.MORPart:3: unknown element 'Extra'"},
  };
  dir.Write("Sub.MORPart/keep", "");
  dir.Write("notes.txt", "hello");
  WriteDesignDocument(dir.path(), "Broken.MORPart", "  <Extra/>\n");
  WriteDesignDocument(dir.path(), "Mid.MORProduct", "  <Instance name=\"B.1\" reference=\"Broken.MORPart\"/>\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string queued;
    if (c.reference.empty()) {
      queued = dir / c.queued;
    } else {
      queued = WriteDesignDocument(dir.path(), "P.MORProduct",
                                   "  <Instance name=\"X.1\" reference=\"" + c.reference + "\"/>\n");
    }
    MOROmxList refs;
    refs.Append(nullptr);  // the caller's entries stay as they were
    EXPECT_TRUE(FAILED(CollectWithFinder({queued}, refs)));
    EXPECT_EQ(1, refs.Size());
    std::string expected = c.fragment;
    for (size_t at = expected.find('$'); at != std::string::npos; at = expected.find('$'))
      expected.replace(at, 1, dir.path());
    EXPECT_THAT(TakeMessageText(), HasSubstr("error: " + expected));
  }
}

TEST_F(FinderTest, StructureThatReachesItselfFailsNamingTheCycle) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, body
    std::string queued;
    std::vector<std::string> named;  // labels the message must hold, "$" for the folder
  };
  const std::vector<Case> cases = {
      {"document places itself",
       {{"A.MORProduct", "<Instance name=\"A.1\" reference=\"A.MORProduct\"/>"}},
       "A.MORProduct",
       {"$/A.MORProduct -> $/A.MORProduct (instance 'A.1' at $/A.MORProduct:3)"}},
      {"two documents",
       {{"A.MORProduct", "<Instance name=\"B.1\" reference=\"B.MORProduct\"/>"},
        {"B.MORProduct", "<Instance name=\"A.1\" reference=\"./A.MORProduct\"/>"}},
       "A.MORProduct",
       {"$/A.MORProduct -> $/B.MORProduct -> $/A.MORProduct (instance 'B.1' at $/A.MORProduct:3, instance 'A.1' at "
        "$/B.MORProduct:3)"}},
      {"through a component",
       {{"A.MORProduct",
         "<Instance name=\"C.1\" reference=\"#c\"/><Component id=\"c\"><Instance name=\"B.1\" "
         "reference=\"sub/B.MORProduct\"/></Component>"},
        {"sub/B.MORProduct", "<Instance name=\"A.1\" reference=\"../A.MORProduct\"/>"}},
       "A.MORProduct",
       {"$/A.MORProduct -> $/A.MORProduct (a component) -> $/sub/B.MORProduct -> $/A.MORProduct (instance 'C.1' at "
        "$/A.MORProduct:3, instance 'B.1' at $/A.MORProduct:3, instance 'A.1' at $/sub/B.MORProduct:3)"}},
      {"component places itself",
       {{"A.MORProduct", "<Component id=\"c\"><Instance name=\"C.1\" reference=\"#c\"/></Component>"}},
       "A.MORProduct",
       {"$/A.MORProduct (a component) -> $/A.MORProduct (a component) (instance 'C.1' at $/A.MORProduct:3)"}},
      {"cycle below the queued document",
       {{"Top.MORProduct", "<Instance name=\"A.1\" reference=\"A.MORProduct\"/>"},
        {"A.MORProduct", "<Instance name=\"B.1\" reference=\"B.MORProduct\"/>"},
        {"B.MORProduct", "<Instance name=\"A.1\" reference=\"A.MORProduct\"/>"}},
       "Top.MORProduct",
       {"$/A.MORProduct -> $/B.MORProduct -> $/A.MORProduct"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    for (const auto& file : c.files) WriteDesignDocument(folder.path(), file.first, file.second + "\n");
    MOROmxList refs;
    EXPECT_EQ(E_FAIL, CollectWithFinder({folder / c.queued}, refs));
    EXPECT_EQ(0, refs.Size());
    std::string messages = TakeMessageText();
    for (std::string named : c.named) {
      for (size_t at = named.find('$'); at != std::string::npos; at = named.find('$'))
        named.replace(at, 1, folder.path());
      EXPECT_THAT(messages, HasSubstr(named));
    }
  }
}

// One collect reports every problem of the structure, each once, and still
// fails: broken documents queued or placed (also by several instances),
// refused targets, and cycles, however many queued documents reach them.
TEST_F(FinderTest, EveryProblemIsReportedOnceInOneCollect) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, body
    std::vector<std::string> queued;
    std::vector<std::string> errors;  // each expected exactly once, "$" for the folder
    int warnings;
  };
  const std::string broken = "  <Extra/>\n";
  const std::vector<Case> cases = {
      {"three broken parts queued",
       {{"A.MORPart", broken}, {"B.MORPart", broken}, {"C.MORPart", broken}, {"Good.MORPart", ""}},
       {"A.MORPart", "Good.MORPart", "B.MORPart", "C.MORPart"},
       {"$/A.MORPart:3: unknown element", "$/B.MORPart:3: unknown element", "$/C.MORPart:3: unknown element"},
       0},
      {"broken parts placed, one of them twice, beside a folder target and a missing one",
       {{"P.MORProduct",
         "<Instance name=\"A.1\" reference=\"A.MORPart\"/>\n<Instance name=\"A.2\" reference=\"A.MORPart\"/>\n"
         "<Instance name=\"B.1\" reference=\"B.MORPart\"/>\n<Instance name=\"D.1\" reference=\"Dir.MORPart\"/>\n"
         "<Instance name=\"G.1\" reference=\"Gone.MORPart\"/>\n"},
        {"Q.MORProduct", "<Instance name=\"A.1\" reference=\"A.MORPart\"/>\n"},
        {"A.MORPart", broken},
        {"B.MORPart", broken},
        {"Dir.MORPart/keep", ""}},
       {"P.MORProduct", "Q.MORProduct"},
       {"$/A.MORPart:3: unknown element", "$/B.MORPart:3: unknown element",
        "$/P.MORProduct:6: instance 'D.1' places 'Dir.MORPart', which is a folder"},
       1},
      {"two cycles and a broken document",
       {{"A.MORProduct", "<Instance name=\"B.1\" reference=\"B.MORProduct\"/>\n"},
        {"B.MORProduct", "<Instance name=\"A.1\" reference=\"A.MORProduct\"/>\n"},
        {"C.MORProduct", "<Instance name=\"C.1\" reference=\"C.MORProduct\"/>\n"},
        {"X.MORPart", broken}},
       {"A.MORProduct", "B.MORProduct", "C.MORProduct", "X.MORPart"},
       {"reaches itself through its instances: $/A.MORProduct -> $/B.MORProduct -> $/A.MORProduct",
        "reaches itself through its instances: $/C.MORProduct -> $/C.MORProduct", "$/X.MORPart:3: unknown element"},
       0},
  };
  auto countOf = [](const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    for (const auto& file : c.files) {
      if (file.first.find("/keep") != std::string::npos)
        folder.Write(file.first, "");
      else
        WriteDesignDocument(folder.path(), file.first, file.second);
    }
    std::vector<std::string> queued;
    for (const std::string& name : c.queued) queued.push_back(folder / name);
    tarnxml::RegisterDesignComponents();  // what the builder does at start-up
    MORObject object(MOR_FINDER_TYPE_NAME);
    MORIDocDocLinksFinder* raw = nullptr;
    ASSERT_EQ(S_OK, object.QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&raw)));
    MORIDocDocLinksFinder_var finder;
    finder.Attach(raw);
    for (const std::string& path : queued) ASSERT_EQ(S_OK, finder->AddDocument(path));
    // A second collect on the same finder tells the same problems again.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first collect" : "second collect");
      MOROmxList refs;
      EXPECT_TRUE(FAILED(finder->CollectReferences(refs)));
      EXPECT_EQ(0, refs.Size());
      const std::string messages = TakeMessageText();
      for (std::string expected : c.errors) {
        for (size_t at = expected.find('$'); at != std::string::npos; at = expected.find('$'))
          expected.replace(at, 1, folder.path());
        EXPECT_EQ(1, countOf(messages, expected)) << expected << "\n" << messages;
      }
      EXPECT_EQ(static_cast<int>(c.errors.size()), countOf(messages, "error: ")) << messages;
      if (round == 0) {
        EXPECT_EQ(c.warnings, countOf(messages, "warning: ")) << messages;
      }
    }
  }
}

TEST_F(FinderTest, SharedSubstructureIsNoCycle) {
  // A diamond: both B and C place D; D is reached twice, which is no cycle.
  WriteDesignDocument(dir.path(), "A.MORProduct",
                      "<Instance name=\"B.1\" reference=\"B.MORProduct\"/><Instance name=\"C.1\" "
                      "reference=\"C.MORProduct\"/>\n");
  WriteDesignDocument(dir.path(), "B.MORProduct", "<Instance name=\"D.1\" reference=\"D.MORPart\"/>\n");
  WriteDesignDocument(dir.path(), "C.MORProduct", "<Instance name=\"D.1\" reference=\"D.MORPart\"/>\n");
  WriteDesignDocument(dir.path(), "D.MORPart", "");
  MOROmxList refs;
  EXPECT_EQ(S_OK, CollectWithFinder({dir / "A.MORProduct", dir / "C.MORProduct", dir / "B.MORProduct"}, refs))
      << TakeMessageText();
  EXPECT_EQ(3, refs.Size());
}

TEST_F(FinderTest, DeepChainCollectsWithoutExhaustingTheStack) {
  const int depth = 2000;
  for (int i = 0; i < depth; ++i) {
    std::string body = "<Instance name=\"L.1\" reference=\"L" + std::to_string(i + 1) + ".MORProduct\"/>\n";
    WriteDesignDocument(dir.path(), "L" + std::to_string(i) + ".MORProduct", body);
  }
  WriteDesignDocument(dir.path(), "L" + std::to_string(depth) + ".MORProduct", "");
  MOROmxList refs;
  ASSERT_EQ(S_OK, CollectWithFinder({dir / "L0.MORProduct"}, refs)) << TakeMessageText();
  // Walk down to the bottom: every level resolved.
  MORIPrdASMReference* ref = refs[0];
  int levels = 0;
  MORListOfMORIPrdASMInstance keep;
  for (std::vector<MORIPrdASMInstance*> children = InstancesOf(ref, keep); !children.empty();
       children = InstancesOf(ref, keep)) {
    ref = TargetOf(children[0]);
    ASSERT_NE(nullptr, ref);
    ++levels;
  }
  EXPECT_EQ(depth, levels);
  EXPECT_EQ(dir / ("L" + std::to_string(depth) + ".MORProduct"), DocumentPathOf(ref));

  // The same chain closed into a cycle at the bottom is refused.
  WriteDesignDocument(dir.path(), "L" + std::to_string(depth) + ".MORProduct",
                      "<Instance name=\"L.1\" reference=\"L0.MORProduct\"/>\n");
  MOROmxList cyclic;
  EXPECT_EQ(E_FAIL, CollectWithFinder({dir / "L0.MORProduct"}, cyclic));
  EXPECT_THAT(TakeMessageText(), HasSubstr("reaches itself"));
}

TEST(ObjectModelerTest, ComponentsAnswerOnlyTheirInterfaces) {
  MORObject unknown("NoSuchComponent");
  // Starts as a non-null value so that the check below can see the failed query clear it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, unknown.QueryInterface(IID_MORIDocDocLinksFinder, &out));
  EXPECT_EQ(nullptr, out);

  tarnxml::RegisterDesignComponents();  // what the builder does at start-up

  MORObject finder(MOR_FINDER_TYPE_NAME);
  // A registered component still refuses an interface it does not have.
  EXPECT_EQ(E_NOINTERFACE, finder.QueryInterface(IID_MORIFileDescriptor, &out));
  EXPECT_EQ(nullptr, out);
  MORIUnknown* base = nullptr;
  ASSERT_EQ(S_OK, finder.QueryInterface(IID_MORIUnknown, reinterpret_cast<void**>(&base)));
  ASSERT_NE(nullptr, base);
  MORIUnknown_var owned;
  // Holds the base reference until the end of the test, so base stays valid for the query that
  // follows.
  owned.Attach(base);
  MORIDocDocLinksFinder* links = nullptr;
  // The base interface must lead back to the finder's own interface.
  ASSERT_EQ(S_OK, base->QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&links)));
  ASSERT_NE(nullptr, links);
  // This reference was not handed to a holder, so it is given back by hand.
  links->Release();
}

// Every platform call that a collect makes is a place where it can fail: the
// failure must reach the caller, whichever call it hits.
TEST_F(FinderTest, EveryInjectedFaultFailsTheCollect) {
  WriteBikeFolder(dir.path());
  const std::vector<std::string> queued = {dir / "Bike.MORProduct", dir / "Frame.MORPart"};
  long total = 0;
  {
    tarnxml::FaultEnv counting(tarnxml::Env::Default());
    tarnxml::ScopedEnv scope(&counting);
    MOROmxList refs;
    ASSERT_EQ(S_OK, CollectWithFinder(queued, refs));
    total = counting.calls();
    EXPECT_GT(counting.calls(tarnxml::Call::kReadFile), 0);
  }
  ASSERT_GT(total, 5);
  TakeMessageText();
  for (long k = 1; k <= total; ++k) {
    tarnxml::FaultEnv fault(tarnxml::Env::Default());
    fault.FailAt(k);
    tarnxml::ScopedEnv scope(&fault);
    MOROmxList refs;
    HRESULT hr = CollectWithFinder(queued, refs);
    ASSERT_TRUE(fault.fired()) << "call " << k;
    if (fault.firedCall() == tarnxml::Call::kFinderAddDocument) {
      // The helper, like the builder, does not look at AddDocument's result:
      // the document is simply not queued.
      EXPECT_EQ(S_OK, hr) << "call " << k;
      EXPECT_LT(refs.Size(), 3) << "call " << k;
    } else {
      EXPECT_TRUE(FAILED(hr)) << "call " << k << " (" << tarnxml::CallName(fault.firedCall()) << ")";
      EXPECT_EQ(0, refs.Size()) << "call " << k;
    }
    TakeMessageText();
  }
}

TEST_F(FinderTest, FailedReadIsRetriedByTheNextCollect) {
  WriteBikeFolder(dir.path());
  tarnxml::RegisterDesignComponents();  // what the builder does at start-up
  MORObject object(MOR_FINDER_TYPE_NAME);
  MORIDocDocLinksFinder* raw = nullptr;
  ASSERT_EQ(S_OK, object.QueryInterface(IID_MORIDocDocLinksFinder, reinterpret_cast<void**>(&raw)));
  MORIDocDocLinksFinder_var finder;
  finder.Attach(raw);
  ASSERT_EQ(S_OK, finder->AddDocument(dir / "Bike.MORProduct"));
  {
    tarnxml::FaultEnv fault(tarnxml::Env::Default());
    fault.FailCallAt(tarnxml::Call::kReadFile, 3);
    tarnxml::ScopedEnv scope(&fault);
    MOROmxList refs;
    EXPECT_TRUE(FAILED(finder->CollectReferences(refs)));
    EXPECT_TRUE(fault.fired());
  }
  EXPECT_THAT(TakeMessageText(), HasSubstr("injected fault"));
  MOROmxList refs;
  ASSERT_EQ(S_OK, finder->CollectReferences(refs)) << TakeMessageText();
  ASSERT_EQ(2, refs.Size());
  // Every instance of the whole structure is resolved after the retry.
  MORListOfMORIPrdASMInstance keep;
  for (MORIPrdASMInstance* child : InstancesOf(refs[0], keep)) {
    EXPECT_NE(nullptr, TargetOf(child)) << NameOf(child);
    MORListOfMORIPrdASMInstance below;
    for (MORIPrdASMInstance* grandChild : InstancesOf(TargetOf(child), below))
      EXPECT_NE(nullptr, TargetOf(grandChild)) << NameOf(grandChild);
  }
}

}  // namespace
