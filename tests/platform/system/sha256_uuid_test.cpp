// The SHA-256 digest routine and UUID values of the system services.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "testing/fault_env.h"

namespace {

// Gives the digest as 64 upper-case hexadecimal digits, or "failed", which equals no expected
// digest, so that a failing call shows up as an ordinary mismatch.
std::string DigestHex(const void* data, size_t length) {
  uint32_t words[8] = {0};
  if (FAILED(tarnxml::Sha256Digest(data, length, words))) return "failed";
  char text[65];
  // Each word takes 8 digits and a terminating zero, hence the limit of 9, and the next word
  // overwrites that zero. The last starts at 56 and puts its zero in text[64], the final place of
  // the 65.
  for (int i = 0; i < 8; ++i) std::snprintf(text + 8 * i, 9, "%08X", words[i]);
  return text;
}

std::string DigestHex(const std::string& text) { return DigestHex(text.data(), text.size()); }

TEST(Sha256Test, MatchesPublishedVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The lengths matter for the padding, which needs at least 9 bytes in blocks of 64. The 56-byte
  // text has only 8 left and spills into a second block, and the million bytes fill 15625 blocks
  // exactly, so the padding gets a block to itself.
  const Case cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
      {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.digest, DigestHex(c.input)) << c.input.substr(0, 20);
  // The same context serves one call after another.
  EXPECT_EQ(cases[1].digest, DigestHex("abc"));
}

TEST(Sha256Test, DigestsExactlyTheBytesGiven) {
  // Two bytes of "abc": the length, not a terminating zero, ends the input.
  EXPECT_EQ("FB8E20FC2E4C3F248C60C39BD652F3C1347298BB977B8B4D5903B85055620603", DigestHex("abc", 2));
  // A zero byte inside the input is digested like any other.
  EXPECT_EQ("6E340B9CFFB37A989CA544E6BB780A2C78901D3FB33738768511A30617AFA01D", DigestHex(std::string(1, '\0')));
  EXPECT_NE(DigestHex("Bike"), DigestHex("bike"));
}

TEST(Sha256Test, ThreadsDigestIndependently) {
  const std::string expected = DigestHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each writes only its own element, so
  // no lock is needed. The index is captured by value because the loop goes on changing it.
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&results, t] {
      std::string last;
      for (int i = 0; i < 2000; ++i) last = DigestHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
      results[t] = last;
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(expected, r);
}

TEST(Sha256Test, InjectedFaultFailsTheDigestAndLeavesTheWords) {
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  faults.FailCallAt(tarnxml::Call::kDigest, 1, E_OUTOFMEMORY);
  tarnxml::ScopedEnv scope(&faults);
  // The words start with known values, so a failing digest that cleared or overwrote the last one
  // would be noticed.
  uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(E_OUTOFMEMORY, tarnxml::Sha256Digest("abc", 3, words));
  EXPECT_TRUE(faults.fired());
  EXPECT_EQ(8u, words[7]);
  tarnxml::TakeMessages();
}

std::string Text(const MORUuid& id) {
  char buffer[MOR_UUID_TEXT_SIZE];
  // The buffer is filled with a letter so that a missing terminating zero is not hidden by a
  // chance one. The text would then run on into the filling, and strnlen keeps the reading within
  // the buffer.
  std::memset(buffer, 'x', sizeof buffer);
  id.UUID_to_chaine(buffer, 0);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

TEST(UuidTest, ParsesTheCanonicalFormInAnyCaseAndPrintsLowerCase) {
  const char* forms[] = {"5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10", "5B0F2D3E-8C41-4B0E-9A57-3F9D2C1E7A10",
                         "5b0F2d3E-8c41-4B0e-9a57-3F9d2C1e7A10"};
  for (const char* form : forms) {
    MORUuid id = MORUuid::Nil();
    ASSERT_TRUE(MORUuid::Parse(form, id)) << form;
    EXPECT_EQ("5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10", Text(id)) << form;
    // The bytes lie in the order of the text: the first two digits, 5b, are byte 0 and the last
    // two, 10, are byte 15.
    EXPECT_EQ(0x5B, id.Bytes()[0]);
    EXPECT_EQ(0x10, id.Bytes()[15]);
  }
  MORUuid nil = MORUuid::Nil();
  // The nil UUID is a valid text, so a caller must tell a refusal by the return value and not by a
  // nil result.
  ASSERT_TRUE(MORUuid::Parse("00000000-0000-0000-0000-000000000000", nil));
  EXPECT_TRUE(nil.IsNil());
  EXPECT_TRUE(nil == MORUuid::Nil());
}

TEST(UuidTest, RefusesEveryOtherForm) {
  // Several of these are exactly 36 bytes long, such as those with a moved dash, the g, the plus
  // sign or the two-byte letter, so checking the length alone would let them through.
  const char* refused[] = {
      "",
      "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a1",    // 35 characters
      "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a100",  // 37 characters
      "{5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10}",
      "urn:uuid:5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10",
      " 5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10",
      "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10 ",
      "5b0f2d3e8c41-4b0e-9a57-3f9d2c1e7a10-",  // dash moved
      "5b0f2d3e-8c414-b0e-9a57-3f9d2c1e7a10",
      "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a1g",  // not hexadecimal
      "5b0f2d3e-8c41-4b0e-9a57+3f9d2c1e7a10",
      "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a\xC3\xA9",
      "5b0f2d3e08c4104b0e09a5703f9d2c1e7a10",  // no dashes
  };
  // The sentinel is a valid UUID other than nil, so an output that was reset or half written would
  // differ from it.
  MORUuid sentinel = MORUuid::Nil();
  ASSERT_TRUE(MORUuid::Parse("0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f", sentinel));
  for (const char* text : refused) {
    MORUuid out = sentinel;
    EXPECT_FALSE(MORUuid::Parse(text, out)) << text;
    EXPECT_TRUE(out == sentinel) << "a refused text leaves the output alone: " << text;
  }
  MORUuid out;
  EXPECT_FALSE(MORUuid::Parse(nullptr, out));
}

TEST(UuidTest, NewUuidsAreRandomAndRoundTripThroughText) {
  MORUuid a, b;
  EXPECT_FALSE(a.IsNil());
  EXPECT_FALSE(a == b);
  const std::string text = Text(a);
  ASSERT_EQ(36u, text.size());
  // The cast is needed because std::isdigit is undefined for negative values, which a plain char
  // may have.
  for (char c : text) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
  MORUuid back = MORUuid::Nil();
  ASSERT_TRUE(MORUuid::Parse(text.c_str(), back));
  EXPECT_TRUE(back == a);
}

TEST(UuidTest, NewUuidComesFromTheCurrentEnvAndIsNilWhenItFails) {
  class FixedUuidEnv : public tarnxml::EnvWrapper {
   public:
    FixedUuidEnv() : tarnxml::EnvWrapper(tarnxml::Env::Default()) {}
    bool fail = false;
    tarnxml::Status NewUuid(unsigned char bytes[16]) override {
      if (fail) return tarnxml::Status::Error(E_FAIL, "no randomness today");
      for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0x10 + i);
      return tarnxml::Status::OK();
    }
  } env;
  // The faults wrap the fixed env, so a failure of the env itself and an injected one can be tried
  // in turn on the same path.
  tarnxml::FaultEnv faults(&env);
  tarnxml::ScopedEnv scope(&faults);
  tarnxml::TakeMessages();

  // The env fills the bytes with 0x10 to 0x1F, so every digit pair in the text shows which byte it
  // came from.
  EXPECT_EQ("10111213-1415-1617-1819-1a1b1c1d1e1f", Text(MORUuid()));

  env.fail = true;
  EXPECT_TRUE(MORUuid().IsNil());
  env.fail = false;
  // Setting the plan does not restart the count: the two UUIDs made above were calls 1 and 2, so
  // the next one is the third and fails.
  faults.FailCallAt(tarnxml::Call::kNewUuid, 3);
  EXPECT_TRUE(MORUuid().IsNil());
  EXPECT_TRUE(faults.fired());

  std::vector<tarnxml::Message> messages = tarnxml::TakeMessages();
  // The constructor returns no code, so the log is where the reason for a nil UUID is found: one
  // message for each of the two failures, in order.
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("no randomness today", messages[0].text);
  EXPECT_EQ("injected fault at call 3 (NewUuid)", messages[1].text);
}

}  // namespace
