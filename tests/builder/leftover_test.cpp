// What unfinished builds leave: the temporary name says which machine and
// process write it, a build removes the file of a writer that is provably
// gone and names every other, a check names them all and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/xml/temporary_name.h"
#include "support/ScratchFolder.h"
#include "support/design_fixtures.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "testing/memory_env.h"

namespace {

using tarnxml::ProcessState;
using tarnxml::TemporaryWriter;
using tarnxml_test::MessageText;
using tarnxml_test::WriteBikeFolder;

const char kDocument[] = "TARNXML.xml";

// Names made for machines of every kind of name read back as that machine
// and process; the encoded name holds nothing but safe bytes.
TEST(TemporaryNameTest, TheNameCarriesTheMachineAndTheProcess) {
  const std::vector<std::string> hosts = {"build-7",    "a.b.example",        "x",
                                          "two words",  "caf\xc3\xa9",        "per%cent",
                                          "dash-1-2-3", std::string(64, 'h'), "slash/in"};
  for (const std::string& host : hosts) {
    tarnxml::MemoryEnv env;
    env.hostName = host;
    env.processId = 4321;
    tarnxml::ScopedEnv scope(&env);
    const std::string name = tarnxml::TemporaryName(kDocument);
    EXPECT_EQ(0u, name.rfind(".TARNXML.xml.tmp-", 0)) << name;
    EXPECT_EQ(std::string::npos,
              name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_%"))
        << name;
    EXPECT_NE(name, tarnxml::TemporaryName(kDocument)) << "each name is new";
    TemporaryWriter writer;
    ASSERT_TRUE(tarnxml::ParseTemporaryName(kDocument, name, writer)) << name;
    EXPECT_TRUE(writer.hostKnown) << name;
    EXPECT_EQ(host, writer.host);
    EXPECT_EQ(4321, writer.pid);
  }
  // A machine without a name, or with one too long to carry, is written as
  // unknown: its files are never taken for this machine's.
  for (const std::string& host : {std::string(), std::string(100, '\xff')}) {
    tarnxml::MemoryEnv env;
    env.hostName = host;
    env.processId = 9;
    tarnxml::ScopedEnv scope(&env);
    TemporaryWriter writer;
    ASSERT_TRUE(tarnxml::ParseTemporaryName(kDocument, tarnxml::TemporaryName(kDocument), writer));
    EXPECT_FALSE(writer.hostKnown);
    EXPECT_EQ(9, writer.pid);
  }
}

TEST(TemporaryNameTest, NamesOfOtherFormsAreNotRead) {
  const std::vector<std::string> names = {
      ".TARNXML.xml.tmp-30396-1-5f3a",                      // without a machine: the older form
      ".TARNXML.xml.tmp-host-0-1-5f3a",                     // no process has id 0
      ".TARNXML.xml.tmp-host-12x-1-5f3a",                   // the id is no number
      ".TARNXML.xml.tmp-host-12-1-5F3A",                    // ticks in upper case: not written so
      ".TARNXML.xml.tmp-ho%2dst-12-1-5f3a",                 // a byte that is never encoded
      ".TARNXML.xml.tmp-ho%zzst-12-1-5f3a",                 // not an encoding at all
      ".TARNXML.xml.tmp-host%-12-1-5f3a",                   // cut short
      ".TARNXML.xml.tmp--12-1-5f3a",                        // an empty machine
      ".TARNXML.xml.tmp-host-99999999999999999999-1-5f3a",  // too long for an id
  };
  for (const std::string& name : names) {
    TemporaryWriter writer;
    EXPECT_TRUE(tarnxml::IsTemporaryOf(kDocument, name)) << name;
    EXPECT_FALSE(tarnxml::ParseTemporaryName(kDocument, name, writer)) << name;
  }
  EXPECT_FALSE(tarnxml::IsTemporaryOf(kDocument, "TARNXML.xml"));
  EXPECT_FALSE(tarnxml::IsTemporaryOf(kDocument, ".TARNXML.xml.tmp-"));
  EXPECT_FALSE(tarnxml::IsTemporaryOf(kDocument, ".Other.xml.tmp-h-1-1-1"));
}

// A folder to build on the real disk, seen through an env that decides which
// process ids are gone.
class LeftoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    WriteBikeFolder(folder.path());
    env.hostName = "here";
    env.processes[111] = ProcessState::kGone;
    env.processes[222] = ProcessState::kRunning;
    env.processes[333] = ProcessState::kUnknown;
  }

