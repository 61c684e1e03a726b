// What a build tells before an import: identity clashes, a design document
// type spelt in other letter case, the instances a flat build leaves out, and
// the check-only and strict switches of the builder, each through whole builds
// of real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "support/document_check.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "testing/fault_env.h"

namespace fs = std::filesystem;

namespace {

std::string Doc(const std::string& body = "", const std::string& attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DesignDocument" + attributes + ">\n" + body +
         "</DesignDocument>\n";
}

// Gives one whole line, so the n-th placement in a body stands on line n + 2 of the document.
// `reference` is a path, as in "left/Bolt.MORPart", or "#" and the id of a component in the same
// document. Nothing is escaped: both values must be fit for an XML attribute as they are.
std::string Place(const std::string& name, const std::string& reference) {
  return "  <Instance name=\"" + name + "\" reference=\"" + reference + "\"/>\n";
}

// The leading space lets the text be appended straight after an element's name or after another
// attribute's closing quote.
const char kUuidA[] = " uuid=\"5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10\"";
const char kUuidB[] = " uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\"";

// `part` is sought in the whole message line, so it may span the file's path, the place and the
// text. An empty `part` is found in any line, which makes this a count by severity alone.
int Count(const BuildRun& run, tarnxml::Severity kind, const std::string& part) {
  int count = 0;
  for (const tarnxml::Message& message : run.messages)
    if (message.severity == kind && tarnxml::MessageLine(message).find(part) != std::string::npos) ++count;
  return count;
}

// Hints of a check have the severity of a warning too, so they are counted here as well.
int Warnings(const BuildRun& run) { return Count(run, tarnxml::Severity::Warning, ""); }

// ---------------------------------------------------------------------------
// Every problem in one run

// Three broken parts, placed or not, give three errors in one build, which
// still fails and writes nothing; a part placed by two products is told
// about once.
TEST(EveryProblemTest, ThreeBrokenPartsGiveThreeErrorsInOneBuild) {
  // Both modes must give the same three errors: A is placed by two products, C by one and B by
  // none, so being placed must not decide whether a broken part is told about.
  for (const bool structure : {false, true}) {
    SCOPED_TRACE(structure ? "structure mode" : "flat");
    JobFolder job;
    job.Write("A.MORPart", Doc("  <Extra/>\n"));
    job.Write("B.MORPart", "<DesignDocument>");
    job.Write("C.MORPart", Doc("", " uuid=\"not a uuid\""));
    job.Write("Good.MORPart", Doc());
    job.Write("P.MORProduct", Doc(Place("A.1", "A.MORPart") + Place("G.1", "Good.MORPart")));
    job.Write("Q.MORProduct", Doc(Place("A.2", "A.MORPart") + Place("C.1", "C.MORPart")));
    // With a file already there, the snapshot shows a failed build that replaces or removes it,
    // not just one that adds a file.
    job.Write("TARNXML.xml", "<TARNXML/>\n");
    const auto before = job.Snapshot();
    const BuildRun run = RunBuild(job.str(), structure ? StructureParam() : tarnGen_Param());
    EXPECT_TRUE(FAILED(run.result));
    EXPECT_EQ(before, job.Snapshot());
    // The total guards against extra errors: one error per placement would give 4, since A.MORPart
    // is placed twice. The loop below then ties one error to each part.
    EXPECT_EQ(3, Count(run, tarnxml::Severity::Error, "")) << run.MessagesText();
    for (const char* part : {"/A.MORPart:3: ", "/B.MORPart:1: ", "/C.MORPart:2: "})
      EXPECT_EQ(1, Count(run, tarnxml::Severity::Error, job.str() + part)) << part << "\n" << run.MessagesText();
  }
}

// ---------------------------------------------------------------------------
// Identity clashes

struct ClashCase {
  // Shown in the trace of a failing check, to tell the cases of the table apart.
  const char* name;
  // Fills a new, empty folder; the case's build runs on it afterwards.
  std::function<void(const JobFolder&)> arrange;
  bool structure;
  // Environment variables for this case's build, by name; empty for a case that sets none.
  Variables variables;
  // Texts of the one clash warning, "$" for the folder; empty: no clash.
  std::vector<std::string> warning;
};

// Each case is one build in a folder of its own. The number of clash warnings must be one or none,
// depending on whether `warning` is empty, and then each text in `warning` must be found in some
// warning.
TEST(IdentityClashTest, OneIdentifierForTwoThingsWarnsNamingBoth) {
  const std::vector<ClashCase> cases = {
      {"two parts of one file name in two folders, without uuid",
       [](const JobFolder& job) {
         // The name attributes differ and the parts clash all the same: without a uuid, the equal
         // file name in two folders is what brings them together.
         job.Write("left/Bolt.MORPart", Doc("", " name=\"Bolt M6\""));
         job.Write("right/Bolt.MORPart", Doc("", " name=\"Bolt M8\""));
         job.Write("Frame.MORProduct", Doc(Place("L.1", "left/Bolt.MORPart") + Place("R.1", "right/Bolt.MORPart")));
       },
       true,
       {},
       {"$/right/Bolt.MORPart: the document gets the global identifier of $/left/Bolt.MORPart (",
        "give the document its own uuid"}},
      {"instances of one name in two products, the seed variable set",
       [](const JobFolder& job) {
         // Both instances are the first line of their product's body, hence ":3" for both places
         // in the expected warning.
         job.Write("Fix.MORPart", Doc());
         job.Write("P.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
         job.Write("Q.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
       },
       true,
       {{"tarnGen_CustomUuid", std::string("seed")}},
       {"$/Q.MORProduct:3: instance 'Fix.1' gets the global identifier of instance 'Fix.1' at $/P.MORProduct:3 (",
        "tarnGen_CustomUuid is set, which makes identifiers depend on names only"}},
      {"the clash comes after the ledger has grown well past what it was reserved for",
       [](const JobFolder& job) {
         job.Write("Fix.MORPart", Doc());
         std::string many;
         for (int i = 1; i <= 300; ++i) many += Place("Fix." + std::to_string(i), "Fix.MORPart");
         job.Write("P.MORProduct", Doc(many));
         job.Write("Q.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
       },
       true,
       {{"tarnGen_CustomUuid", std::string("seed")}},
       {"$/Q.MORProduct:3: instance 'Fix.1' gets the global identifier of instance 'Fix.1' at $/P.MORProduct:3 ("}},
      {"a design file copied under another name keeps its uuid",
       [](const JobFolder& job) {
         // The warning is expected at Bolt.MORPart and names the copy as the other holder; in byte
         // order "Bolt copy.MORPart" comes first, as a space sorts before a dot. Neither part is
         // placed, and the build is flat: the clash is between the documents themselves.
         job.Write("Bolt.MORPart", Doc("", kUuidA));
         job.Write("Bolt copy.MORPart", Doc("", kUuidA));
       },
       false,
       {},
       {"$/Bolt.MORPart: the document carries the uuid 5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10 of $/Bolt copy.MORPart",
        "give the document its own uuid"}},
      {"a product copied with its uuids: root, component and instance clash, told once for the pair",
       [](const JobFolder& job) {
         // The instance and the component carry the same uuid, and both products take this same
         // body. So root, component and instance of Bike2 all repeat those of Bike, yet one
         // warning is expected for the two files. The std::string is needed because two character
         // arrays cannot be added with "+".
         const std::string body = "  <Instance name=\"S.1\" reference=\"#s\"" + std::string(kUuidB) +
                                  "/>\n  <Component id=\"s\" name=\"Seat\"" + kUuidB + "/>\n";
         job.Write("Bike.MORProduct", Doc(body, kUuidA));
         job.Write("Bike2.MORProduct", Doc(body, kUuidA));
       },
       true,
       {},
       {"$/Bike2.MORProduct: ", " of $/Bike.MORProduct"}},
      {"two parts of one file name in two folders, the seed variable set",
       [](const JobFolder& job) {
         // The uuids differ, yet a clash is expected: with the variable set, a document's own uuid
         // does not keep it apart. The same folder without the variable is a case further down
         // that expects no warning.
         job.Write("left/Bolt.MORPart", Doc("", kUuidA));
         job.Write("right/Bolt.MORPart", Doc("", kUuidB));
         job.Write("Frame.MORProduct", Doc(Place("L.1", "left/Bolt.MORPart") + Place("R.1", "right/Bolt.MORPart")));
       },
       true,
       {{"tarnGen_CustomUuid", std::string("seed")}},
       {"$/right/Bolt.MORPart: the document gets the global identifier of $/left/Bolt.MORPart (",
        "tarnGen_CustomUuid is set"}},
      // What is meant is no clash.
      {"one part placed twice, one sub-product placed twice",
       [](const JobFolder& job) {
         // Bolt.1 is reached through Front and through Rear, and the bolt is placed by both
         // products. These are repeated uses of one definition, which must not be taken for two
         // things with one identifier, even with the variable set.
         job.Write("Bolt.MORPart", Doc("", kUuidA));
         job.Write("Wheel.MORProduct", Doc(Place("Bolt.1", "Bolt.MORPart")));
         job.Write("Bike.MORProduct", Doc(Place("Front", "Wheel.MORProduct") + Place("Rear", "Wheel.MORProduct") +
                                          Place("Bolt.2", "Bolt.MORPart")));
       },
       true,
       {{"tarnGen_CustomUuid", std::string("seed")}},
       {}},
      {"two parts with their own uuids in two folders",
       [](const JobFolder& job) {
         // The counterpart of the case with the seed variable: here the documents' own uuids count
         // and keep two files of one name apart.
         job.Write("left/Bolt.MORPart", Doc("", kUuidA));
         job.Write("right/Bolt.MORPart", Doc("", kUuidB));
         job.Write("Frame.MORProduct", Doc(Place("L.1", "left/Bolt.MORPart") + Place("R.1", "right/Bolt.MORPart")));
       },
       true,
       {},
       {}},
      {"instances of one name in two products, without the seed variable",
       [](const JobFolder& job) {
         // The same folder as in the seed variable's case above; the variable alone makes the
         // difference between one warning and none.
         job.Write("Fix.MORPart", Doc());
         job.Write("P.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
         job.Write("Q.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
       },
       true,
       {},
       {}},
      {"instances of one name in two products in a flat build, which writes no instance",
       [](const JobFolder& job) {
         // Folder and variable are those of the clashing case; just the mode differs.
         job.Write("Fix.MORPart", Doc());
         job.Write("P.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
         job.Write("Q.MORProduct", Doc(Place("Fix.1", "Fix.MORPart")));
       },
       false,
       {{"tarnGen_CustomUuid", std::string("seed")}},
       {}},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.name);
    JobFolder job;
    c.arrange(job);
    const BuildRun run = RunBuild(job.str(), c.structure ? StructureParam() : tarnGen_Param(), c.variables);
    // A clash warns; the document is written all the same.
    EXPECT_EQ(S_OK, run.result) << run.MessagesText();
    // A clash is worded in one of two ways, "gets the global identifier of" or "carries the uuid
    // ... of", so both are added up. Other warnings do not disturb the count.
    const int clashes = Count(run, tarnxml::Severity::Warning, "global identifier of") +
                        Count(run, tarnxml::Severity::Warning, " carries the uuid ");
    // An empty list asks for no clash at all; otherwise exactly one is wanted, however many texts
    // the list holds.
    EXPECT_EQ(c.warning.empty() ? 0 : 1, clashes) << run.MessagesText();
    // Taken by value, because the "$" is replaced in place and the table is const.
    for (std::string part : c.warning) {
      // The search starts again at the front after each replacement, so it ends only as long as
      // the folder's own path holds no "$". A text may name the folder twice, as the instance
      // clashes do.
      for (size_t at = part.find('$'); at != std::string::npos; at = part.find('$')) part.replace(at, 1, job.str());
      EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Warning, part)) << part << "\n" << run.MessagesText();
    }
  }
}

// ---------------------------------------------------------------------------
// A design document type in other letter case

TEST(CaseOfExtensionTest, NativeTypeButForCaseIsKeptAsAPlainDocumentWithAWarning) {
  struct Case {
    const char* file;
    const char* type;  // the type named in the warning; null: no warning
  };
  const std::vector<Case> cases = {
      {"a.morpart", "MORPart"},
      {"b.MORPART", "MORPart"},
      {"c.MorProduct", "MORProduct"},
      {"d.mordrawing", "MORDrawing"},
      {"e.morPROCESS", "MORProcess"},
      {"f.morparts", nullptr},
      {"g.txt", nullptr},
      {"h.morpart.old", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    JobFolder job;
    job.Write("Real.MORPart", Doc());
    job.Write(c.file, Doc());
    const BuildRun run = RunBuild(job.str(), StructureParam());
    ASSERT_EQ(S_OK, run.result) << run.MessagesText();
    if (c.type) {
      EXPECT_EQ(1, Warnings(run)) << run.MessagesText();
      EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Warning, job.str() + "/" + c.file + ": the extension \"" +
                                                                 fs::path(c.file).extension().string().substr(1) +
                                                                 "\" is the design document type \"" + c.type +
                                                                 "\" in other letter case"))
          << run.MessagesText();
      EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Warning, "kept as a plain document")) << run.MessagesText();
    } else {
      EXPECT_EQ(0, Warnings(run)) << run.MessagesText();
    }
    // Kept as a plain document either way: the file's name is in the document.
    const pugi::xml_document written = ParseDocument(job.Document());
    EXPECT_FALSE(written.select_node(("//File[Name='" + std::string(c.file) + "']").c_str()).node().empty() &&
                 written.select_node(("//*[text()='" + std::string(c.file) + "']").c_str()).node().empty())
        << c.file;
  }
}

// ---------------------------------------------------------------------------
// The instances a flat build leaves out

TEST(InstancesNotWrittenTest, FlatBuildCountsWhatStructureModeWrites) {
  // `expected` is used twice: as the count reported by the flat build and as the number of
  // ProductInst elements that structure mode writes for the same folder.
  struct Case {
    const char* name;
    std::function<void(const JobFolder&)> arrange;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {"no instances",
       [](const JobFolder& job) {
         // Zero is an answer of its own: it means a build that succeeded with nothing left out,
         // while a failed build reports -1.
         job.Write("A.MORPart", Doc());
         job.Write("B.MORProduct", Doc());
       },
       0},
      {"a sub-product placed twice counts along both paths",
       [](const JobFolder& job) {
         job.Write("Rim.MORPart", Doc());
         job.Write("Wheel.MORProduct", Doc(Place("Rim.1", "Rim.MORPart") + Place("Rim.2", "Rim.MORPart")));
         // Bike: Front, Rear (each with two rims) and Bolt: 3 + 2 * 2.
         job.Write("Bike.MORProduct", Doc(Place("Front", "Wheel.MORProduct") + Place("Rear", "Wheel.MORProduct") +
                                          Place("Bolt.1", "Rim.MORPart")));
       },
       7},
      {"an instance whose document is missing is not counted; a component's instances are",
       [](const JobFolder& job) {
         // Gone.1 refers to a file that is not in the folder and drops out. Saddle.1 and, inside
         // the component it refers to, Post.1 remain: 2. The missing part is no error, so both
         // builds still return S_OK.
         job.Write("Post.MORPart", Doc());
         job.Write("Bike.MORProduct", Doc(Place("Gone.1", "Gone.MORPart") + Place("Saddle.1", "#s") +
                                          "  <Component id=\"s\" name=\"Saddle\">\n" + Place("Post.1", "Post.MORPart") +
                                          "  </Component>\n"));
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobFolder job;
    c.arrange(job);
    const BuildRun flat = RunBuild(job.str(), tarnGen_Param());
    ASSERT_EQ(S_OK, flat.result) << flat.MessagesText();
    EXPECT_EQ(c.expected, flat.instancesNotWritten);
    // Runs after the flat build in the same folder, so the document parsed below is the one
    // written in structure mode; the other way round it would hold no instances.
    const BuildRun structure = RunBuild(job.str(), StructureParam());
    ASSERT_EQ(S_OK, structure.result) << structure.MessagesText();
    EXPECT_EQ(0, structure.instancesNotWritten);
    // Just what structure mode writes.
    const pugi::xml_document written = ParseDocument(job.Document());
    // Ties the reported number to the real output, so a wrong count cannot pass merely because the
    // table agrees with it.
    EXPECT_EQ(static_cast<size_t>(c.expected), written.select_nodes("//ProductInst").size());
  }
}

TEST(InstancesNotWrittenTest, ExampleFolderAndAFailedBuild) {
  JobFolder job;
  // The example is copied because a build writes into the folder it is given, and the source tree
  // must stay as it is. The target folder exists already, so the contents of "citybike" land
  // directly in it.
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", job.path(), fs::copy_options::recursive);
  const BuildRun flat = RunBuild(job.str(), tarnGen_Param());
  ASSERT_EQ(S_OK, flat.result) << flat.MessagesText();
  // Hangs on the example's contents: adding or removing a placement there changes this number.
  EXPECT_EQ(12, flat.instancesNotWritten);

  JobFolder broken;
  broken.Write("A.MORPart", "<DesignDocument>");
  // -1 stands for "not known", which a count of 0 could not tell from a build that left nothing
  // out.
  EXPECT_EQ(-1, RunBuild(broken.str(), tarnGen_Param()).instancesNotWritten);
}

// ---------------------------------------------------------------------------
// Check only and strict

struct SwitchCase {
  const char* name;
  std::function<void(const JobFolder&)> arrange;
  // Whether the build succeeds without the strict switch.
  bool succeeds;     // the plain build
  // Counted in a build, not in a check, where hints would add to the number.
  int warnings;      // of the plain build
  // Also true for the cases that fail without the switch; it says that a strict build fails, not
  // that strictness is the cause.
  bool strictFails;  // whether strict fails it
};

// The table is built on the first call and shared by the tests that loop over it. The lambdas
// capture nothing, so a case can be laid out in as many folders as needed.
const std::vector<SwitchCase>& SwitchCases() {
  static const std::vector<SwitchCase> cases = {
      {"good",
       [](const JobFolder& job) {
         job.Write("Bolt.MORPart", Doc("", kUuidA));
         job.Write("Frame.MORProduct", Doc(Place("Bolt.1", "Bolt.MORPart"), kUuidB));
         job.Write("notes.txt", "notes");
       },
       true, 0, false},
      {"good, without uuids",
       [](const JobFolder& job) {
         // Separates hints from warnings: a check gives hints here, yet a strict check must still
         // succeed, as the strict build does.
         job.Write("Bolt.MORPart", Doc());
         job.Write("Frame.MORProduct", Doc(Place("Bolt.1", "Bolt.MORPart")));
       },
       true, 0, false},
      {"a warning (a missing part)",
       [](const JobFolder& job) { job.Write("Frame.MORProduct", Doc(Place("Bolt.1", "Bolt.MORPart"), kUuidB)); }, true,
       1, true},
      {"broken documents",
       [](const JobFolder& job) {
         // Broken documents give errors, so the number of warnings stays 0, and strict has nothing
         // to add to the failure.
         job.Write("A.MORPart", Doc("  <Extra/>\n"));
         job.Write("B.MORPart", "<DesignDocument>");
       },
       false, 0, true},
      {"a cycle",
       [](const JobFolder& job) {
         // Each product places the other, so following the placements from either one comes back
         // to it.
         job.Write("A.MORProduct", Doc(Place("B.1", "B.MORProduct")));
         job.Write("B.MORProduct", Doc(Place("A.1", "A.MORProduct")));
       },
       false, 0, true},
  };
  return cases;
}

// The text of the check-mode hint, whose file is the document.
const std::string kHintText =
    "has no uuid: its identity hangs on its file name (renamed or copied, it is another document to the import); "
    "give it a uuid attribute to keep it (tarnxml stamp writes the uuid the build derives into every element "
    "without one)";
// The form the hint takes in a full message line, right after the file's path. It is initialized
// from kHintText, which therefore has to be defined above it in this file.
const std::string kHint = ": " + kHintText;

// The text must match as a whole, so a real warning that merely quotes the hint is not filtered
// out as one.
bool IsHint(const tarnxml::Message& message) {
  return message.severity == tarnxml::Severity::Warning && message.text == kHintText && !message.file.empty();
}

// Keeps the order of the messages, so comparing two results compares the order as well as the
// texts.
std::vector<std::string> Texts(const BuildRun& run, bool withHints) {
  std::vector<std::string> texts;
  for (const tarnxml::Message& message : run.messages)
    if (withHints || !IsHint(message)) texts.push_back(tarnxml::MessageLine(message));
  return texts;
}

// A check takes every step but the write: nothing in the folder changes, and
// it agrees with the build on the result and the messages, in either mode,
// strict or not.
TEST(CheckOnlyTest, WritesNothingAndAgreesWithTheBuild) {
  for (const SwitchCase& c : SwitchCases()) {
    for (const bool strict : {false, true}) {
      for (const bool structure : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (strict ? ", strict" : "") + (structure ? ", structure mode" : ""));
        JobFolder job;
        c.arrange(job);
        job.Write("TARNXML.xml", "<TARNXML/>\n");
        const tarnGen_Param param = structure ? StructureParam() : tarnGen_Param();
        const auto before = job.Snapshot();
        tarnxml::FaultEnv counting(tarnxml::Env::Default());
        const BuildRun check = RunBuild(job.str(), param, {}, &counting, {true, strict});
        EXPECT_EQ(before, job.Snapshot());
        // Not even a temporary file for a moment.
        EXPECT_EQ(0, counting.calls(tarnxml::Call::kFileCreate));
        const BuildRun build = RunBuild(job.str(), param, {}, nullptr, {false, strict});
        EXPECT_EQ(SUCCEEDED(build.result), SUCCEEDED(check.result)) << check.MessagesText();
        EXPECT_EQ(Texts(build, true), Texts(check, false));
        EXPECT_EQ(c.succeeds && !(strict && c.strictFails), SUCCEEDED(build.result)) << build.MessagesText();
        EXPECT_EQ(SUCCEEDED(build.result), job.Snapshot() != before);
        EXPECT_EQ(build.instancesNotWritten, check.instancesNotWritten);
      }
    }
  }
}

TEST(StrictTest, AWarningFailsTheBuildAndNothingIsWritten) {
  for (const SwitchCase& c : SwitchCases()) {
    SCOPED_TRACE(c.name);
    JobFolder job;
    c.arrange(job);
    const BuildRun plain = RunBuild(job.str(), StructureParam());
    EXPECT_EQ(c.succeeds, SUCCEEDED(plain.result)) << plain.MessagesText();
    EXPECT_EQ(c.warnings, Warnings(plain)) << plain.MessagesText();
    // Clears the plain build's document, so that one found after the strict build can only come
    // from that build. Where the plain build failed there may be nothing to remove, which
    // fs::remove reports by returning false, not as an error.
    fs::remove(job.Document());
    const BuildRun strict = RunBuild(job.str(), StructureParam(), {}, nullptr, {false, true});
    EXPECT_EQ(!c.strictFails, SUCCEEDED(strict.result)) << strict.MessagesText();
    EXPECT_EQ(!c.strictFails, fs::exists(job.Document()));
    // The warnings stay, and the failure says why, once.
    EXPECT_EQ(c.warnings, Warnings(strict)) << strict.MessagesText();
    // Follows the singular and plural of the message: the missing part gives "gave 1 warning:
    // nothing is written".
    const std::string because = "the build is strict and gave " + std::to_string(c.warnings) +
                                (c.warnings == 1 ? " warning: nothing is written" : " warnings: nothing is written");
    // Expected once where warnings alone fail the build. A case that fails through its own errors
    // must not blame strictness as well.
    EXPECT_EQ(c.succeeds && c.warnings > 0 ? 1 : 0, Count(strict, tarnxml::Severity::Error, because))
        << strict.MessagesText();
  }
}

// In a check, each design document without a uuid gets one hint, however
// often it is placed; one with a uuid gets none.
TEST(CheckOnlyTest, ADocumentWithoutUuidGetsAHint) {
  JobFolder job;
  job.Write("Bolt.MORPart", Doc());
  job.Write("Nut.MORPart", Doc("", kUuidA));
  // Frame has no uuid itself, so it is due a hint too, beside the one for Bolt, which it places
  // twice.
  job.Write("Frame.MORProduct",
            Doc(Place("Bolt.1", "Bolt.MORPart") + Place("Bolt.2", "Bolt.MORPart") + Place("Nut.1", "Nut.MORPart")));
  // Both modes can use one folder because a check writes nothing into it.
  for (const bool structure : {false, true}) {
    SCOPED_TRACE(structure ? "structure mode" : "flat");
    const BuildRun check =
        RunBuild(job.str(), structure ? StructureParam() : tarnGen_Param(), {}, nullptr, {true, false});
    ASSERT_EQ(S_OK, check.result) << check.MessagesText();
    const std::string hint = kHint;
    // One for Bolt and one for Frame. A hint per placement would make it 3.
    EXPECT_EQ(2, Count(check, tarnxml::Severity::Warning, hint)) << check.MessagesText();
    EXPECT_EQ(1, Count(check, tarnxml::Severity::Warning, job.str() + "/Bolt.MORPart" + hint));
    EXPECT_EQ(1, Count(check, tarnxml::Severity::Warning, job.str() + "/Frame.MORProduct" + hint));
    EXPECT_EQ(0, Count(check, tarnxml::Severity::Warning, "Nut.MORPart" + hint));
  }
  // A build gives no hint.
  EXPECT_EQ(0, Warnings(RunBuild(job.str(), StructureParam())));
}

// The switches belong to the one build of a builder: set afterwards, they
// change nothing.
TEST(CheckOnlyTest, SwitchesSetAfterTheBuildChangeNothing) {
  JobFolder job;
  job.Write("Bolt.MORPart", Doc());
  MORConverterTARNBuilder builder(MORUnicodeString(job.str()), tarnGen_Param());
  EXPECT_FALSE(builder.CheckOnly());
  EXPECT_FALSE(builder.Strict());
  // Before the build nothing has been counted, so the value is the same -1 as after a failure.
  EXPECT_EQ(-1, builder.InstancesNotWritten());
  ASSERT_EQ(S_OK, builder.Build());
  builder.SetCheckOnly(true);
  builder.SetStrict(true);
  // The getters must still give what the finished build ran with, not what was asked for later.
  EXPECT_FALSE(builder.CheckOnly());
  EXPECT_FALSE(builder.Strict());
  // The folder holds no product, so the flat build left out nothing; the late switches must not
  // turn this back into -1.
  EXPECT_EQ(0, builder.InstancesNotWritten());
}

}  // namespace

namespace {

// What a flat build left out is known only of a build that succeeded: after
// any failure (a strict build's warnings, a broken document) it is -1.
TEST(CheckOnlyTest, InstancesNotWrittenIsUnknownAfterAFailedBuild) {
  // `expected` also tells whether the build is to fail: a negative value means that it is.
  struct Case {
    const char* label;
    bool strict;
    bool broken;
    int64_t expected;
  };
  // The three cases share one folder layout. Bolt.1 and Bolt.2 make the 2; Gone.1 refers to a
  // missing part, so it is not counted but gives the warning on which the strict case fails.
  const Case cases[] = {
      {"a flat build that succeeds counts them", false, false, 2},
      {"a strict build failed by its warning", true, false, -1},
      {"a build failed by a broken document", false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    JobFolder job;
    job.Write("Bolt.MORPart", Doc("", kUuidA));
    job.Write("Frame.MORProduct",
              Doc(Place("Bolt.1", "Bolt.MORPart") + Place("Bolt.2", "Bolt.MORPart") + Place("Gone.1", "Gone.MORPart")));
    if (c.broken) job.Write("Broken.MORPart", "<DesignDocument");
    MORConverterTARNBuilder builder(MORUnicodeString(job.str()), tarnGen_Param());
    // Has to come before Build(): a switch set later has no effect on it.
    builder.SetStrict(c.strict);
    EXPECT_EQ(c.expected < 0, FAILED(builder.Build()));
    EXPECT_EQ(c.expected, builder.InstancesNotWritten());
  }
}

}  // namespace
