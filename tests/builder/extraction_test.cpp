// Extraction and root filtering: the finder is reached by its type name and
// interface, every native file is handed to it, and the filter keeps the
// document roots to build from (in structure mode, only those that no other
// kept root reaches).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/messages.h"
#include "support/design_fixtures.h"
#include "support/model_doubles.h"
#include "testing/component_doubles.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"

namespace {

using tarnxml::MemoryEnv;
using tarnxml_test::ErrorsOf;
using tarnxml_test::FakeFinder;
using tarnxml_test::FakeModel;
using tarnxml_test::FakeReference;

const char kJob[] = "/fake/job";

std::string Job(const std::string& name) { return std::string(kJob) + "/" + name; }

MOROmxList ListOf(const std::vector<MORIPrdASMReference*>& references) {
  MOROmxList list;
  for (MORIPrdASMReference* reference : references) list.Append(reference);
  return list;
}

// Copies the pointers in list order, nulls included, so a test can compare identity and order and
// not just names.
std::vector<MORIPrdASMReference*> Entries(const MOROmxList& list) {
  std::vector<MORIPrdASMReference*> out;
  for (int i = 0; i < list.Size(); ++i) out.push_back(list[i]);
  return out;
}

// File names of the entries ("-" for a null entry), for readable failures.
std::vector<std::string> Names(const std::vector<MORIPrdASMReference*>& references) {
  std::vector<std::string> out;
  for (MORIPrdASMReference* reference : references) {
    if (!reference) {
      out.push_back("-");
      continue;
    }
    // The cast relies on each reference in these tests coming from a FakeModel; a different
    // implementation of the interface could not be passed through here.
    const std::string& path = static_cast<FakeReference*>(reference)->path.str();
    // With no slash in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // taken as the name.
    std::string name = path.substr(path.rfind('/') + 1);
    // A component carries the path of the document that holds it, so the path alone would not tell
    // the two apart. Component Saddle of Bike.MORProduct comes out as "Bike.MORProduct#Saddle",
    // while the document itself stays "Bike.MORProduct".
    if (!static_cast<FakeReference*>(reference)->root) name += "#" + static_cast<FakeReference*>(reference)->name.str();
    out.push_back(name);
  }
  return out;
}

tarnGen_Param Mode(int structureMode) {
  tarnGen_Param param;
  param.structureMode = structureMode;
  return param;
}

// Shared ground for the filter and extraction tests: an environment holding the job folder,
// component doubles and a model of fake references. Messages are taken before and after each test,
// so an assertion on errors sees only what its own test caused.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnxml::TakeMessages();
    env.AddFolder(kJob, {});
  }
  void TearDown() override { tarnxml::TakeMessages(); }

  // A document root whose file exists.
  FakeReference* Doc(const std::string& name) {
    env.AddFile(Job(name));
    return model.AddReference(Job(name));
  }

  // Runs the filter in place on the caller's list, with a new builder for each call, so nothing a
  // builder remembers can pass from one run to the next.
  HRESULT Filter(int structureMode, MOROmxList& list) {
    // The scope is declared before the builder and therefore outlives it: locals are destroyed in
    // reverse order, so the builder's destructor still runs under this environment.
    tarnxml::ScopedEnv scope(&env);
    TARNBuilderImpl builder(kJob, Mode(structureMode));
    return builder._FilterReferenceList(list);
  }

  // Builds its own list from the input, which stays as it was. One input can therefore be filtered
  // in several modes in a row. It is meant for runs that succeed; tests of failures call Filter
  // directly to look at the code and the list.
  std::vector<std::string> Filtered(int structureMode, const std::vector<MORIPrdASMReference*>& input) {
    MOROmxList list = ListOf(input);
    HRESULT hr = Filter(structureMode, list);
    EXPECT_EQ(S_OK, hr) << ErrorsOf(tarnxml::TakeMessages());
    return Names(Entries(list));
  }

  MemoryEnv env;
  tarnxml::ComponentDoubles components;
  FakeModel model;
};

// ---------------------------------------------------------------------------
// Extraction

