// Discovery: how the entries of the build folder are sorted into native
// design files and other files, and when discovery fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/messages.h"
#include "testing/memory_env.h"

namespace {

using tarnxml::MemoryEnv;

// Copies the list into plain strings in list order, so that one EXPECT_EQ against a vector checks
// count, order and content together.
std::vector<std::string> Texts(const MORListValMORUnicodeString& list) {
  std::vector<std::string> out;
  for (const MORUnicodeString& text : list) out.push_back(text.str());
  return out;
}

// One message is enough, but it must be an Error: a warning that contains `what` does not count,
// and no messages at all gives false. The search runs over the formatted line, so `what` may be
// just a part of it, such as a path.
bool HasErrorNaming(const std::vector<tarnxml::Message>& messages, const std::string& what) {
  for (const tarnxml::Message& message : messages)
    if (message.severity == tarnxml::Severity::Error && tarnxml::MessageLine(message).find(what) != std::string::npos)
      return true;
  return false;
}

class DiscoveryTest : public ::testing::Test {
 protected:
  // Messages are collected outside the fixture. Taking them before and after a test keeps
  // leftovers from satisfying, or confusing, the checks of the next one.
  void SetUp() override { tarnxml::TakeMessages(); }
  void TearDown() override { tarnxml::TakeMessages(); }

