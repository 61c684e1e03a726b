// The program's progress line: drawn in place, erased at the end, shown only
// after a delay the environment may set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/progress.h"
#include "support/environment.h"

namespace {

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

TEST(ProgressLineTest, DrawsInPlaceAndErasesItself) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  {
    ProgressLine line(out, std::chrono::seconds(0), std::chrono::hours(1));
    line.OnProgress(tarnxml::ProgressPhase::kListing, 0);
    line.OnProgress(tarnxml::ProgressPhase::kListing, 256);      // within the interval: not drawn
    line.OnProgress(tarnxml::ProgressPhase::kBuildingNodes, 0);  // a new phase is always drawn
  }
  EXPECT_EQ("\r\033[Ktarnxml: listing\r\033[Ktarnxml: building nodes\r\033[K", Contents(out));
  std::fclose(out);
}

TEST(ProgressLineTest, ShortRunShowsNothing) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  {
    ProgressLine line(out, std::chrono::hours(1));
    line.OnProgress(tarnxml::ProgressPhase::kListing, 0);
    line.OnProgress(tarnxml::ProgressPhase::kListing, 512);
    line.OnProgress(tarnxml::ProgressPhase::kWriting, 0);
    line.Erase();
  }
  EXPECT_EQ("", Contents(out));
  std::fclose(out);
}

// The delay setting: plain decimal seconds are taken, anything else falls
// back to one second with a warning that names the value.
TEST(ProgressLineTest, DelayComesFromTheEnvironment) {
  using std::chrono::milliseconds;
  struct Case {
    const char* value;  // nullptr: unset
    long long expectMs;
    bool warns;
  } cases[] = {
      {nullptr, 1000, false}, {"", 1000, false},     {"0", 0, false},     {"0.25", 250, false},
      {"2", 2000, false},     {"3.", 3000, false},   {".5", 500, false},  {"86400", 86400000, false},
      {"86401", 1000, true},  {"-1", 1000, true},    {"abc", 1000, true}, {"1s", 1000, true},
      {"1e3", 1000, true},    {"inf", 1000, true},   {"nan", 1000, true}, {"0x10", 1000, true},
      {".", 1000, true},      {"1.2.3", 1000, true}, {" 1", 1000, true},
  };
  for (const Case& c : cases) {
    SetEnvVar("TARNXML_PROGRESS_DELAY", c.value);
    std::string warning = "left over";
    ProgressLine::Clock::duration delay = ProgressDelay(&warning);
    const std::string shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(c.expectMs, std::chrono::duration_cast<milliseconds>(delay).count()) << shown;
    if (c.warns) {
      EXPECT_NE(std::string::npos, warning.find(std::string("TARNXML_PROGRESS_DELAY='") + c.value + "'")) << warning;
    } else {
      EXPECT_EQ("", warning) << shown;
    }
  }
  UnsetEnvVar("TARNXML_PROGRESS_DELAY");
}

}  // namespace