  // Builds (or checks) the folder; the messages.
  std::vector<tarnxml::Message> Run(bool check, bool strict = false) {
    tarnxml::ScopedEnv scope(&env);
    tarnGen_Param param;
    MORConverterTARNBuilder builder(MORUnicodeString(folder.path()), param);
    builder.SetCheckOnly(check);
    builder.SetStrict(strict);
    EXPECT_EQ(S_OK, builder.Build()) << MessageText(builder.Messages());
    return builder.Messages();
  }

  std::set<std::string> Hidden() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.') names.insert(name);
    }
    return names;
  }

  // The one warning about `name`; its text, or "" when there is not exactly one.
  static std::string WarningAbout(const std::vector<tarnxml::Message>& messages, const std::string& path) {
    std::string text;
    int count = 0;
    for (const tarnxml::Message& message : messages) {
      if (message.file != path) continue;
      EXPECT_EQ(tarnxml::Severity::Warning, message.severity);
      text = message.text;
      ++count;
    }
    return count == 1 ? text : std::string();
  }

  ScratchFolder folder;
  tarnxml::MemoryEnv env;
};

struct LeftoverCase {
  const char* name;
  const char* why;
  bool removed;  // by a build
  const char* said;
};

const LeftoverCase kLeftovers[] = {
    {".TARNXML.xml.tmp-here-111-1-ab", "its process on this machine is gone", true,
     "removed a temporary file left by a build that did not finish (process 111 on this machine is gone)"},
    {".TARNXML.xml.tmp-there-111-1-ab", "another machine: the same id says nothing", false,
     "a temporary file of process 111 on the machine \"there\", which this machine cannot look at; left as it is"},
    {".TARNXML.xml.tmp-%-111-1-ab", "an unknown machine", false, "on an unknown machine"},
    {".TARNXML.xml.tmp-here-222-1-ab", "its process runs", false,
     "a temporary file of process 222 on this machine, which is running"},
    {".TARNXML.xml.tmp-here-333-1-ab", "the system cannot tell", false, "cannot say is gone; left as it is"},
    {".TARNXML.xml.tmp-111-1-ab", "a name of another form", false,
     "a temporary file whose name does not say which build wrote it; left as it is"},
};

TEST_F(LeftoverTest, ABuildRemovesOnlyWhatAGoneBuildOfThisMachineLeft) {
  std::set<std::string> kept;
  for (const LeftoverCase& c : kLeftovers) {
    ASSERT_FALSE(folder.Write(c.name, "<half a document").empty());
    if (!c.removed) kept.insert(c.name);
  }
  const std::vector<tarnxml::Message> messages = Run(false, true);
  EXPECT_EQ(kept, Hidden()) << "strict, and the warnings about leftovers fail nothing";
  for (const LeftoverCase& c : kLeftovers)
    EXPECT_NE(std::string::npos, WarningAbout(messages, folder / c.name).find(c.said))
        << c.why << ": " << MessageText(messages);
  EXPECT_FALSE(ReadWholeFile(folder / kDocument).empty());

  // What is left is named again by the next build, and nothing more.
  const std::vector<tarnxml::Message> again = Run(false);
  EXPECT_EQ(kept, Hidden());
  EXPECT_EQ("", WarningAbout(again, folder / kLeftovers[0].name));
}

TEST_F(LeftoverTest, ACheckNamesEveryLeftoverAndRemovesNone) {
  std::set<std::string> all;
  for (const LeftoverCase& c : kLeftovers) {
    ASSERT_FALSE(folder.Write(c.name, "<half a document").empty());
    all.insert(c.name);
  }
  const std::vector<tarnxml::Message> messages = Run(true);
  EXPECT_EQ(all, Hidden());
  for (const LeftoverCase& c : kLeftovers)
    EXPECT_NE("", WarningAbout(messages, folder / c.name)) << c.why << ": " << MessageText(messages);
  EXPECT_NE(std::string::npos,
            WarningAbout(messages, folder / kLeftovers[0].name).find("is gone); a build of the folder removes it"));
}

// A build's own temporary file, while it writes, is of a running process:
// two builds of one folder at once never remove each other's file.
TEST_F(LeftoverTest, TheFileOfThisProcessIsNeverRemoved) {
  env.processId = 111;  // the id the env calls gone, for any other process
  ASSERT_FALSE(folder.Write(".TARNXML.xml.tmp-here-111-7-ab", "<being written").empty());
  const std::vector<tarnxml::Message> messages = Run(false);
  EXPECT_EQ(std::set<std::string>{".TARNXML.xml.tmp-here-111-7-ab"}, Hidden());
  EXPECT_NE(std::string::npos,
            WarningAbout(messages, folder / ".TARNXML.xml.tmp-here-111-7-ab").find("which is running"));
}

}  // namespace
