// The file-name globs of a folder's exclusions: what each form matches, in
// either letter-case rule, and the globs that are refused.
#include "platform/text/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GlobCase {
  const char* glob;
  const char* name;
  bool exact;       // matches when letter case counts
  bool ignoreCase;  // matches when it does not
};

TEST(GlobTest, MatchesWholeNamesByEachForm) {
  const GlobCase cases[] = {
      {"Thumbs.db", "Thumbs.db", true, true},
      {"Thumbs.db", "thumbs.DB", false, true},
      {"Thumbs.db", "Thumbs.db.old", false, false},  // a whole name, not a prefix
      {"~$*", "~$Stückliste alt.xlsx", true, true},
      {"~$*", "a~$b", false, false},
      {"*.tmp", ".tmp", true, true},
      {"*.tmp", "x.tmp.keep", false, false},
      {"*.TMP", "x.tmp", false, true},
      {"*~", "Pump.MORProduct~", true, true},
      {"a*b*c", "abxbc", true, true},  // the last "*" takes more on a mismatch
      {"a*b*c", "abcb", false, false},
      {"*", "", true, true},
      {"?", "ü", true, true},  // one character, not one byte
      {"?", "ab", false, false},
      {"Ü?", "üx", false, true},
      {"[abc].txt", "b.txt", true, true},
      {"[abc].txt", "d.txt", false, false},
      {"[a-c]x", "Bx", false, true},
      {"[!~]*", "~lock", false, false},
      {"[^~]*", "plain", true, true},
      {"[]]", "]", true, true},  // "]" first stands for itself
      {"[!]]", "]", false, false},
      {"\\*", "*", true, true},
      {"\\*", "a", false, false},
      {"a[*]", "a*", true, true},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(c.exact, tarnxml::GlobMatches(c.glob, c.name, false)) << c.glob << " against " << c.name;
    EXPECT_EQ(c.ignoreCase, tarnxml::GlobMatches(c.glob, c.name, true)) << c.glob << " against " << c.name;
    EXPECT_EQ("", tarnxml::GlobFault(c.glob)) << c.glob;
  }
}

TEST(GlobTest, RefusesWhatCannotBeMatched) {
  const char* const faulty[] = {"", "[abc", "x[!", "sub/*.tmp", "ends\\"};
  for (const char* glob : faulty) {
    EXPECT_NE("", tarnxml::GlobFault(glob)) << glob;
    EXPECT_FALSE(tarnxml::GlobMatches(glob, "sub/x.tmp", false)) << glob;
  }
  EXPECT_NE(std::string::npos, tarnxml::GlobFault("[abc").find("character 1"));
}

}  // namespace