class ExtractionTest : public FilterTest {
 protected:
  // Runs the extraction under the fixture's environment unless another is given, which is how a
  // test puts in a FaultEnv. Files are appended in the order given, so the finder's record can be
  // compared with the same vector.
  HRESULT Extract(const std::vector<std::string>& files, MOROmxList& references, tarnxml::Env* use = nullptr) {
    tarnxml::ScopedEnv scope(use ? use : &env);
    TARNBuilderImpl builder(kJob, tarnGen_Param());
    MORListValMORUnicodeString native;
    for (const std::string& file : files) native.Append(file);
    return builder._ExtractProductStructure(native, references);
  }
};

TEST_F(ExtractionTest, HandsEveryNativeFileToTheFinderBeforeCollecting) {
  FakeReference* part = Doc("Wheel.MORPart");
  FakeReference* component = model.AddReference(Job("Bike.MORProduct"), false, "Saddle");
  // The null entry and the component are both things the filter would reject or drop, so finding
  // them in the result shows that the extraction does no filtering of its own.
  FakeFinder* finder = model.NewFinder({part, nullptr, component});
  components.Register(MOR_FINDER_TYPE_NAME, finder);

  MOROmxList references;
  // The paths mix both separators on purpose: the comparison with finder->added below is exact, so
  // a path that was normalised or reordered on its way to the finder would fail it.
  const std::vector<std::string> files = {"/fake/job\\Bike.MORProduct", "/fake/job\\Wheel.MORPart",
                                          "/fake/job\\Bike.MORDrawing", "/fake/job\\Make.MORProcess"};
  EXPECT_EQ(S_OK, Extract(files, references));
  EXPECT_EQ(std::vector<std::string>{MOR_FINDER_TYPE_NAME}, components.requests);
  EXPECT_EQ(files, finder->added);
  EXPECT_EQ(1, finder->collectCalls);
  // Four files, four additions before the collecting call. The count of additions alone would not
  // show that none came after it.
  EXPECT_EQ(4, finder->addCallsBeforeCollect);
  // Whatever the finder gives is passed on as it stands; filtering comes later.
  EXPECT_EQ((std::vector<MORIPrdASMReference*>{part, nullptr, component}), Entries(references));
}

TEST_F(ExtractionTest, CollectsEvenWithoutNativeFilesAndPassesItsCodeOn) {
  // S_FALSE is a success code that differs from S_OK, so the exact comparison catches an
  // extraction that reduces the finder's answer to success or failure. Of the three, only
  // E_MOR_ACCESSDENIED satisfies FAILED and must leave a message.
  for (HRESULT code : {S_OK, S_FALSE, E_MOR_ACCESSDENIED}) {
    SCOPED_TRACE(code);
    FakeFinder* finder = model.NewFinder({}, code);
    components.Register(MOR_FINDER_TYPE_NAME, finder);
    MOROmxList references;
    EXPECT_EQ(code, Extract({}, references));
    EXPECT_EQ(1, finder->collectCalls);
    if (FAILED(code)) {
      EXPECT_NE("", ErrorsOf(tarnxml::TakeMessages()));
    }
  }
}

