// File names as the file system tells them: references in other letter case
// through the finder on a file system that compares names without regard to
// letter case (the in-memory env standing for Windows) and on one that
// compares them exactly (the in-memory env and the real POSIX env); names
// Windows gives no file, in references and in listings; one file, one
// document and one identity whatever case a reference uses.
#include "platform/system/file_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/design/MORFileDescriptor.h"
#include "platform/design/MORProductStructure.h"
#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "support/design_fixtures.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "testing/memory_env.h"

using namespace tarnxml_test;
using tarnxml::FileNaming;
using tarnxml::MessageKind;
using ::testing::HasSubstr;

namespace {

TEST(FileNamesTest, FoldingKeepsTheLengthAndFoldsTheCommonAlphabets) {
  struct Case {
    const char* name;
    const char* folded;
  };
  const Case cases[] = {
      {"casing.MORPart", "CASING.MORPART"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},                // été
      {"\xC3\xBF", "\xC5\xB8"},                                  // ÿ, Ÿ
      {"\xC3\x9F\xC3\xB7", "\xC3\x9F\xC3\xB7"},                  // ß and ÷ have no capital here
      {"\xC4\x8D\xC5\xBE\xC5\x82", "\xC4\x8C\xC5\xBD\xC5\x81"},  // čžł
      {"\xCF\x83\xCF\x82\xCE\xAC", "\xCE\xA3\xCE\xA3\xCE\x86"},  // σςά
      {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81"},                  // жё
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},                          // 中 stands
      {"a\xC3", "A\xC3"},                                        // a broken sequence stays
      {"\xC3z", "\xC3Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.folded, tarnxml::FoldNameCase(c.name));
  }
}

TEST(FileNamesTest, NamesWindowsGivesNoFile) {
  struct Case {
    const char* name;
    const char* refusal;  // null: a file can have it
  };
  const Case cases[] = {
      {"CON", "is the device name CON"},
      {"con.MORPart", "is the device name CON"},
      {"Nul.tar.gz", "is the device name NUL"},
      {"AUX .txt", "is the device name AUX"},
      {"prn", "is the device name PRN"},
      {"COM1.MORProduct", "is the device name COM1"},
      {"lpt9", "is the device name LPT9"},
      {"COM\xC2\xB9", "is the device name COM\xC2\xB9"},
      {"a:b.MORPart", "holds ':'"},
      {"what?.MORPart", "holds '?'"},
      {"star*", "holds '*'"},
      {"<x>", "holds '<'"},
      {"pipe|", "holds '|'"},
      {"quote\"", "holds '\"'"},
      {"tab\there", "holds a control character"},
      {"dot.", "ends in a dot"},
      {"space ", "ends in a space"},
      {"CONSOLE.MORPart", nullptr},
      {"COM0", nullptr},
      {"COM10", nullptr},
      {"LPT", nullptr},
      {"NULL.txt", nullptr},
      {"xCON", nullptr},
      {".hidden", nullptr},
      {"Frame.MORPart", nullptr},
      {"..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* got = tarnxml::WindowsNameRefusal(c.name);
    if (c.refusal)
      EXPECT_STREQ(c.refusal, got);
    else
      EXPECT_EQ(nullptr, got) << got;
  }
  // In a path, past its root: a drive's colon is no refusal.
  std::string name;
  const char* reason = nullptr;
  EXPECT_FALSE(tarnxml::FindWindowsNameRefusal("C:/jobs/bike/Frame.MORPart", name, reason));
  EXPECT_FALSE(tarnxml::FindWindowsNameRefusal("//server/share/Frame.MORPart", name, reason));
  ASSERT_TRUE(tarnxml::FindWindowsNameRefusal("C:/jobs/aux/Frame.MORPart", name, reason));
  EXPECT_EQ("aux", name);
  EXPECT_STREQ("is the device name AUX", reason);
}

// The job folder of the finder's cases, in front of a product placing one
// reference.
struct Job {
  std::string folder;  // the job folder's path
  std::string product;
};

void AddJobFiles(tarnxml::MemoryEnv* memory, const std::string& folder) {
  auto add = [&](const std::string& relative, const std::string& contents) {
    if (memory)
      memory->AddFile(folder + "/" + relative, contents);
    else
      WriteFile(folder + "/" + relative, contents);
  };
  add("Casing.MORPart", DesignXml("", "name=\"Casing\""));
  add("Parts/Wheel.MORPart", DesignXml("", "name=\"Wheel\""));
  add("lower.morpart", DesignXml("", "name=\"Lower\""));
#if defined(_WIN32)
  // A Windows folder cannot hold these: a device name, and two names that
  // differ only in letter case.
  if (!memory) return;
#endif
  add("CON.MORPart", DesignXml("", "name=\"Console\""));
  add("Twin.MORPart", DesignXml("", "name=\"Twin\""));
  add("TWIN.MORPart", DesignXml("", "name=\"TWIN\""));
}

#if defined(_WIN32)
// Whether a reference case needs the files that a Windows folder cannot
// hold (AddJobFiles).
bool NeedsPosixOnlyFiles(const std::string& reference) {
  std::string folded = reference;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded.find("con") != std::string::npos || folded.find("twin") != std::string::npos;
}
#endif

std::string PlacingXml(const std::string& reference) {
  return DesignXml("  <Instance name=\"X.1\" reference=\"" + reference + "\"/>\n", "name=\"P\"");
}

// What a collect of the product gives: the path of the instance's target
// ("" when unresolved), and the messages.
struct Outcome {
  HRESULT hr = E_FAIL;
  std::string target;
  std::vector<tarnxml::Message> messages;
};

Outcome CollectProduct(const std::string& product) {
  Outcome outcome;
  MOROmxList refs;
  outcome.hr = CollectWithFinder({product}, refs);
  outcome.messages = tarnxml::TakeMessages();
  if (SUCCEEDED(outcome.hr) && refs.Size() == 1) {
    MORListOfMORIPrdASMInstance keep;
    std::vector<MORIPrdASMInstance*> children = InstancesOf(refs[0], keep);
    if (children.size() == 1 && TargetOf(children[0])) outcome.target = DocumentPathOf(TargetOf(children[0]));
  }
  return outcome;
}

std::string Replace(std::string text, const std::string& folder) {
  for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

// What one system makes of a reference: resolved to `target` ("$" for the
// job folder), or unresolved with a warning of `kind`, or refused (the
// collect fails) with an error; `fragment` is expected in the message.
struct Expect {
  enum What { kResolved, kWarned, kRefused, kNotAsked } what;
  const char* target = "";
  MessageKind kind = MessageKind::Other;
  const char* fragment = "";
};

Expect Resolved(const char* target) { return Expect{Expect::kResolved, target}; }
Expect Warned(MessageKind kind, const char* fragment) { return Expect{Expect::kWarned, "", kind, fragment}; }
Expect Refused(const char* fragment) { return Expect{Expect::kRefused, "", MessageKind::Other, fragment}; }
Expect NotAsked() { return Expect{Expect::kNotAsked}; }

void Check(const Expect& expect, const Outcome& got, const std::string& folder) {
  std::string all;
  for (const tarnxml::Message& m : got.messages) all += tarnxml::MessageLine(m) + "\n";
  switch (expect.what) {
    case Expect::kNotAsked:
      return;
    case Expect::kResolved:
      EXPECT_EQ(S_OK, got.hr) << all;
      EXPECT_EQ(Replace(expect.target, folder), got.target);
      EXPECT_TRUE(got.messages.empty()) << all;
      return;
    case Expect::kWarned:
      EXPECT_EQ(S_OK, got.hr) << all;
      EXPECT_EQ("", got.target);
      ASSERT_EQ(1u, got.messages.size()) << all;
      EXPECT_EQ(tarnxml::Severity::Warning, got.messages[0].severity);
      EXPECT_EQ(expect.kind, got.messages[0].kind) << all;
      EXPECT_EQ(folder + "/P.MORProduct", got.messages[0].file);
      EXPECT_THAT(got.messages[0].text, HasSubstr(Replace(expect.fragment, folder)));
      return;
    case Expect::kRefused:
      EXPECT_TRUE(FAILED(got.hr)) << all;
      ASSERT_FALSE(got.messages.empty());
      EXPECT_EQ(tarnxml::Severity::Error, got.messages[0].severity);
      EXPECT_THAT(tarnxml::MessageLine(got.messages[0]), HasSubstr(Replace(expect.fragment, folder))) << all;
      return;
  }
}

// One reference, as a file system that compares names without regard to
// letter case (Windows) and one that compares them exactly (Linux) take it.
struct ReferenceCase {
  const char* reference;
  Expect windows;
  Expect exact;
};

const std::vector<ReferenceCase>& ReferenceCases() {
  using K = MessageKind;
  static const std::vector<ReferenceCase> cases = {
      {"Casing.MORPart", Resolved("$/Casing.MORPart"), Resolved("$/Casing.MORPart")},
      {"casing.morpart", Resolved("$/Casing.MORPart"),
       Warned(K::CaseMismatch,
              "instance 'X.1' places 'casing.morpart', which does not exist ($/casing.morpart): the instance is left "
              "out; $/Casing.MORPart differs from it only in letter case")},
      {"CASING.MORPART", Resolved("$/Casing.MORPart"),
       Warned(K::CaseMismatch, "($/CASING.MORPART): the instance is left out; $/Casing.MORPart differs")},
      {"parts\\wheel.MORPart", Resolved("$/Parts/Wheel.MORPart"),
       Warned(K::CaseMismatch, "left out; $/Parts/Wheel.MORPart differs from it only in letter case")},
      {"sub/../CASING.MORPart", Resolved("$/Casing.MORPart"),
       Warned(K::CaseMismatch, "left out; $/Casing.MORPart differs")},
      {"Gone.MORPart", Warned(K::MissingDocument, "which does not exist ($/Gone.MORPart): the instance is left out"),
       Warned(K::MissingDocument, "which does not exist ($/Gone.MORPart): the instance is left out")},
      // The type is told by the extension as the folder lists it.
      {"Lower.MORPart",
       Refused("instance 'X.1' places 'Lower.MORPart' ($/lower.morpart), which is not a design document (its "
               "extension is the type \"MORPart\" in other letter case"),
       Warned(K::CaseMismatch, "left out; $/lower.morpart differs")},
      {"lower.morpart", Refused("which is not a design document (its extension is the type \"MORPart\""),
       Refused("which is not a design document (its extension is the type \"MORPart\"")},
      // Two files that differ only in letter case: no one of them is the
      // file meant.
      {"twin.MORPart", NotAsked(), Warned(K::MissingDocument, "which does not exist ($/twin.MORPart)")},
      // Names Windows gives no file.
      {"CON.MORPart",
       Refused("instance 'X.1' places 'CON.MORPart' ($/CON.MORPart), a name Windows gives no file: \"CON.MORPart\" is "
               "the device name CON"),
       Resolved("$/CON.MORPart")},
      {"parts/nul", Refused("a name Windows gives no file: \"nul\" is the device name NUL"),
       Warned(K::MissingDocument, "which does not exist ($/parts/nul)")},
      {"aux.x.MORPart", Refused("\"aux.x.MORPart\" is the device name AUX"),
       Warned(K::MissingDocument, "($/aux.x.MORPart)")},
      {"Com7.MORPart", Refused("is the device name COM7"), Warned(K::MissingDocument, "($/Com7.MORPart)")},
      {"what?.MORPart", Refused("\"what?.MORPart\" holds '?'"), Warned(K::MissingDocument, "($/what?.MORPart)")},
      {"a:b.MORPart", Refused("\"a:b.MORPart\" holds ':'"), Warned(K::MissingDocument, "($/a:b.MORPart)")},
      {"Casing.MORPart.", Refused("\"Casing.MORPart.\" ends in a dot"),
       Warned(K::MissingDocument, "($/Casing.MORPart.)")},
  };
  return cases;
}

class ReferenceCaseTest : public ::testing::Test {
 protected:
  void SetUp() override { tarnxml::TakeMessages(); }
  void TearDown() override { tarnxml::TakeMessages(); }
};

TEST_F(ReferenceCaseTest, ThroughTheFinderOnEachFileSystem) {
  for (const ReferenceCase& c : ReferenceCases()) {
    SCOPED_TRACE(c.reference);
    {
      SCOPED_TRACE("names without regard to letter case (in memory)");
      tarnxml::MemoryEnv env;
      env.SetNaming(FileNaming::kWindows);
      AddJobFiles(&env, "/Job");
      env.AddFile("/Job/P.MORProduct", PlacingXml(c.reference));
      env.Seal();
      tarnxml::ScopedEnv scope(&env);
      Check(c.windows, CollectProduct("/Job/P.MORProduct"), "/Job");
    }
    {
      SCOPED_TRACE("names compared exactly (in memory)");
      tarnxml::MemoryEnv env;
      AddJobFiles(&env, "/Job");
      env.AddFile("/Job/P.MORProduct", PlacingXml(c.reference));
      env.Seal();
      tarnxml::ScopedEnv scope(&env);
      ASSERT_EQ(FileNaming::kPosix, tarnxml::CurrentNaming());
      Check(c.exact, CollectProduct("/Job/P.MORProduct"), "/Job");
    }
    {
      SCOPED_TRACE("the real system");
#if defined(_WIN32)
      ASSERT_EQ(FileNaming::kWindows, tarnxml::Env::Default()->Naming());
      const bool windows = true;
      if (NeedsPosixOnlyFiles(c.reference)) continue;
#else
      ASSERT_EQ(FileNaming::kPosix, tarnxml::Env::Default()->Naming());
      const bool windows = false;
#endif
      ScratchFolder dir;
      const std::string folder = dir / "Job";
      AddJobFiles(nullptr, folder);
      WriteFile(folder + "/P.MORProduct", PlacingXml(c.reference));
      Check(windows ? c.windows : c.exact, CollectProduct(folder + "/P.MORProduct"), folder);
    }
  }
}

// The job as a Windows folder holds it, reached in every spelling: one
// document, one set of reference objects, and the identities the file gives
// under its own name.
TEST_F(ReferenceCaseTest, OneFileIsOneDocumentWithOneIdentityWhateverTheCase) {
  const std::string bike = DesignXml(
      "  <Instance name=\"A.1\" reference=\"casing.morpart\"/>\n"
      "  <Instance name=\"B.1\" reference=\"Casing.MORPart\"/>\n"
      "  <Instance name=\"C.1\" reference=\"..\\JOB\\CASING.MORPart\"/>\n",
      "name=\"Bike\"");
  tarnxml::MemoryEnv windows;
  windows.SetNaming(FileNaming::kWindows);
  windows.AddFile("/Job/Bike.MORProduct", bike);
  windows.AddFile("/Job/Casing.MORPart", DesignXml("", "name=\"Casing\""));
  windows.Seal();

  std::string casingUuid, bikeUuid;
  std::vector<std::string> instanceUuids;
  {
    tarnxml::ScopedEnv scope(&windows);
    MOROmxList refs;
    ASSERT_EQ(S_OK, CollectWithFinder({"/job/bike.morproduct", "/JOB/casing.MORPART", "/Job/Casing.MORPart"}, refs))
        << TakeMessageText();
    EXPECT_EQ("", TakeMessageText());
    ASSERT_EQ(2, refs.Size());
    EXPECT_EQ("/Job/Bike.MORProduct", DocumentPathOf(refs[0]));
    EXPECT_EQ("/Job/Casing.MORPart", DocumentPathOf(refs[1]));
    MORListOfMORIPrdASMInstance keep;
    std::vector<MORIPrdASMInstance*> children = InstancesOf(refs[0], keep);
    ASSERT_EQ(3u, children.size());
    for (MORIPrdASMInstance* child : children) {
      EXPECT_EQ(refs[1], TargetOf(child));
      instanceUuids.push_back(UuidOf(child));
    }
    bikeUuid = UuidOf(refs[0]);
    casingUuid = UuidOf(refs[1]);
  }
  // The same files where names compare exactly, named as they are: the same
  // derived identities.
  tarnxml::MemoryEnv exact;
  exact.AddFile("/Job/Bike.MORProduct", bike);
  exact.AddFile("/Job/Casing.MORPart", DesignXml("", "name=\"Casing\""));
  exact.Seal();
  tarnxml::ScopedEnv scope(&exact);
  MOROmxList refs;
  ASSERT_EQ(S_OK, CollectWithFinder({"/Job/Bike.MORProduct", "/Job/Casing.MORPart"}, refs)) << TakeMessageText();
  tarnxml::TakeMessages();
  ASSERT_EQ(2, refs.Size());
  EXPECT_EQ(bikeUuid, UuidOf(refs[0]));
  EXPECT_EQ(casingUuid, UuidOf(refs[1]));
  MORListOfMORIPrdASMInstance keep;
  std::vector<MORIPrdASMInstance*> children = InstancesOf(refs[0], keep);
  ASSERT_EQ(3u, children.size());
  for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(instanceUuids[i], UuidOf(children[i]));
}

TEST_F(ReferenceCaseTest, PointedDocumentsAreOnePerFile) {
  tarnxml::MemoryEnv env;
  env.SetNaming(FileNaming::kWindows);
  env.AddFile("/Job/Bike.MORProduct", DesignXml("  <Instance name=\"A.1\" reference=\"casing.morpart\"/>\n"
                                                "  <Instance name=\"B.1\" reference=\"Casing.MORPart\"/>\n"
                                                "  <Link document=\"CASING.morpart\"/>\n"
                                                "  <Link document=\"Gone.MORDrawing\"/>\n"));
  env.AddFile("/Job/Casing.MORPart", DesignXml(""));
  env.Seal();
  tarnxml::ScopedEnv scope(&env);
  MORIFileDescriptor_var descriptor;
  ASSERT_EQ(S_OK,
            MORtarnInternalDescriptor::CreateFileDescriptor(MORUnicodeString("/job/bike.MORProduct"), descriptor));
  MORListValMORUnicodeString paths;
  ASSERT_EQ(S_OK, descriptor->GetPointedDocuments(paths)) << TakeMessageText();
  std::vector<std::string> got;
  for (const MORUnicodeString& path : paths) got.push_back(path.str());
  EXPECT_EQ((std::vector<std::string>{"/Job/Casing.MORPart", "/Job/Gone.MORDrawing"}), got);
}

// A folder listing leaves out, with a warning, the names Windows gives no
// file where names are Windows names; where they are not, it lists them as
// before.
TEST_F(ReferenceCaseTest, ListingsLeaveOutNamesWindowsGivesNoFile) {
  const std::vector<std::string> names = {"CON.MORPart", "nul",      "Com3.txt",        "a:b.MORPart", "dot.",
                                          "space ",      "LPT1.x.y", "CONSOLE.MORPart", "COM0.txt",    "Fine.MORPart"};
  for (FileNaming naming : {FileNaming::kWindows, FileNaming::kPosix}) {
    SCOPED_TRACE(naming == FileNaming::kWindows ? "Windows names" : "exact names");
    tarnxml::MemoryEnv env;
    env.SetNaming(naming);
    env.AddFolder("/Job", names);
    env.Seal();
    tarnxml::ScopedEnv scope(&env);
    MORListValMORUnicodeString listed;
    ASSERT_EQ(S_OK, MORListDirectory(MORUnicodeString("/Job"), listed));
    std::vector<std::string> got;
    for (const MORUnicodeString& name : listed) got.push_back(name.str());
    const std::vector<tarnxml::Message> messages = tarnxml::TakeMessages();
    if (naming == FileNaming::kPosix) {
      std::vector<std::string> sorted = names;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, got);
      EXPECT_TRUE(messages.empty());
      continue;
    }
    EXPECT_EQ((std::vector<std::string>{"COM0.txt", "CONSOLE.MORPart", "Fine.MORPart"}), got);
    ASSERT_EQ(7u, messages.size());
    for (const tarnxml::Message& m : messages) {
      EXPECT_EQ(tarnxml::Severity::Warning, m.severity);
      EXPECT_EQ(MessageKind::SkippedFile, m.kind);
    }
    EXPECT_EQ(
        "skipped file \"CON.MORPart\" in folder \"/Job\": the name is the device name CON, and Windows gives no file "
        "such a name",
        messages[0].text);
    EXPECT_THAT(messages[3].text, HasSubstr("\"a:b.MORPart\" in folder \"/Job\": the name holds ':'"));
  }
}

// A build of a Windows folder named in other letter case than the folder
// lists it, whose references use other letter case too, gives the document
// that a build of the same files named exactly gives on Linux: every
// reference in other case is the folder's own document (none lies "outside"
// it), each file one node, spelled as the folder lists it. On Linux the same
// references are left out with a warning naming the file.
TEST_F(ReferenceCaseTest, BuildOfAFolderNamedInOtherCase) {
  const std::string casing = DesignXml("", "name=\"Casing\" uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\"");
  auto bike = [](const char* first, const char* second) {
    return DesignXml("  <Instance name=\"A.1\" reference=\"" + std::string(first) +
                         "\"/>\n"
                         "  <Instance name=\"B.1\" reference=\"" +
                         second + "\"/>\n",
                     "name=\"Bike\" uuid=\"5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10\"");
  };
  struct Run {
    const char* label;
    FileNaming naming;
    const char* folder;  // as the build is given it
    std::string bike;
  };
  const Run runs[] = {
      {"exact references, exact names", FileNaming::kPosix, "/Jobs/Bike", bike("Casing.MORPart", "Casing.MORPart")},
      {"other case, Windows names", FileNaming::kWindows, "/jobs/BIKE",
       bike("casing.morpart", "..\\bike\\CASING.MORPart")},
      {"other case, exact names", FileNaming::kPosix, "/Jobs/Bike", bike("casing.morpart", "CASING.MORPart")},
  };
  std::string expected;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.label);
    tarnxml::MemoryEnv env;
    env.SetNaming(run.naming);
    env.AddFile("/Jobs/Bike/Bike.MORProduct", run.bike);
    env.AddFile("/Jobs/Bike/Casing.MORPart", casing);
    env.SetVar("tarnGen_Date", "2024-01-01T00:00:00");
    env.SetVar("tarnGen_CustomUuid", "C-");
    env.Seal();
    tarnxml::ScopedEnv scope(&env);
    tarnGen_Param param;
    param.structureMode = 1;
    MORConverterTARNBuilder builder(MORUnicodeString(run.folder), param);
    ASSERT_EQ(S_OK, builder.Build()) << MessageText(builder.Messages());
    auto written = env.files.find("/Jobs/Bike/TARNXML.xml");
    ASSERT_NE(env.files.end(), written);
    if (expected.empty()) {
      expected = written->second;
      EXPECT_EQ(2, builder.Counts().instances);
      EXPECT_EQ("", MessageText(builder.Messages()));
    } else if (run.naming == FileNaming::kWindows) {
      EXPECT_EQ(expected, written->second);
      EXPECT_EQ("", MessageText(builder.Messages()));
    } else {
      EXPECT_EQ(0, builder.Counts().instances);
      ASSERT_EQ(2u, builder.Messages().size()) << MessageText(builder.Messages());
      for (const tarnxml::Message& m : builder.Messages()) {
        EXPECT_EQ(MessageKind::CaseMismatch, m.kind);
        EXPECT_THAT(m.text, HasSubstr("/Jobs/Bike/Casing.MORPart differs from it only in letter case"));
      }
    }
  }
}

}  // namespace
