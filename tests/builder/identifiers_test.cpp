// Identifiers: the global identifier of a seed and a tail under the
// "tarnGen_CustomUuid" and "tarnGen_NoSha256" variables, and the two
// numbering sequences with the instance look-ahead.
#include <gtest/gtest.h>

#include <string>

#include "builder/TARNBuilderImpl.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "testing/memory_env.h"

namespace {

using tarnxml::MemoryEnv;

// Uses the same engine as the expected identifier's hash, so the tests check which text is hashed,
// not the hash function itself.
std::string Fingerprint(const std::string& text) {
  MORUnicodeString out;
  MORConverterXWOLDEngine::Sha256(text, out);
  return out.str();
}

// Sets up a builder under a private environment with both variables unset, so each test starts
// from hashed identifiers and its own seed.
class IdentifierTest : public ::testing::Test {
 protected:
  IdentifierTest() : scope(&env) {
    env.UnsetVar("tarnGen_CustomUuid");
    env.UnsetVar("tarnGen_NoSha256");
  }

  std::string UniqueId(const std::string& seed, const std::string& tail) {
    return builder._GetUniqueId(seed, tail).str();
  }

  // The order of these three matters: members are initialised as declared, so the environment
  // exists before the scope takes its address, and the scope is in place before the builder is
  // made.
  MemoryEnv env;
  tarnxml::ScopedEnv scope;
  TARNBuilderImpl builder{"/fake/job", tarnGen_Param()};
};

TEST_F(IdentifierTest, FingerprintsTheSeedFollowedByTheTail) {
  const std::string seed = "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10";
  std::string id = UniqueId(seed, "Bike.MORProductref");
  // A SHA-256 value has 256 bits; at four bits per hexadecimal digit, that is 64 characters.
  EXPECT_EQ(64u, id.size());
  EXPECT_EQ(Fingerprint(seed + "Bike.MORProductref"), id);
  EXPECT_NE(id, UniqueId(seed, "Bike.MORProductrep"));

  // Unhashed, the joined text shows the order and that nothing is put between.
  env.SetVar("tarnGen_NoSha256", "");
  // The variable was set to an empty value and still turns hashing off, so its presence is what
  // counts. An empty tarnGen_CustomUuid, by contrast, acts as if unset.
  EXPECT_EQ(seed + "Bike.MORProductref", UniqueId(seed, "Bike.MORProductref"));
}

// The same inputs again and again (a shared sub-assembly placed many times)
// among many others that push them out of the builder's recent fingerprints,
// long inputs included: every identifier is the fingerprint of its input.
TEST_F(IdentifierTest, RepeatedInputsGetTheirOwnFingerprintEveryTime) {
  const std::string seed = "5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10";
  const std::string longName(150, 'n');
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20000; i += round + 1) {
      const std::string tail = "Part" + std::to_string(i % 7000) + (i % 3 ? "inst" : "ref");
      ASSERT_EQ(Fingerprint(seed + tail), UniqueId(seed, tail)) << round << " " << i;
    }
    EXPECT_EQ(Fingerprint(seed + longName + "rep"), UniqueId(seed, longName + "rep"));
    EXPECT_EQ(Fingerprint("x"), UniqueId("x", ""));
  }
}

TEST_F(IdentifierTest, CustomSeedReplacesEverySeedAndIsReadAtEveryCall) {
  env.SetVar("tarnGen_NoSha256", "1");
  struct Step {
    const char* what;
    bool set;
    const char* value;
    const char* expected;
  } steps[] = {
      {"unset", false, "", "seed-AF.MORPartref"}, {"set", true, "X", "XF.MORPartref"},
      {"changed", true, "Y", "YF.MORPartref"},    {"empty acts as unset", true, "", "seed-AF.MORPartref"},
      {"set again", true, "X", "XF.MORPartref"},
  };
  // The steps share one builder, so a seed remembered from an earlier call would show up as a
  // wrong prefix: after "Y" and then an empty value, "seed-A" must be back.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.set)
      env.SetVar("tarnGen_CustomUuid", step.value);
    else
      env.UnsetVar("tarnGen_CustomUuid");
    EXPECT_EQ(step.expected, UniqueId("seed-A", "F.MORPartref"));
  }
}

TEST_F(IdentifierTest, CustomSeedMakesEqualNamesGiveEqualIdentifiers) {
  env.SetVar("tarnGen_CustomUuid", "fixed");
  EXPECT_EQ(UniqueId("uuid-1", "Wheel.MORPartref"), UniqueId("uuid-2", "Wheel.MORPartref"));
  EXPECT_NE(UniqueId("uuid-1", "Wheel.MORPartref"), UniqueId("uuid-1", "Wheel.MORPartrep"));
  env.UnsetVar("tarnGen_CustomUuid");
  EXPECT_NE(UniqueId("uuid-1", "Wheel.MORPartref"), UniqueId("uuid-2", "Wheel.MORPartref"));
}

TEST_F(IdentifierTest, NodeAndFileNumbersRunApartWithTheLookAhead) {
  EXPECT_EQ("ID_1", builder._PeekNextNodeId().str());
  // Drawing a file number between the look-ahead and the draw must not disturb the node number
  // that was announced.
  EXPECT_EQ("File_1", builder._DrawFileRef().str());
  EXPECT_EQ("ID_1", builder._DrawNodeId().str());
  EXPECT_EQ("ID_2", builder._DrawNodeId().str());
  EXPECT_EQ("ID_3", builder._DrawNodeId().str());
  // Looking ahead draws nothing: the next draw gives what it announced.
  EXPECT_EQ("ID_4", builder._PeekNextNodeId().str());
  EXPECT_EQ("ID_4", builder._PeekNextNodeId().str());
  EXPECT_EQ("ID_4", builder._DrawNodeId().str());
  EXPECT_EQ("File_2", builder._DrawFileRef().str());
  // The counters hold the last number drawn, so the look-ahead is the counter plus one; the three
  // calls that only peeked have added nothing.
  EXPECT_EQ(4, builder._nodeCounter);
  EXPECT_EQ(2, builder._fileCounter);
  // No leading zeros, whatever the width.
  builder._nodeCounter = 99;
  EXPECT_EQ("ID_100", builder._DrawNodeId().str());
}

}  // namespace