TEST_F(ExtractionTest, FinderThatCannotBeHadFailsWithAMessage) {
  struct Case {
    const char* what;
    bool failCreation;
    // The two cases stop at different steps. In the first the finder would answer, but creating it
    // fails; in the second it is created but does not give the interface asked for. Both must end
    // in E_FAIL with nothing collected.
    bool answersFinder;
  } cases[] = {{"creation fails", true, true}, {"no finder interface", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryEnv caseEnv;
    FakeFinder* finder = model.NewFinder({Doc("Wheel.MORPart")});
    finder->answersFinder = c.answersFinder;
    tarnxml::ComponentDoubles caseComponents;
    caseComponents.Register(MOR_FINDER_TYPE_NAME, finder);
    if (c.failCreation) caseComponents.Fail(MOR_FINDER_TYPE_NAME);
    MOROmxList references;
    EXPECT_EQ(E_FAIL, Extract({"/fake/job\\Wheel.MORPart"}, references, &caseEnv));
    EXPECT_EQ(0, references.Size());
    EXPECT_EQ(0, finder->collectCalls);
    // The message has to contain the type name that was asked for, since the returned E_FAIL does
    // not say which component was lacking.
    EXPECT_NE(std::string::npos, ErrorsOf(tarnxml::TakeMessages()).find(MOR_FINDER_TYPE_NAME));
  }
}

// A document that cannot be queued would be missing from the exchange
// document without anyone knowing: the extraction fails instead.
TEST_F(ExtractionTest, DocumentThatCannotBeQueuedFailsTheExtraction) {
  FakeFinder* finder = model.NewFinder({Doc("A.MORPart")});
  components.Register(MOR_FINDER_TYPE_NAME, finder);
  tarnxml::FaultEnv faults(&env);
  // The second call fails, so A is already queued when B is refused. That makes it a failure
  // halfway through, not one at the start.
  faults.FailCallAt(tarnxml::Call::kFinderAddDocument, 2);
  MOROmxList references;
  EXPECT_TRUE(
      FAILED(Extract({"/fake/job\\A.MORPart", "/fake/job\\B.MORPart", "/fake/job\\C.MORPart"}, references, &faults)));
  // Shows that the planned fault really took place; without this check, a failure from some other
  // cause would pass the test too.
  EXPECT_TRUE(faults.fired());
  // Collecting after the refusal would give a list without B, so the extraction must stop before
  // that step.
  EXPECT_EQ(0, finder->collectCalls);
  EXPECT_EQ(0, references.Size());
  EXPECT_NE("", ErrorsOf(tarnxml::TakeMessages()));
}

// ---------------------------------------------------------------------------
// Filtering: the common structures in both modes

TEST_F(FilterTest, KeepsRootsByMode) {
  // Names expected after filtering one input: flat for modes 0 and 2, structure for mode 1. They
  // are compared as vectors, so the survivors must also keep their input order.
  struct Case {
    const char* what;
    std::vector<MORIPrdASMReference*> input;
    std::vector<std::string> flat;
    std::vector<std::string> structure;
  };
  std::vector<Case> cases;
  {
    FakeReference* product = Doc("Bike.MORProduct");
    FakeReference* part = Doc("Frame.MORPart");
    model.AddInstance(product, part, "Frame.1");
    cases.push_back(
        {"product using a part", {product, part}, {"Bike.MORProduct", "Frame.MORPart"}, {"Bike.MORProduct"}});
  }
  {
    // The part comes before both products in the input, so it is met first and has to be removed
    // later, when a product that reaches it is walked. Neither product reaches the other, so both
    // stay.
    FakeReference* part = Doc("Bolt.MORPart");
    FakeReference* first = Doc("Door.MORProduct");
    FakeReference* second = Doc("Hood.MORProduct");
    model.AddInstance(first, part, "Bolt.1");
    model.AddInstance(second, part, "Bolt.1");
    cases.push_back({"part shared by two products",
                     {part, first, second},
                     {"Bolt.MORPart", "Door.MORProduct", "Hood.MORProduct"},
                     {"Door.MORProduct", "Hood.MORProduct"}});
  }
  {
    // A uses product B (a document of its own) that uses part P, returned P, B, A.
    FakeReference* p = Doc("P.MORPart");
    // B takes both roles: it reaches P and is itself reached from A. Both P and B have to go,
    // which leaves A alone although it comes last.
    FakeReference* b = Doc("B.MORProduct");
    FakeReference* a = Doc("A.MORProduct");
    model.AddInstance(b, p, "P.1");
    model.AddInstance(a, b, "B.1");
    cases.push_back({"P, B, A", {p, b, a}, {"P.MORPart", "B.MORProduct", "A.MORProduct"}, {"A.MORProduct"}});
  }
  {
    // A root reached only through a component of another document is
    // still reached: the walk goes through non-root references too.
    FakeReference* product = Doc("Car.MORProduct");
    // The component shares the path of Car.MORProduct but is no root, so it is missing even from
    // the flat result. Its instance still leads to Piston.MORPart, which is why structure mode
    // drops the part.
    FakeReference* component = model.AddReference(Job("Car.MORProduct"), false, "Engine");
    FakeReference* part = Doc("Piston.MORPart");
    model.AddInstance(product, component, "Engine.1");
    model.AddInstance(component, part, "Piston.1");
    cases.push_back({"root reached through a component",
                     {product, component, part},
                     {"Car.MORProduct", "Piston.MORPart"},
                     {"Car.MORProduct"}});
  }
  {
    // Null and unresolved instances are passed over.
    FakeReference* product = Doc("Cart.MORProduct");
    FakeReference* part = Doc("Axle.MORPart");
    model.AddNullInstance(product);
    // Unlike the null entry added above, this instance exists but refers to nothing, so the walk
    // has to cope with both forms and still go on to Axle.1.
    model.AddInstance(product, nullptr, "Missing.1");
    model.AddInstance(product, part, "Axle.1");
    cases.push_back(
        {"null and unresolved instances", {part, product}, {"Axle.MORPart", "Cart.MORProduct"}, {"Cart.MORProduct"}});
  }
  {
    // A reference whose file has gone is dropped in both modes.
    FakeReference* kept = Doc("Here.MORPart");
    // Added to the model without Doc, so the environment has no file at this path.
    FakeReference* gone = model.AddReference(Job("Gone.MORPart"));
    cases.push_back({"file removed from the disk", {gone, kept}, {"Here.MORPart"}, {"Here.MORPart"}});
  }
  {
    // A process pointing nowhere and a drawing: both kept.
    FakeReference* drawing = Doc("Bike.MORDrawing");
    // Neither reference has an instance, so neither can reach the other and structure mode has
    // nothing to remove.
    FakeReference* process = Doc("Make.MORProcess");
    cases.push_back({"drawing and process",
                     {drawing, process},
                     {"Bike.MORDrawing", "Make.MORProcess"},
                     {"Bike.MORDrawing", "Make.MORProcess"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.flat, Filtered(0, c.input));
    EXPECT_EQ(c.structure, Filtered(1, c.input));
    // Only 1 is structure mode.
    EXPECT_EQ(c.flat, Filtered(2, c.input));
  }
}

TEST_F(FilterTest, NullEntryFailsAndLeavesTheListAsItWas) {
  FakeReference* a = Doc("A.MORPart");
  FakeReference* b = Doc("B.MORProduct");
  // This instance would make structure mode drop A if the filter got that far. An unchanged list
  // therefore shows that no removal was made before the failure was returned.
  model.AddInstance(b, a, "A.1");
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The null sits between two valid entries, so the filter has already seen a good one when it
    // meets it. The extraction passes a null on, but the filter refuses it.
    const std::vector<MORIPrdASMReference*> input = {a, nullptr, b};
    MOROmxList list = ListOf(input);
    EXPECT_EQ(E_FAIL, Filter(mode, list));
    EXPECT_EQ(input, Entries(list));
    EXPECT_NE("", ErrorsOf(tarnxml::TakeMessages()));
  }
}

// Only "not found" means the file has gone; any other failure of the access
// test fails the filter, naming the file, instead of quietly dropping a
// document that is there.
TEST_F(FilterTest, AccessTestFailuresOtherThanNotFoundFailTheFilter) {
  struct Case {
    HRESULT access;
    HRESULT result;
    // Names left in the list afterwards. On success A is gone; on failure both remain, because a
    // failed filter does not touch the caller's list.
    std::vector<std::string> kept;
  } cases[] = {
      {E_MOR_NOTFOUND, S_OK, {"B.MORPart"}},
      {E_MOR_ACCESSDENIED, E_FAIL, {"A.MORPart", "B.MORPart"}},
      {E_FAIL, E_FAIL, {"A.MORPart", "B.MORPart"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    FakeModel caseModel;
    FakeReference* a = caseModel.AddReference(Job("A.MORPart"));
    FakeReference* b = caseModel.AddReference(Job("B.MORPart"));
    // B has its file in each case, so the outcome depends on the access result set for A alone.
    env.AddFile(Job("B.MORPart"));
    env.SetAccess(Job("A.MORPart"), c.access);
    MOROmxList list = ListOf({a, b});
    EXPECT_EQ(c.result, Filter(1, list));
    EXPECT_EQ(c.kept, Names(Entries(list)));
    std::string errors = ErrorsOf(tarnxml::TakeMessages());
    if (FAILED(c.result)) {
      EXPECT_NE(std::string::npos, errors.find("A.MORPart")) << errors;
    }
  }
}

TEST_F(FilterTest, FailedModelQueriesFailTheFilter) {
  struct Case {
    const char* what;
    tarnxml::Call call;
    int mode;
    HRESULT result;
  } cases[] = {
      {"root test", tarnxml::Call::kRefIsRoot, 0, E_FAIL},
      {"document path", tarnxml::Call::kRefDocumentPath, 0, E_FAIL},
      {"instances, structure mode", tarnxml::Call::kRefInstances, 1, E_FAIL},
      // Flat mode does not look at instances at all.
      {"instances, flat mode", tarnxml::Call::kRefInstances, 0, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeModel caseModel;
    env.AddFile(Job("P.MORProduct"));
    env.AddFile(Job("Q.MORPart"));
    FakeReference* product = caseModel.AddReference(Job("P.MORProduct"));
    FakeReference* part = caseModel.AddReference(Job("Q.MORPart"));
    caseModel.AddInstance(product, part, "Q.1");
    // The fault is set on the product, which comes second in the input, so the part has already
    // passed the same checks. The list must still come back whole, not cut down to what was
    // checked so far.
    product->FailQuery(c.call);
    const std::vector<MORIPrdASMReference*> input = {part, product};
    MOROmxList list = ListOf(input);
    EXPECT_EQ(c.result, Filter(c.mode, list));
    if (FAILED(c.result)) {
      EXPECT_EQ(input, Entries(list));
      EXPECT_NE("", ErrorsOf(tarnxml::TakeMessages()));
    }
  }
}

// A failed query of an instance on the way down fails the walk too.
TEST_F(FilterTest, InstanceThatCannotBeResolvedFailsTheWalk) {
  FakeReference* product = Doc("P.MORProduct");
  FakeReference* part = Doc("Q.MORPart");
  // The fault lies on the instance, not on a reference: listing the product's instances works, and
  // asking the instance what it places fails. The error must name P.MORProduct, the document that
  // holds the instance.
  model.AddInstance(product, part, "Q.1")->FailQuery(tarnxml::Call::kInstReference);
  MOROmxList list = ListOf({part, product});
  EXPECT_EQ(E_FAIL, Filter(1, list));
  EXPECT_NE(std::string::npos, ErrorsOf(tarnxml::TakeMessages()).find("P.MORProduct"));
}

// ---------------------------------------------------------------------------
// Structures that reach themselves, and deep ones

TEST_F(FilterTest, CycleFailsNamingItsReferences) {
  // A -> B -> A, both document roots.
  FakeReference* a = Doc("A.MORProduct");
  FakeReference* b = Doc("B.MORProduct");
  model.AddInstance(a, b, "B.1");
  model.AddInstance(b, a, "A.1");
  // C holds component K, which places itself.
  FakeReference* c = Doc("C.MORProduct");
  // K is no root and shares C's path, so the message has to add "(component Loop)" to tell it from
  // C itself.
  FakeReference* k = model.AddReference(Job("C.MORProduct"), false, "Loop");
  model.AddInstance(c, k, "Loop.1");
  model.AddInstance(k, k, "Loop.2");
  // D -> E -> F -> E: the cycle lies below the first reference.
  FakeReference* d = Doc("D.MORProduct");
  FakeReference* e = Doc("E.MORProduct");
  FakeReference* f = Doc("F.MORProduct");
  model.AddInstance(d, e, "E.1");
  // A line set on an instance changes how its place is written: "at E.MORProduct:4" here, against
  // "in" and the path alone for the instances above that have none.
  model.AddInstance(e, f, "F.1")->line = 4;
  model.AddInstance(f, e, "E.2")->line = 9;

  // Each pair holds an input and text the error must contain. For D the walk goes D, E, F and
  // meets E again, so the loop is E -> F -> E, with F.1 and E.2 as its instances. For C the loop
  // is K -> K by Loop.2, so Loop.1, which only leads into it, is not part of the expected text.
  const std::vector<std::pair<std::vector<MORIPrdASMReference*>, std::vector<std::string>>> cases = {
      {{a, b},
       {"reaches itself through its instances: " + Job("A.MORProduct") + " -> " + Job("B.MORProduct") + " -> " +
        Job("A.MORProduct") + " (instance 'B.1' in " + Job("A.MORProduct") + ", instance 'A.1' in " +
        Job("B.MORProduct") + ")"}},
      {{c},
       {Job("C.MORProduct (component Loop) -> ") + Job("C.MORProduct (component Loop) (instance 'Loop.2' in ") +
        Job("C.MORProduct)")}},
      {{d},
       {Job("E.MORProduct -> ") + Job("F.MORProduct -> ") + Job("E.MORProduct (instance 'F.1' at ") +
        Job("E.MORProduct:4, instance 'E.2' at ") + Job("F.MORProduct:9)")}},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(Names(c2.first).front());
    MOROmxList list = ListOf(c2.first);
    EXPECT_EQ(E_FAIL, Filter(1, list));
    EXPECT_EQ(c2.first, Entries(list));
    std::string errors = ErrorsOf(tarnxml::TakeMessages());
    for (const std::string& named : c2.second) EXPECT_NE(std::string::npos, errors.find(named)) << errors;
    EXPECT_NE(std::string::npos, errors.find(" -> ")) << errors;
  }
  // The D case names only the references of the cycle, not D.
  MOROmxList list = ListOf({d});
  Filter(1, list);
  EXPECT_EQ(std::string::npos, ErrorsOf(tarnxml::TakeMessages()).find("D.MORProduct"));
}

TEST_F(FilterTest, PointedRootsOfACycleEndWithAMessage) {
  FakeReference* a = Doc("A.MORProduct");
  FakeReference* b = Doc("B.MORProduct");
  model.AddInstance(a, b, "B.1");
  model.AddInstance(b, a, "A.1");
  // The method is called directly here, without the Filter helper, so the test has to set the
  // environment itself, again ahead of the builder.
  tarnxml::ScopedEnv scope(&env);
  TARNBuilderImpl builder(kJob, Mode(1));
  MOROmxList pointed;
  builder._GetPointedRootRef(a, pointed);
  EXPECT_NE(std::string::npos, ErrorsOf(tarnxml::TakeMessages()).find("A.MORProduct"));
  // B is found through A's instance, then A through B's. The starting reference is thus recorded
  // when it is reached again, and the walk ends there instead of going down into A a second time.
  EXPECT_EQ(std::vector<std::string>({"B.MORProduct", "A.MORProduct"}), Names(Entries(pointed)));
}

// A single chain of 20000 levels. A walk that recursed once per level would need as many stack
// frames, so this test holds the filter to a walk whose depth does not rest on the call stack.
TEST_F(FilterTest, DeepStructureIsWalkedWithoutExhaustingTheStack) {
  const int depth = 20000;
  std::vector<MORIPrdASMReference*> input;
  FakeReference* top = Doc("L0.MORProduct");
  FakeReference* parent = top;
  for (int level = 1; level <= depth; ++level) {
    // Every tenth level a component, the others documents of their own.
    FakeReference* child = level % 10 == 0 ? model.AddReference(parent->path.str(), false, "C" + std::to_string(level))
                                           : Doc("L" + std::to_string(level) + ".MORProduct");
    model.AddInstance(parent, child, "I" + std::to_string(level));
    // Components stay out of the input but remain links of the chain: L11 is reachable from L9
    // only through C10. If the walk stopped at components, L11 and others like it would survive.
    if (child->root) input.push_back(child);
    parent = child;
  }
  // The top comes last, so everything it reaches has been met by the filter before it.
  input.push_back(top);
  EXPECT_EQ(std::vector<std::string>{"L0.MORProduct"}, Filtered(1, input));
}

// ---------------------------------------------------------------------------
// The filter's result equals that of walking every path, on generated
// structures with shared sub-assemblies; and each reference is walked once.

// The filter as a plain recursive walk of every path, kept literally simple
// so that it can serve as the reference result.
void NaivePointed(MORIPrdASMReference* reference, std::vector<MORIPrdASMReference*>& pointed) {
  if (!reference) return;
  MORListOfMORIPrdASMInstance instances;
  reference->ListInstances(instances);
  for (int i = 0; i < instances.Size(); ++i) {
    if (!instances[i]) continue;
    MORIPrdASMReference* child = nullptr;
    instances[i]->GetReferenceInstanceOf(child);
    if (!child) continue;
    int root = 0;
    child->IsDocumentRoot(root);
    if (root) pointed.push_back(child);
    // Goes down whether or not the child is a root, since a component can lead to further
    // documents.
    NaivePointed(child, pointed);
  }
}

// Computes the expected result in two passes: first the roots whose file exists, then, in
// structure mode, the removal of those that another kept root reaches. Existence comes from the
// given set and not from the environment, so the result does not depend on the access test.
std::vector<MORIPrdASMReference*> NaiveFilter(const std::vector<MORIPrdASMReference*>& input, bool structure,
                                              const std::set<std::string>& existing) {
  std::vector<MORIPrdASMReference*> kept;
  for (MORIPrdASMReference* reference : input) {
    if (!reference) continue;
    int root = 0;
    reference->IsDocumentRoot(root);
    if (!root) continue;
    MORUnicodeString path;
    reference->GetDocumentPath(path);
    if (existing.count(path.str())) kept.push_back(reference);
  }
  if (!structure) return kept;
  // The index counts from 1, as does the position computed below, so the two can be compared
  // directly.
  int i = 1;
  int n = static_cast<int>(kept.size());
  while (i <= n) {
    std::vector<MORIPrdASMReference*> pointed;
    NaivePointed(kept[static_cast<size_t>(i - 1)], pointed);
    for (MORIPrdASMReference* reference : pointed) {
      auto it = std::find(kept.begin(), kept.end(), reference);
      // Reached but not in the list: its file has gone, or an earlier path or root has already
      // removed it.
      if (it == kept.end()) continue;
      int position = static_cast<int>(it - kept.begin()) + 1;
      kept.erase(it);
      --n;
      // Erasing an entry ahead of the current one shifts the current one down, so the index
      // follows it. With P, B, A: at i = 2, B removes P at position 1 and i becomes 1, then the
      // increment gives 2, which is now A. Without the step back, A would be skipped and B would
      // stay.
      if (position < i) --i;
    }
    ++i;
  }
  return kept;
}

struct Generated {
  std::vector<MORIPrdASMReference*> finderList;
  std::set<std::string> existing;
};

// A layered structure: each reference places references of later layers
// only (so it is acyclic), with many shared sub-assemblies, components,
// null and unresolved instances, and some documents whose file has gone.
Generated Generate(FakeModel& model, MemoryEnv& env, unsigned seed) {
  std::mt19937 random(seed);
  // Takes one number from the generator per call, so adding or moving a call changes all that is
  // generated after it for the same seed.
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const int layers = 6;
  const int perLayer = 7;
  std::vector<std::vector<FakeReference*>> layer(layers);
  Generated out;
  int documents = 0;
  for (int l = 0; l < layers; ++l) {
    for (int k = 0; k < perLayer; ++k) {
      FakeReference* reference;
      // The first layer holds documents only, because a component needs an earlier layer to take
      // its path from. The l > 0 test also keeps the modulo below from dividing by zero.
      if (l > 0 && chance(25)) {
        // A component of some earlier document.
        const std::vector<FakeReference*>& earlier = layer[random() % static_cast<unsigned>(l)];
        reference = model.AddReference(earlier[random() % earlier.size()]->path.str(), false,
                                       "C" + std::to_string(l) + "_" + std::to_string(k));
      } else {
        // The seed is part of the name because one environment serves all the seeds. Without it, a
        // file added for one structure could make a document exist that a later structure means to
        // be gone.
        std::string path = Job("S" + std::to_string(seed) + "D" + std::to_string(++documents) +
                               (chance(50) ? ".MORProduct" : ".MORPart"));
        reference = model.AddReference(path);
        // About one document in ten gets no file and no entry in the set. The model still holds it
        // with its instances, so a kept root can reach others through a document that is itself
        // dropped.
        if (!chance(10)) {
          env.AddFile(path);
          out.existing.insert(path);
        }
      }
      layer[static_cast<size_t>(l)].push_back(reference);
    }
  }
  for (int l = 0; l + 1 < layers; ++l) {
    for (FakeReference* parent : layer[static_cast<size_t>(l)]) {
      int children = static_cast<int>(random() % 4);
      for (int c = 0; c < children; ++c) {
        if (chance(5)) {
          model.AddNullInstance(parent);
        } else if (chance(5)) {
          model.AddInstance(parent, nullptr, "Unresolved");
        } else {
          // Picks any later layer, not just the next. With l = 3 and six layers the remainder is 0
          // or 1, so the target is 4 or 5. The outer loop stops before the last layer, which keeps
          // the divisor at 1 or more.
          int target = l + 1 + static_cast<int>(random() % static_cast<unsigned>(layers - l - 1));
          const std::vector<FakeReference*>& candidates = layer[static_cast<size_t>(target)];
          model.AddInstance(parent, candidates[random() % candidates.size()], "I");
        }
      }
    }
  }
  // The finder gives every reference (components too), in shuffled order.
  for (const auto& references : layer)
    for (FakeReference* reference : references) out.finderList.push_back(reference);
  // Roots thus appear before, after and between those that reach them, which exercises removal on
  // both sides of the current entry.
  std::shuffle(out.finderList.begin(), out.finderList.end(), random);
  return out;
}

TEST_F(FilterTest, ResultEqualsWalkingEveryPathOnGeneratedStructures) {
  int structureRemovals = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    FakeModel caseModel;
    Generated generated = Generate(caseModel, env, seed);
    for (int mode : {0, 1}) {
      // Expected and actual results come from the same shuffled list, so the comparison covers
      // order as well as content.
      std::vector<std::string> expected = Names(NaiveFilter(generated.finderList, mode == 1, generated.existing));
      EXPECT_EQ(expected, Filtered(mode, generated.finderList)) << "mode " << mode;
      if (mode == 1)
        structureRemovals +=
            static_cast<int>(NaiveFilter(generated.finderList, false, generated.existing).size() - expected.size());
    }
  }
  // The structures do exercise the second pass.
  EXPECT_GT(structureRemovals, 60);
}

TEST_F(FilterTest, SharedSubAssembliesAreWalkedOncePerFilter) {
  // Each level places the next one twice: 2^40 paths to the bottom, 41
  // references. A walk of every path would never end.
  const int levels = 40;
  std::vector<FakeReference*> chain;
  chain.push_back(Doc("Top.MORProduct"));
  for (int level = 1; level <= levels; ++level) {
    FakeReference* child = Doc("S" + std::to_string(level) + ".MORProduct");
    model.AddInstance(chain.back(), child, "Left");
    model.AddInstance(chain.back(), child, "Right");
    chain.push_back(child);
  }
  // Reversed, so the deepest reference comes first and Top last. Each of the 41 is a root and a
  // possible starting point for a walk.
  std::vector<MORIPrdASMReference*> input(chain.rbegin(), chain.rend());
  EXPECT_EQ(std::vector<std::string>{"Top.MORProduct"}, Filtered(1, input));
  // One query per reference over the whole filter, not per starting root: what was learned below
  // S40 has to serve S39, and so on up to Top.
  for (FakeReference* reference : chain) EXPECT_EQ(1, reference->instanceQueries) << reference->path.str();
}

}  // namespace
