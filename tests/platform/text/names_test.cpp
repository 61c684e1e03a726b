// The names every face spells alike: a folder's paths, the modes' values,
// the counts' keys, and the two rules of a suggestion, the program's (exact
// letters, the one name begun) and where-used's (any case, names begun or
// beginning one edit away).
#include "tarnxml/Names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(NamesTest, PathsInAFolderHaveOneSeparator) {
  struct Case {
    const char* folder;
    const char* path;
  };
  const std::vector<Case> cases = {
    {"job", "job/TARNXML.xml"},
    {"job/", "job/TARNXML.xml"},
    {"/", "/TARNXML.xml"},
    {"", "TARNXML.xml"},
#if defined(_WIN32)
    {"C:\\jobs\\bike", "C:\\jobs\\bike\\TARNXML.xml"},
    {"C:\\jobs\\", "C:\\jobs\\TARNXML.xml"},
    {"C:\\jobs/bike", "C:\\jobs/bike/TARNXML.xml"},  // written both ways: "/"
#else
    {"job\\", "job\\/TARNXML.xml"},  // a backslash is a letter of a name here
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(c.path, tarnxml::DocumentPathOf(c.folder));
    EXPECT_EQ(c.path, tarnxml::PathInFolder(c.folder, "TARNXML.xml"));
  }
  EXPECT_EQ("job/.tarnxml.toml", tarnxml::PathInFolder("job", ".tarnxml.toml"));
}

TEST(NamesTest, ModeNamesInTheOrderOfTheirValues) {
  EXPECT_THAT(tarnxml::RelationModeNames(), ElementsAre("remove", "ignore"));
  EXPECT_THAT(tarnxml::ObjectModeNames(), ElementsAre("add-update", "add-reference", "reference", "update-reference"));
}

TEST(NamesTest, CountsComeUnderTheirKeysInOrder) {
  tarnxml::DocumentCounts counts;
  counts.products = 1;
  counts.parts = 2;
  counts.instances = 3;
  counts.drawings = 4;
  counts.processes = 5;
  counts.documents = 6;
  counts.files = 7;
  std::vector<std::string> keys;
  std::vector<int64_t> values;
  for (const tarnxml::KeyedCount& count : tarnxml::CountsByKey(counts)) {
    keys.push_back(count.key);
    values.push_back(count.value);
  }
  EXPECT_THAT(keys, ElementsAre("products", "parts", "instances", "drawings", "processes", "documents", "files"));
  EXPECT_THAT(values, ElementsAre(1, 2, 3, 4, 5, 6, 7));

  tarnxml::DistinctCounts distinct;
  distinct.products = 10;
  distinct.parts = 20;
  distinct.drawings = 30;
  distinct.processes = 40;
  keys.clear();
  values.clear();
  for (const tarnxml::KeyedCount& count : tarnxml::CountsByKey(distinct)) {
    keys.push_back(count.key);
    values.push_back(count.value);
  }
  EXPECT_THAT(keys, ElementsAre("products", "parts", "drawings", "processes"));
  EXPECT_THAT(values, ElementsAre(10, 20, 30, 40));
}

struct NearCase {
  std::string name;
  std::vector<std::string> nearest;
};

std::vector<std::string> Nearest(const std::string& name, const std::vector<std::string>& candidates,
                                 const tarnxml::NearRule& rule) {
  return tarnxml::NearestNames(name, std::vector<std::string_view>(candidates.begin(), candidates.end()), rule);
}

// The program's rule: letters as they are, the one candidate a name begins,
// else the nearest by edits, the first of those as near.
TEST(NamesTest, TheProgramsRuleWantsTheOneNameBegun) {
  const std::vector<std::string> commands = {"build", "check", "tree", "bom", "diff", "where-used", "stamp", "status"};
  const std::vector<NearCase> cases = {
      {"wher", {"where-used"}},  // the one it begins, however far
      {"sta", {"stamp"}},        // begins two: by edits, "stamp" two away, "status" three
      {"stam", {"stamp"}},       // begins one again
      {"biuld", {"build"}},      // two edits
      {"Build", {"build"}},      // one edit: letter case counts
      {"BUILD", {}},             // five
      {"bo", {"bom"}},           // too short to begin, one edit
      {"dif", {"diff"}},         // begins it
      {"tre", {"tree"}},
      {"xyz", {}},
      {"chek", {"check"}},
      {"bim", {"bom"}},  // "bom" one edit; "diff" and "tree" more
  };
  for (const NearCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(Nearest(c.name, commands, {}), ElementsAreArray(c.nearest));
  }
  // As near as each other: the first candidate wins.
  EXPECT_THAT(Nearest("--jsan", {"--json", "--jsen"}, {}), ElementsAre("--json"));
  EXPECT_THAT(Nearest("--jsan", {"--jsen", "--json"}, {}), ElementsAre("--jsen"));
}

// Where-used's rule: any letter case, a name begun or beginning one edit
// away, at most `mostEdits`, three suggestions.
TEST(NamesTest, WhereUsedsRuleIgnoresCaseAndCapsTheEdits) {
  tarnxml::NearRule rule;
  rule.ignoreCase = true;
  rule.prefix = tarnxml::NearRule::Prefix::kOneEdit;
  rule.mostEdits = 4;
  rule.most = 3;
  const std::vector<std::string> names = {"Bolt",       "Bolts",     "Frame",
                                          "FrontWheel", "RearWheel", "LongCrankshaftAssembly"};
  const std::vector<NearCase> cases = {
      {"BOLT", {"Bolt", "Bolts"}},                             // none, then one edit
      {"bol", {"Bolt", "Bolts"}},                              // begins both
      {"frontwheel2", {"FrontWheel"}},                         // FrontWheel begins it
      {"ReerWhel", {"RearWheel"}},                             // two edits
      {"rearwheelxxxxx", {"RearWheel"}},                       // begun: one edit however long the rest
      {"xongxrankxhaftxssembly", {"LongCrankshaftAssembly"}},  // four edits: the cap
      {"xongxrankxhaftxssemxly", {}},                          // five: within a third of the length, past the cap
  };
  for (const NearCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(Nearest(c.name, names, rule), ElementsAreArray(c.nearest));
  }
  rule.most = 1;
  EXPECT_THAT(Nearest("bol", names, rule), ElementsAre("Bolt"));
}

}  // namespace