  MemoryEnv env;
};

struct ClassificationCase {
  const char* what;
  std::vector<std::string> entries;
  std::vector<std::string> native;  // names, in listing order
  std::vector<std::string> other;
  // In this table E_FAIL goes with both lists being empty; a single entry in either list is enough
  // for S_OK.
  HRESULT result;
};

TEST_F(DiscoveryTest, ClassifiesEntriesByExtension) {
  // Expected lists are in name order, not in the order the entries are given: Bike.MORProduct is
  // added first but is expected after Bike.MORDrawing.
  const std::vector<ClassificationCase> cases = {
      {"only held-back types", {"a.xml", "b.cgr"}, {}, {}, E_FAIL},
      {"product, text, drawing",
       {"Bike.MORProduct", "notes.txt", "Bike.MORDrawing"},
       {"Bike.MORDrawing", "Bike.MORProduct"},
       {"notes.txt"},
       S_OK},
      {"all four native types",
       {"a.MORProcess", "b.MORPart", "c.MORProduct", "d.MORDrawing"},
       {"a.MORProcess", "b.MORPart", "c.MORProduct", "d.MORDrawing"},
       {},
       S_OK},
      {"no dot is another file", {"README"}, {}, {"README"}, S_OK},
      {"trailing dot is another file", {"name."}, {}, {"name."}, S_OK},
      {"held back wherever xml, cgr, cgm stand",
       {"TARNXML.xml", "a.xmla", "b.vxml", "c.cgm", "d.mycgr", "w.MORPart"},
       {"w.MORPart"},
       {},
       S_OK},
      {"types compare with their letter case",
       {"a.morpart", "b.XML", "c.Cgr"},
       {},
       {"a.morpart", "b.XML", "c.Cgr"},
       S_OK},
      {"only the last extension counts",
       {"a.MORPart.bak", "b.txt.MORPart"},
       {"b.txt.MORPart"},
       {"a.MORPart.bak"},
       S_OK},
  };
  for (const ClassificationCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryEnv caseEnv;
    caseEnv.AddFolder("/fake/job", c.entries);
    // Declared after caseEnv and before the builder. Destruction runs in reverse, so the scope
    // ends before the environment it points to is gone.
    tarnxml::ScopedEnv scope(&caseEnv);
    TARNBuilderImpl builder("/fake/job", tarnGen_Param());
    MORListValMORUnicodeString native, other;
    EXPECT_EQ(c.result, builder._GetFiles(native, other));
    std::vector<std::string> nativePaths, otherPaths;
    // Discovery joins folder and name with a backslash even when the folder uses slashes:
    // /fake/job and w.MORPart give /fake/job\w.MORPart.
    for (const std::string& name : c.native) nativePaths.push_back("/fake/job\\" + name);
    for (const std::string& name : c.other) otherPaths.push_back("/fake/job\\" + name);
    EXPECT_EQ(nativePaths, Texts(native));
    EXPECT_EQ(otherPaths, Texts(other));
    tarnxml::TakeMessages();
  }
}

// An analysis document fails discovery wherever it sorts, and the message
// names it; the other entries are still sorted into their lists.
TEST_F(DiscoveryTest, AnalysisDocumentFailsWhereverItStands) {
  // The analysis document stands last, first and in the middle, and each listing holds exactly one
  // native document.
  const std::vector<std::vector<std::string>> listings = {
      {"p.MORPart", "q.MORAnalysis"},
      {"a.MORAnalysis", "p.MORPart"},
      {"a.txt", "m.MORAnalysis", "z.MORProduct"},
  };
  for (const auto& entries : listings) {
    SCOPED_TRACE(entries.front());
    MemoryEnv caseEnv;
    caseEnv.AddFolder("/fake/job", entries);
    tarnxml::ScopedEnv scope(&caseEnv);
    TARNBuilderImpl builder("/fake/job", tarnGen_Param());
    MORListValMORUnicodeString native, other;
    EXPECT_EQ(E_FAIL, builder._GetFiles(native, other));
    // In the second listing p.MORPart comes after a.MORAnalysis, so a count of 1 shows that
    // sorting goes on past the failing entry.
    EXPECT_EQ(1, native.Size());
    std::string analysis;
    for (const std::string& name : entries)
      if (name.find(".MORAnalysis") != std::string::npos) analysis = name;
    // The message joins the path with a slash, unlike the backslash in the listed paths.
    EXPECT_TRUE(HasErrorNaming(tarnxml::TakeMessages(), "/fake/job/" + analysis));
  }
}

TEST_F(DiscoveryTest, TrailingBackslashGivesTwoInEveryPath) {
  env.AddFolder("/fake/job", {"a.MORPart", "b.txt"});
  tarnxml::ScopedEnv scope(&env);
  TARNBuilderImpl builder("/fake/job\\", tarnGen_Param());
  MORListValMORUnicodeString native, other;
  ASSERT_EQ(S_OK, builder._GetFiles(native, other));
  EXPECT_EQ(std::vector<std::string>{"/fake/job\\\\a.MORPart"}, Texts(native));
  EXPECT_EQ(std::vector<std::string>{"/fake/job\\\\b.txt"}, Texts(other));
}

TEST_F(DiscoveryTest, EmptyOrUnlistableFolderFailsWithAMessage) {
  // Three ways to have no entries: an empty folder, a listing that is refused, and an empty folder
  // name. The last has no path to name, so its message is searched for the word "folder" instead.
  env.AddFolder("/fake/empty", {});
  env.AddFolder("/fake/broken", {"a.MORPart"});
  env.FailListing("/fake/broken", E_MOR_ACCESSDENIED);
  tarnxml::ScopedEnv scope(&env);

  struct Case {
    const char* folder;
    const char* named;
  } cases[] = {{"/fake/empty", "/fake/empty"}, {"/fake/broken", "/fake/broken"}, {"", "folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TARNBuilderImpl builder(c.folder, tarnGen_Param());
    MORListValMORUnicodeString native, other;
    // Filled beforehand to show that a failing call neither clears the caller's list nor adds to
    // it.
    native.Append("kept");
    EXPECT_EQ(E_FAIL, builder._GetFiles(native, other));
    // The lists keep what they held.
    EXPECT_EQ(std::vector<std::string>{"kept"}, Texts(native));
    EXPECT_EQ(0, other.Size());
    EXPECT_TRUE(HasErrorNaming(tarnxml::TakeMessages(), c.named));
  }
}

TEST_F(DiscoveryTest, FolderWithNothingToConvertSaysSo) {
  // Unlike an empty folder, this one lists two entries, but both are held back. That must end in
  // an error naming the folder, not in a successful build of nothing.
  env.AddFolder("/fake/job", {"TARNXML.xml", "view.cgr"});
  tarnxml::ScopedEnv scope(&env);
  TARNBuilderImpl builder("/fake/job", tarnGen_Param());
  MORListValMORUnicodeString native, other;
  EXPECT_EQ(E_FAIL, builder._GetFiles(native, other));
  EXPECT_TRUE(HasErrorNaming(tarnxml::TakeMessages(), "/fake/job"));
}

}  // namespace
