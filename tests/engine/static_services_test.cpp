// The engine's static services: the SHA-256 fingerprint of a text and a
// file's modification time as a timestamp text, with the environment
// variables that make both reproducible.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/env/env.h"
#include "support/design_fixtures.h"
#include "support/environment.h"
#include "support/file_times.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "testing/fault_env.h"

namespace {

void SetModificationTime(const std::string& path, int64_t seconds) {
  ASSERT_TRUE(SetModificationSeconds(path, seconds)) << path;
}

// The C library reads the time zone again from TZ.
void ReadTimeZone() {
#if defined(_WIN32)
  _tzset();
#else
  tzset();
#endif
}

// 2021-03-04T06:07:05Z: every field but the year needs its leading zero.
constexpr int64_t kMarch4th2021 = 1614838025;

}  // namespace

TEST(FingerprintTest, GivesTheUpperCaseHexDigest) {
  ScopedEnvVar noSha("tarnGen_NoSha256", nullptr);
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      // Published test vectors.
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 448 bits; word 3 is 0C3E6039
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},  // 896 bits
      {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
      // Words with several leading zeros: the first word (0008CEC2) and the last (000955AE).
      {"x2687", "0008CEC2E2FE5997CD65645BD7EAE66AFD1EC36684FB51F39E673091A9058A9B"},
      {"x975", "F78F9360BA3DDE17889CF084FEE7CCFDC76734E5B2F66B4AF4811F82000955AE"},
      // Every byte counts, a zero byte too; non-ASCII text is hashed as UTF-8.
      {std::string("a\0b", 3), "59B271AE1BBCB1D31D41929817F4B16FB439EB4F31520B5AD1D5CE98920A7138"},
      {"\xC3\xA9t\xC3\xA9", "BD010C64132BF5CAE8AEA89F6762515727DCF68A5DD1DE813C87F50A16C4513C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size() > 60 ? c.input.substr(0, 60) + "..." : c.input);
    MORUnicodeString output("previous");
    EXPECT_EQ(S_OK, MORConverterXWOLDEngine::Sha256(MORUnicodeString(c.input), output));
    EXPECT_EQ(c.digest, output.str());
    EXPECT_EQ(64, output.GetLengthInByte());
  }
}

TEST(FingerprintTest, EmptyInputAndTheSwitchReadAtEveryCall) {
  struct Case {
    const char* noSha256;  // null: unset
    const char* input;
    HRESULT result;
    const char* output;  // what the output holds after the call; it held "previous"
  };
  const Case cases[] = {
      // Fingerprinting on: an empty input leaves the output alone.
      {nullptr, "", S_FALSE, "previous"},
      {nullptr, "abc", S_OK, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      // Set, whatever its value: the input is its own fingerprint, also when empty.
      {"1", "", S_OK, ""},
      {"1", "abc", S_OK, "abc"},
      {"0", "abc", S_OK, "abc"},
      {"", "", S_OK, ""},
      {"", "abc", S_OK, "abc"},
  };
  // One process, the variable changed between calls: nothing is cached.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("tarnGen_NoSha256=") + (c.noSha256 ? std::string("\"") + c.noSha256 + "\"" : "unset") +
                 " input=\"" + c.input + "\"");
    ScopedEnvVar noSha("tarnGen_NoSha256", c.noSha256);
    MORUnicodeString output("previous");
    EXPECT_EQ(c.result, MORConverterXWOLDEngine::Sha256(MORUnicodeString(c.input), output));
    EXPECT_EQ(c.output, output.str());
  }
}

TEST(FingerprintTest, OutputMayBeTheInputItself) {
  ScopedEnvVar noSha("tarnGen_NoSha256", nullptr);
  MORUnicodeString text("abc");
  EXPECT_EQ(S_OK, MORConverterXWOLDEngine::Sha256(text, text));
  EXPECT_EQ("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", text.str());
}

TEST(FingerprintTest, DigestFailureIsNotPassedOffAsAFingerprint) {
  ScopedEnvVar noSha("tarnGen_NoSha256", nullptr);
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  faults.FailCallAt(tarnxml::Call::kDigest, 1);
  tarnxml::ScopedEnv scope(&faults);
  MORUnicodeString output("previous");
  EXPECT_TRUE(FAILED(MORConverterXWOLDEngine::Sha256(MORUnicodeString("abc"), output)));
  EXPECT_TRUE(faults.fired());
  EXPECT_EQ("previous", output.str());
}

class TimeModifiedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _file = tarnxml_test::WriteDesignDocument(_dir.path(), "Bike.MORPart", "");
    SetModificationTime(_file, kMarch4th2021);
  }
  MORUnicodeString FilePath() const { return MORUnicodeString(_file); }
  MORUnicodeString MissingPath() const { return MORUnicodeString(_dir / "none.MORPart"); }

  ScratchFolder _dir;
  std::string _file;
};

TEST_F(TimeModifiedTest, FormatsTheFileTimeInUtcWhateverTheLocalZone) {
  ScopedEnvVar date("tarnGen_Date", nullptr);
  {
    // Local time far from UTC (no time-zone database needed for this form).
    ScopedEnvVar tz("TZ", "XST-9:30");
    ReadTimeZone();
    EXPECT_EQ("2021-03-04T06:07:05", MORConverterXWOLDEngine::GetTimeModified(FilePath()).str());
    // The path may use backslashes, as the builder joins them.
    const std::string backslashed = _dir.path() + "\\Bike.MORPart";
    EXPECT_EQ("2021-03-04T06:07:05", MORConverterXWOLDEngine::GetTimeModified(MORUnicodeString(backslashed)).str());
  }
  ReadTimeZone();
}

TEST_F(TimeModifiedTest, FixedDateReplacesEveryTimestamp) {
  struct Case {
    const char* date;  // null: unset
    bool missingFile;
    const char* expected;
  };
  const Case cases[] = {
      // Not validated, and the file is not looked at.
      {"not a date", false, "not a date"},
      {"1999-12-31T23:59:59", true, "1999-12-31T23:59:59"},
      // Empty counts as unset.
      {"", false, "2021-03-04T06:07:05"},
      {nullptr, false, "2021-03-04T06:07:05"},
      // No descriptor for a missing file: no time.
      {"", true, ""},
      {nullptr, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("tarnGen_Date=") + (c.date ? std::string("\"") + c.date + "\"" : "unset") +
                 (c.missingFile ? " missing file" : " existing file"));
    ScopedEnvVar date("tarnGen_Date", c.date);
    EXPECT_EQ(c.expected, MORConverterXWOLDEngine::GetTimeModified(c.missingFile ? MissingPath() : FilePath()).str());
  }
}

TEST_F(TimeModifiedTest, FailedTimeQueryGivesAnEmptyText) {
  ScopedEnvVar date("tarnGen_Date", nullptr);
  for (tarnxml::Call call : {tarnxml::Call::kCreateDescriptor, tarnxml::Call::kDescriptorModTime}) {
    SCOPED_TRACE(tarnxml::CallName(call));
    tarnxml::FaultEnv faults(tarnxml::Env::Default());
    faults.FailCallAt(call, 1);
    tarnxml::ScopedEnv scope(&faults);
    EXPECT_EQ("", MORConverterXWOLDEngine::GetTimeModified(FilePath()).str());
    EXPECT_TRUE(faults.fired());
  }
}
