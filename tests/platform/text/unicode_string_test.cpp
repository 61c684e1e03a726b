// The text string of the public calls.
#include <gtest/gtest.h>

#include "tarnxml/MORTypes.h"

// Cuts a name before its last dot, using the search result as the length.
TEST(StringTest, SearchAndSubStringCutBeforeLastDot) {
  MORUnicodeString name("a.b.txt");
  // Dots sit at 1 and 3; the last must win.
  int dot = name.SearchSubString(".", 0, 1);
  EXPECT_EQ(3, dot);
  EXPECT_EQ(MORUnicodeString("a.b"), name.SubString(0, dot));
  MORUnicodeString bare("README");
  // With no dot, the search result must still keep the whole name.
  EXPECT_EQ(MORUnicodeString("README"), bare.SubString(0, bare.SearchSubString(".", 0, 1)));
}
