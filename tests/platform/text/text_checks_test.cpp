// Text checks: UTF-8, XML characters and names, line ends, ASCII letter case
// and the printable form of a name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/ascii.h"
#include "platform/text/line_table.h"
#include "platform/text/utf8.h"

namespace {

constexpr size_t npos = std::string::npos;

struct OffsetCase {
  std::string text;
  size_t offset;  // of the first bad byte, or npos
};

TEST(Utf8Test, FindsTheFirstInvalidSequence) {
  const std::vector<OffsetCase> cases = {
      {"", npos},
      {"plain ASCII text longer than one word of eight bytes", npos},
      {"caf\xC3\xA9", npos},
      {"\xE2\x82\xAC 20", npos},   // U+20AC
      {"\xED\x9F\xBF", npos},      // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", npos},      // U+E000, just above them
      {"\xF0\x9F\x98\x80", npos},  // U+1F600
      {"\xF4\x8F\xBF\xBF", npos},  // U+10FFFF, the last character
      {"\xC0\xAF", 0},             // overlong "/"
      {"\xC1\xBF", 0},             // overlong
      {"\xE0\x80\xAF", 0},         // overlong
      {"\xE0\x9F\xBF", 0},         // overlong U+07FF
      {"\xF0\x80\x80\xAF", 0},     // overlong
      {"\xF0\x8F\xBF\xBF", 0},     // overlong U+FFFF
      {"ab\xED\xA0\x80", 2},       // U+D800, a surrogate
      {"ab\xED\xBF\xBF", 2},       // U+DFFF
      {"\xF4\x90\x80\x80", 0},     // U+110000
      {"\xF5\x80\x80\x80", 0},     // lead byte beyond the range
      {"\xFF", 0},
      {"\x80", 0},                        // stray continuation byte
      {"\xC3(", 0},                       // lead byte without continuation
      {"abc\xE2\x82", 3},                 // truncated at the end
      {"\xF0\x9F\x98", 0},                // truncated four-byte form
      {"12345678\xFF", 8},                // right after a fast-skipped word
      {"abcdefg\xFFhijklmnopqrstuv", 7},  // inside the first word
      {"abcdefghijklmnop\xC3\xA9qrstuvw\x80xyz", 25},
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(c.offset, tarnxml::FindInvalidUtf8(c.text.data(), c.text.size())) << testing::PrintToString(c.text);
    EXPECT_EQ(c.offset == npos, tarnxml::IsValidUtf8(c.text)) << testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, FindsTheFirstCharacterXmlCannotHold) {
  const std::vector<OffsetCase> cases = {
      {"", npos},
      {"tab\tnewline\ncarriage return\r", npos},
      {"\x7F delete is allowed", npos},
      {"\xC2\x80", npos},          // U+0080
      {"\xEF\xBF\xBD", npos},      // U+FFFD
      {"\xF0\x90\x80\x80", npos},  // U+10000
      {"\x01", 0},
      {"\x1F", 0},
      {"abcdefghij\x0B", 10},             // vertical tab, after a fast-skipped word
      {std::string("0123456\0x", 9), 7},  // a zero byte inside the text
      {"\xEF\xBF\xBE", 0},                // U+FFFE
      {"a\xEF\xBF\xBF", 1},               // U+FFFF
      {"ok \xC0\x80", 3},                 // invalid UTF-8 counts too
      {"ok \xED\xA0\x80", 3},             // surrogate
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(c.offset, tarnxml::FindInvalidXmlChar(c.text.data(), c.text.size())) << testing::PrintToString(c.text);
    EXPECT_EQ(c.offset == npos, tarnxml::IsXmlText(c.text)) << testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, RecognisesXmlNames) {
  const char* names[] = {"a",      "TARNXML", "xsi:schemaLocation", "xmlns",     "_x",
                         "a-b.c1", ":",       "\xC3\xA9t\xC3\xA9",  "a\xC2\xB7", "\xF0\x90\x80\x80"};
  for (const char* name : names) EXPECT_TRUE(tarnxml::IsXmlName(name)) << name;
  const char* notNames[] = {"",      "1a", "-a",  ".a",           "a b",     "a\tb", "\xC2\xB7\x61",
                            "a\xFF", "a<", "a=b", "\xEF\xBF\xBE", "\xC3\x97"};  // U+00B7 first, U+FFFE, U+00D7
  for (const char* name : notNames) EXPECT_FALSE(tarnxml::IsXmlName(name)) << testing::PrintToString(std::string(name));
}

// Lines end as XML ends them: LF, CR LF (one end) and a lone CR.
TEST(LineTableTest, CountsEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    size_t offset;
    int line;
  };
  const std::vector<Case> cases = {
      {"", 0, 1},       {"a\nb", 2, 2},     {"a\r\nb", 2, 1},  {"a\r\nb", 3, 2},   {"a\rb", 2, 2}, {"a\r\rb", 3, 3},
      {"a\n\rb", 3, 3}, {"a\r\n\nb", 4, 3}, {"a\nb\r", 99, 3}, {"\r\n\r\n", 4, 3}, {"x\r", 1, 1},  {"x\r", 2, 2},
  };
  for (const Case& c : cases) {
    tarnxml::LineTable lines(c.text);
    EXPECT_EQ(c.line, lines.LineOf(c.offset)) << "offset " << c.offset << " of " << ::testing::PrintToString(c.text);
  }
}

TEST(AsciiTest, ComparesIgnoringTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(tarnxml::EqualsIgnoringAsciiCase("utf-8", "UTF-8"));
  EXPECT_TRUE(tarnxml::EqualsIgnoringAsciiCase("Utf-8", "uTF-8"));
  EXPECT_FALSE(tarnxml::EqualsIgnoringAsciiCase("utf-8 ", "UTF-8"));
  EXPECT_FALSE(tarnxml::EqualsIgnoringAsciiCase("utf_8", "UTF-8"));
  // '@' and '`' sit next to the letters; only letters fold.
  EXPECT_FALSE(tarnxml::EqualsIgnoringAsciiCase("@", "`"));
  EXPECT_FALSE(tarnxml::EqualsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));
}

TEST(AsciiTest, ShowsEveryByteThatIsNotPrintableAsAnEscape) {
  using tarnxml::Backslash;
  struct Case {
    std::string text;
    Backslash backslash;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", Backslash::kDoubled, ""},
      {"plain ~ text", Backslash::kDoubled, "plain ~ text"},
      {std::string("a\0b", 3), Backslash::kAsItStands, "a\\x00b"},
      {"\t\x1F\x7F\x80\xFF", Backslash::kAsItStands, "\\x09\\x1F\\x7F\\x80\\xFF"},
      {"caf\xC3\xA9", Backslash::kDoubled, "caf\\xC3\\xA9"},
      // A path's backslash is doubled, so that "\\x41" in a name is not
      // taken for the escape of "A"; an encoding's name shows it as it is.
      {"dir\\x41", Backslash::kDoubled, "dir\\\\x41"},
      {"dir\\x41", Backslash::kAsItStands, "dir\\x41"},
  };
  for (const Case& c : cases) EXPECT_EQ(tarnxml::PrintableAscii(c.text, c.backslash), c.shown) << c.shown;
}

}  // namespace
