// The revision views: where a part is used, what a revision changes in the
// bill of materials, the graph, the workbook and the report page, from the
// inside on hand-made documents and through the program on the example job,
// with the tools that read their files back (dot, openpyxl, Chromium).
#include "cli/revision_views.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/bom_workbook.h"
#include "cli/graph.h"
#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tarnxml_test::BuiltExampleCopy;
using tarnxml_test::Document;
using tarnxml_test::ExchangeDocumentOf;
using tarnxml_test::FileEntry;
using tarnxml_test::Instance;
using tarnxml_test::Part;
using tarnxml_test::Reference;
using tarnxml_test::Replace;
using tarnxml_test::SharedAssemblies;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// --- hand-made documents ----------------------------------------------------

tarnxml::WhereUsedResult WhereUsed(const tarnxml::ExchangeDocument& document, const std::string& what,
                                   uint64_t limit = 0) {
  // Success and an empty message list are part of this helper's contract, also for a search that
  // matches nothing: the "Sprocket" search below goes through here and still has to report ok.
  // Leaving `limit` at 0 means no limit, which is how the first test gets all 11 paths.
  std::vector<tarnxml::Message> messages;
  tarnxml::WhereUsedResult result = document.WhereUsed(what, limit, &messages);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(messages.empty());
  return result;
}

// The shared structure (SharedAssemblies) with the part P named "Pin" (ID
// item "PIN-6") and Q. P is used 11 times in T, A 3 times.
std::string SharedStructure() {
  // The fixture's A and B place parts with the ids P and Q, so both have to be defined here for
  // the structure to be complete. The order matters to the graph test, which expects P as
  // reference 3 and Q as reference 4, after T, A and B.
  const std::string ps = SharedAssemblies() + Part("P", "uP", "Pin", "F1", "PIN-6") + Part("Q", "uQ", "Q", "F2");
  return Document(ps, FileEntry("F1", "Pin.MORPart") + FileEntry("F2", "Q.MORPart"));
}

// --- where-used ---------------------------------------------------------------

TEST(WhereUsedTest, EveryPathAndTheTotalOfASharedStructure) {
  const auto document = ExchangeDocumentOf(SharedStructure());
  ASSERT_TRUE(document);
  const tarnxml::WhereUsedResult result = WhereUsed(*document, "Pin");
  ASSERT_EQ(1u, result.matches.size());
  EXPECT_EQ(
      "Pin (part, Pin.MORPart)\n"
      "  T > A.1 > P.1\n  T > A.1 > P.2\n  T > A.1 > P.3\n"
      "  T > A.2 > P.1\n  T > A.2 > P.2\n  T > A.2 > P.3\n"
      "  T > B.1 > A.1 > P.1\n  T > B.1 > A.1 > P.2\n  T > B.1 > A.1 > P.3\n"
      "  T > B.1 > P.1\n  T > B.1 > P.2\n"
      "  11 in T\n",
      RenderWhereUsed(result));

  // A sub-product is found through its copies too, and its own placements
  // below it are not walked.
  const tarnxml::WhereUsedResult a = WhereUsed(*document, "A");
  ASSERT_EQ(1u, a.matches.size());
  ASSERT_EQ(1u, a.matches[0].usedIn.size());
  EXPECT_EQ(3u, a.matches[0].usedIn[0].total);
  ASSERT_EQ(3u, a.matches[0].usedIn[0].paths.size());
  EXPECT_EQ((std::vector<std::string>{"T", "B.1", "A.1"}), a.matches[0].usedIn[0].paths[2]);

  // At the limit the paths stop and the total still counts every one.
  const tarnxml::WhereUsedResult limited = WhereUsed(*document, "Pin", 4);
  ASSERT_EQ(1u, limited.matches.size());
  EXPECT_EQ(4u, limited.matches[0].usedIn[0].paths.size());
  EXPECT_EQ(11u, limited.matches[0].usedIn[0].total);
  EXPECT_EQ(7u, limited.pathsLeftOut);
  EXPECT_THAT(RenderWhereUsed(limited), HasSubstr("  ... 7 more paths\n  11 in T\n"));
}

TEST(WhereUsedTest, AnswersToNameIdGlobalIdentifierAndFileName) {
  const auto document = ExchangeDocumentOf(SharedStructure());
  ASSERT_TRUE(document);
  for (const char* what : {"Pin", "PIN-6", "uP", "Pin.MORPart"}) {
    SCOPED_TRACE(what);
    const tarnxml::WhereUsedResult result = WhereUsed(*document, what);
    ASSERT_EQ(1u, result.matches.size());
    EXPECT_EQ("Pin", result.matches[0].name);
    EXPECT_EQ("PIN-6", result.matches[0].id);
    EXPECT_EQ("part", result.matches[0].kind);
    EXPECT_EQ("uP", result.matches[0].uniqueId);
    EXPECT_EQ(std::optional<std::string>("Pin.MORPart"), result.matches[0].file);
    ASSERT_EQ(1u, result.matches[0].usedIn.size());
    EXPECT_EQ("T", result.matches[0].usedIn[0].product);
    EXPECT_EQ("uT", result.matches[0].usedIn[0].uniqueId);
    EXPECT_EQ(11u, result.matches[0].usedIn[0].total);
  }
  // The top product itself answers and is placed by nothing.
  const tarnxml::WhereUsedResult top = WhereUsed(*document, "T");
  ASSERT_EQ(1u, top.matches.size());
  EXPECT_TRUE(top.matches[0].usedIn.empty());
  EXPECT_EQ("T (product)\n  placed by no product\n", RenderWhereUsed(top));
}

TEST(WhereUsedTest, SeveralThingsOfOneNameAndNoneAtAll) {
  // Two different parts named Bolt (two global identifiers), one in each of
  // two products; a third product places the first one twice.
  const auto document = ExchangeDocumentOf(Document(
      Reference("X", "uX", "X") + Instance("x1", "Bolt.1", "X", "B1") + Reference("Y", "uY", "Y") +
          Instance("y1", "Bolt.1", "Y", "B2") + Instance("y2", "Bolt.2", "Y", "B2") + Part("B1", "uB1", "Bolt", "F1") +
          Part("B2", "uB2", "Bolt", "F2") + Part("N", "uN", "Nut", "F3"),
      FileEntry("F1", "Bolt.MORPart") + FileEntry("F2", "bolts/Bolt.MORPart") + FileEntry("F3", "Nut.MORPart")));
  ASSERT_TRUE(document);
  const tarnxml::WhereUsedResult result = WhereUsed(*document, "Bolt");
  EXPECT_EQ(
      "Bolt (part, Bolt.MORPart, UniqueID uB1)\n"
      "  X > Bolt.1\n"
      "  1 in X\n"
      "\n"
      "Bolt (part, bolts/Bolt.MORPart, UniqueID uB2)\n"
      "  Y > Bolt.1\n  Y > Bolt.2\n"
      "  2 in Y\n",
      RenderWhereUsed(result));

  const tarnxml::WhereUsedResult near = WhereUsed(*document, "bolts");
  EXPECT_TRUE(near.matches.empty());
  EXPECT_THAT(near.nearest, ElementsAre("Bolt", "bolts/Bolt.MORPart"));
  EXPECT_TRUE(WhereUsed(*document, "Sprocket").nearest.empty());
}

// --- the bill of materials compared -------------------------------------------

// A top product T places the housing H `housings` times; H places `bolts`
// bolts named `boltName` and `washers` washers; the nut instance "n1" stands
// in H or, with `nutInTop`, in T.
std::string Housing(int housings, int bolts, int washers, const std::string& boltName, bool nutInTop) {
  // Ids, identifiers and instance names are built from the loop counters alone, so two calls with
  // different arguments give documents that differ just in what the arguments vary. The diff tests
  // depend on this: an identifier that changed between calls would show up as an extra difference.
  std::string ps = Reference("T", "uT", "Bike");
  for (int i = 0; i < housings; ++i)
    ps += Instance("th" + std::to_string(i), "Housing." + std::to_string(i + 1), "T", "H");
  // This condition and its opposite further down place the nut exactly once. Its instance keeps
  // the id "n1" and the name "Nut.1" under either parent, so before and after hold the same
  // instance in another place.
  if (nutInTop) ps += Instance("n1", "Nut.1", "T", "N");
  ps += Reference("H", "uH", "Housing");
  for (int i = 0; i < bolts; ++i) ps += Instance("hb" + std::to_string(i), "Bolt." + std::to_string(i + 1), "H", "B");
  for (int i = 0; i < washers; ++i)
    ps += Instance("hw" + std::to_string(i), "Washer." + std::to_string(i + 1), "H", "W");
  if (!nutInTop) ps += Instance("n1", "Nut.1", "H", "N");
  // The three parts are defined even when nothing places them. With `washers` at 0 the washer is
  // in the document but has no row in the bill of materials. B keeps its id, its identifier uB and
  // its file whatever `boltName` is, so a new name is still the same part.
  ps += Part("B", "uB", boltName, "F1") + Part("W", "uW", "Washer", "F1") + Part("N", "uN", "Nut", "F1");
  return Document(ps, FileEntry("F1", "parts.MORPart"));
}

TEST(BomDiffTest, EachKindOfChangeReadsAsWhatItIs) {
  struct Case {
    const char* what;
    std::string before, after;
    bool flat;
    std::string lines;
  };
  const std::string base = Housing(1, 4, 0, "Bolt", false);
  const Case cases[] = {
      {"the same", base, base, false, ""},
      {"a quantity", base, Housing(1, 6, 0, "Bolt", false), false,
       "Housing: Bolt 4 -> 6\n0 rows added, 0 removed, 1 changed\n"},
      {"a child added", base, Housing(1, 4, 2, "Bolt", false), false,
       "+ Housing: Washer 2\n1 row added, 0 removed, 0 changed\n"},
      {"a child removed", Housing(1, 4, 2, "Bolt", false), base, false,
       "- Housing: Washer 2\n0 rows added, 1 removed, 0 changed\n"},
      {"a part renamed", base, Housing(1, 4, 0, "Screw", false), false,
       "Housing: Bolt 4 -> Screw 4 (renamed)\n0 rows added, 0 removed, 1 changed\n"},
      {"an instance moved", base, Housing(1, 4, 0, "Bolt", true), false,
       "Bike: Nut 0 -> 1 (moved from Housing)\nHousing: Nut 1 -> 0 (moved to Bike)\n"
       "0 rows added, 0 removed, 2 changed\n"},
      // Flat: the totals per top product, multiplied down; the product's own
      // rows are the same, so the nested view sees only the housings.
      {"totals, flat", base, Housing(2, 4, 0, "Bolt", false), true,
       "Bike: Housing 1 -> 2\nBike: Bolt 4 -> 8\nBike: Nut 1 -> 2\n0 rows added, 0 removed, 3 changed\n"},
      {"totals, nested", base, Housing(2, 4, 0, "Bolt", false), false,
       "Bike: Housing 1 -> 2\n0 rows added, 0 removed, 1 changed\n"},
      {"a moved instance, flat: the total did not change", base, Housing(1, 4, 0, "Bolt", true), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = ExchangeDocumentOf(c.before);
    const auto after = ExchangeDocumentOf(c.after);
    ASSERT_TRUE(before && after);
    const tarnxml::BomDiff result = tarnxml::DiffBillsOfMaterials(*before, *after, c.flat, nullptr);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(c.flat, result.flat);
    EXPECT_EQ(c.lines, RenderBomDiff(result));
    EXPECT_EQ(c.lines.empty(), result.same);
  }
}

TEST(BomDiffTest, JsonNamesEveryFieldOfAChange) {
  const auto before = ExchangeDocumentOf(Housing(1, 4, 0, "Bolt", false));
  const auto after = ExchangeDocumentOf(Housing(1, 6, 0, "Screw", true));
  ASSERT_TRUE(before && after);
  const tarnxml::BomDiff result = tarnxml::DiffBillsOfMaterials(*before, *after, false, nullptr);
  const json parsed = json::parse(RenderBomDiffJson(result, "old.xml", "new.xml"));
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(false, parsed["same"]);
  EXPECT_EQ(false, parsed["flat"]);
  ASSERT_EQ(3u, parsed["changes"].size());
  const json& moved = parsed["changes"][0];
  EXPECT_EQ("changed", moved["change"]);
  EXPECT_EQ("Bike", moved["product"]);
  EXPECT_EQ("uT", moved["productUniqueId"]);
  EXPECT_EQ(json::array({"Housing"}), moved["movedFrom"]);
  const json& bolt = parsed["changes"][1];
  EXPECT_EQ("Screw", bolt["child"]);
  EXPECT_EQ("Bolt", bolt["oldChild"]);
  EXPECT_EQ("uB", bolt["childUniqueId"]);
  EXPECT_EQ("part", bolt["kind"]);
  EXPECT_EQ(4, bolt["old"]);
  EXPECT_EQ(6, bolt["new"]);
}

// --- the graph ------------------------------------------------------------------

TEST(GraphTest, EachReferenceOnceAndAnEdgePerPlacementWithItsCount) {
  const auto document = ExchangeDocumentOf(SharedStructure());
  ASSERT_TRUE(document);
  std::vector<tarnxml::Message> messages;
  const tarnxml::ProductStructure structure = document->Structure(&messages);
  ASSERT_TRUE(structure.ok);
  // T, A (written three times), B, Pin, Q; T alone at the top; A places P
  // three times and Q once.
  ASSERT_EQ(5u, structure.references.size());
  EXPECT_EQ((std::vector<uint64_t>{0}), structure.tops);
  const tarnxml::StructureReference& a = structure.references[1];
  EXPECT_EQ("A", a.name);
  ASSERT_EQ(4u, a.placements.size());
  EXPECT_EQ(3u, a.placements[2].reference);
  EXPECT_EQ("P.3", a.placements[2].instance);
  EXPECT_EQ(4u, a.placements[3].reference);
  EXPECT_EQ("Q.1", a.placements[3].instance);
  std::ostringstream dot;
  WriteTreeDot(structure, "job \"one\"\\TARNXML.xml", dot);
  const std::string text = dot.str();
  EXPECT_THAT(text, HasSubstr("label=\"job \\\"one\\\"\\\\TARNXML.xml\";"));
  // A is written three times and drawn once.
  size_t copies = 0;
  for (size_t at = text.find("label=\"A\\n"); at != std::string::npos; at = text.find("label=\"A\\n", at + 1)) ++copies;
  EXPECT_EQ(1u, copies);
  EXPECT_THAT(text, HasSubstr("n0 [label=\"T\\nproduct\", style=rounded];"));
  EXPECT_THAT(text, HasSubstr("[label=\"Pin\\npart, Pin.MORPart\"];"));
  // T places A twice and B once; A places P three times and Q once; B places A once, P twice.
  for (const char* edge : {"n0 -> n1 [label=\"2\"];", "n0 -> n2 [label=\"1\"];", "n1 -> n3 [label=\"3\"];",
                           "n1 -> n4 [label=\"1\"];", "n2 -> n1 [label=\"1\"];", "n2 -> n3 [label=\"2\"];"})
    EXPECT_THAT(text, HasSubstr(edge));
}

// --- through the program ------------------------------------------------------

// A copy of the example job, changed by `edit`, built in structure mode.
std::string BuiltExample(const ScratchFolder& scratch, const std::string& name,
                         const std::function<void(const fs::path&)>& edit = nullptr,
                         const std::vector<std::string>& options = {}) {
  // The seed is the same for each job built through this helper, so two jobs under comparison
  // differ in `edit` and `options` and in nothing else given to the build.
  return BuiltExampleCopy(scratch, name, "seed-1", edit, options);
}

// The README's "after": the frame renamed, a chain added to the bike, the
// manual removed, built with --update-child-mode remove.
void ReadmeAfter(const fs::path& job) {
  // Only the name attribute changes. The file is still Frame.MORPart, and so the comparison
  // reports a rename instead of one part removed and another added.
  Replace(job / "Frame.MORPart", "name=\"Frame\"", "name=\"AlloyFrame\"");
  // The chain is already used once inside the drivetrain. Placing it directly in the bike
  // therefore adds a row to the nested bill of materials, but raises an existing total from 1 to 2
  // in the flat one.
  Replace(job / "CityBike.MORProduct", "<Instance name=\"Drivetrain.1\"",
          "<Instance name=\"Spare.1\" reference=\"Chain.MORPart\"/>\n  <Instance name=\"Drivetrain.1\"");
  // Deleting the file is all that happens here; the build option is for the caller to pass.
  fs::remove(job / "owner_manual.pdf");
}

// The first of `names` found in PATH (or as given, when absolute), or "".
std::string FindProgram(const std::vector<std::string>& names) {
  // `getenv` gives a null pointer when the variable is not set. It is replaced by an empty text
  // below, since a stream cannot be built from null, and the search then finds nothing.
  const char* path = std::getenv("PATH");
  for (const std::string& name : names) {
    // A name with a leading slash is tested as it stands, without a walk through the folders, and
    // the next name gets its turn if it cannot be run.
    if (name[0] == '/') {
      if (::access(name.c_str(), X_OK) == 0) return name;
      continue;
    }
    std::stringstream folders(path ? path : "");
    std::string folder;
    // The order of `names` counts before the order of the folders: the whole of PATH is searched
    // for the first name before the second is tried. Empty entries, as between two colons, are
    // passed over.
    while (std::getline(folders, folder, ':'))
      if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  }
  // An empty text stands for "not found", and the callers turn it into a skipped test.
  return "";
}

TEST(WhereUsedProgramTest, RimOfTheExampleInBothWheels) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  // The job can be given as a folder or, as in the JSON run below, as the path of the document in
  // it. The example has one wheel with one rim, placed twice in the bike, so the rim counts 1 x 2
  // = 2.
  ProgramRun run = Tarnxml({"where-used", "Rim", job});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "Rim (part, Rim.MORPart)\n"
      "  CityBike > FrontWheel > Rim.1\n"
      "  CityBike > RearWheel > Rim.1\n"
      "  2 in CityBike\n",
      run.out);
  // By file name, as JSON.
  ProgramRun js = Tarnxml({"where-used", "--json", "Rim.MORPart", job + "/TARNXML.xml"});
  EXPECT_EQ(0, js.status) << js.err;
  // `what` repeats the text that was searched for, here a file name, while `name` in the match is
  // the name of the part that was found.
  const json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(true, parsed["ok"]);
  EXPECT_EQ("Rim.MORPart", parsed["what"]);
  ASSERT_EQ(1u, parsed["matches"].size());
  EXPECT_EQ("Rim", parsed["matches"][0]["name"]);
  EXPECT_EQ("part", parsed["matches"][0]["kind"]);
  ASSERT_EQ(1u, parsed["matches"][0]["usedIn"].size());
  const json& bike = parsed["matches"][0]["usedIn"][0];
  EXPECT_EQ("CityBike", bike["product"]);
  EXPECT_EQ(2, bike["total"]);
  // A path starts with the name of the top product and goes on with names of instances, so the
  // wheel appears as RearWheel and not as Wheel. The rear wheel is the second path, as in the text
  // output.
  EXPECT_EQ(json::array({"CityBike", "RearWheel", "Rim.1"}), bike["paths"][1]);

  // Finding nothing is a failure for a script: status 1, an empty standard output and the
  // suggestion in the error message.
  ProgramRun none = Tarnxml({"where-used", "rimm", job});
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("", none.out);
  EXPECT_EQ("tarnxml: error: no part or product of " + job + "/TARNXML.xml is named rimm (did you mean Rim?)\n",
            none.err);
  // With --json a failed search still prints a document, so that a reader of standard output gets
  // the reason as data. The suggestions are in `nearest` as a list and need not be cut out of the
  // message.
  ProgramRun noneJson = Tarnxml({"where-used", "--json", "rimm", job});
  EXPECT_EQ(1, noneJson.status);
  const json failed = json::parse(noneJson.out);
  EXPECT_EQ(false, failed["ok"]);
  EXPECT_EQ(json::array({"Rim"}), failed["nearest"]);
  ASSERT_EQ(1u, failed["messages"].size());
  // The error line and the JSON message have to be the same words; the line just adds the
  // program's prefix and a line break.
  EXPECT_EQ("tarnxml: error: " + failed["messages"][0]["text"].get<std::string>() + "\n", noneJson.err);
  // The path is never created, so this fails when the document is read and not in the search. The
  // output has to be JSON all the same.
  ProgramRun unreadable = Tarnxml({"where-used", "--json", "Rim", scratch / "missing"});
  EXPECT_EQ(1, unreadable.status);
  EXPECT_EQ(false, json::parse(unreadable.out)["ok"]);
}

// Fourteen levels, each product placing the next twice: 16384 paths to the
// part at the bottom, more than the program lists.
TEST(WhereUsedProgramTest, PathsStopAtTheLimitAndTheTotalCountsThemAll) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  std::string ps;
  // Products L0 to L13 each place the next one as A and as B, and the last places the part. Each
  // level doubles the number of paths, so 14 levels give 2^14 = 16384 from a document of just 14
  // products and one part.
  for (int level = 0; level < 14; ++level) {
    const std::string id = "L" + std::to_string(level);
    const std::string next = level == 13 ? "P" : "L" + std::to_string(level + 1);
    ps += Reference(id, "u" + id, id) + Instance(id + "a", "A", id, next) + Instance(id + "b", "B", id, next);
  }
  ps += Part("P", "uP", "Pin", "F1");
  const std::string document = scratch.Write("TARNXML.xml", Document(ps, FileEntry("F1", "Pin.MORPart")));
  ProgramRun run = Tarnxml({"where-used", "Pin", document});
  EXPECT_EQ(0, run.status) << run.err;
  std::vector<std::string> lines;
  std::stringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  // One heading, 10000 paths, the line for the paths left out and the total make 10003 lines. The
  // last path is therefore at index 10000, and the two closing lines are at 10001 and 10002. What
  // is left out is 16384 - 10000 = 6384.
  ASSERT_EQ(1u + 10000u + 2u, lines.size());
  // Depth first, the first path takes instance A at each of the 14 levels.
  EXPECT_EQ("  L0 > A > A > A > A > A > A > A > A > A > A > A > A > A > A", lines[1]);
  EXPECT_EQ("  ... 6384 more paths", lines[10001]);
  EXPECT_EQ("  16384 in L0", lines[10002]);
  ProgramRun js = Tarnxml({"where-used", "--json", "Pin", document});
  const json parsed = json::parse(js.out);
  // The limit holds for the JSON form too, with the same three numbers: 10000 listed, 6384 left
  // out, 16384 in all.
  EXPECT_EQ(6384, parsed["pathsLeftOut"]);
  EXPECT_EQ(16384, parsed["matches"][0]["usedIn"][0]["total"]);
  EXPECT_EQ(10000u, parsed["matches"][0]["usedIn"][0]["paths"].size());
}

TEST(BomDiffProgramTest, TheReadmeRevisionShowsTheAddedChainAndTheRename) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string before = BuiltExample(scratch, "before");
  const std::string after = BuiltExample(scratch, "after", ReadmeAfter, {"--update-child-mode", "remove"});
  // The status follows the habit of diff: 0 for no difference, 1 for differences and 2 for
  // trouble, so 1 is a success here and the error output has to be empty.
  ProgramRun run = Tarnxml({"diff", "--bom", before, after});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "CityBike: Frame 1 -> AlloyFrame 1 (renamed)\n"
      "+ CityBike: Chain 1\n"
      "1 row added, 0 removed, 1 changed\n",
      run.out);
  // The flat view adds the chain in the drivetrain to the new one in the bike, so the chain is a
  // changed total (1 -> 2) and no longer an added row. The removed manual is in neither view.
  ProgramRun flat = Tarnxml({"diff", "--bom", "--flat", before, after});
  EXPECT_EQ(1, flat.status) << flat.err;
  EXPECT_EQ("CityBike: Frame 1 -> AlloyFrame 1 (renamed)\nCityBike: Chain 1 -> 2\n0 rows added, 0 removed, 2 changed\n",
            flat.out);
  ProgramRun js = Tarnxml({"diff", "--bom", "--json", before, after});
  EXPECT_EQ(1, js.status);
  const json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  // The order is that of the text output, with the rename at index 0 and the added chain at index
  // 1.
  EXPECT_EQ(2u, parsed["changes"].size());
  EXPECT_EQ("added", parsed["changes"][1]["change"]);

  // A job compared with itself prints nothing at all, not even a line of zeros.
  ProgramRun same = Tarnxml({"diff", "--bom", before, before});
  EXPECT_EQ(0, same.status);
  EXPECT_EQ("", same.out);
  ProgramRun missing = Tarnxml({"diff", "--bom", before, scratch / "missing"});
  // An input that cannot be read must not look like a difference, so the status is 2 and not 1.
  EXPECT_EQ(2, missing.status);
  EXPECT_THAT(missing.err, HasSubstr("tarnxml: error: "));
  EXPECT_EQ("", missing.out);
  // With --json, a document says so too.
  ProgramRun missingJson = Tarnxml({"diff", "--bom", "--json", before, scratch / "missing"});
  EXPECT_EQ(2, missingJson.status);
  const json failed = json::parse(missingJson.out);
  EXPECT_EQ(1, failed["version"]);
  EXPECT_EQ(false, failed["ok"]);
  ASSERT_EQ(1u, failed["messages"].size());
  EXPECT_EQ("error", failed["messages"][0]["severity"]);
  EXPECT_THAT(failed["messages"][0]["file"].get<std::string>(), HasSubstr("missing"));
  // This message has its file in a field of its own, and the error line joins the prefix, the file
  // and the text. The failed where-used search above has a line without that file part.
  EXPECT_EQ(missingJson.err, "tarnxml: error: " + failed["messages"][0]["file"].get<std::string>() + ": " +
                                 failed["messages"][0]["text"].get<std::string>() + "\n");
}

TEST(TreeDotProgramTest, TheExampleDrawsWithDot) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  ProgramRun run = Tarnxml({"tree", "--dot", job});
  // The job folder is accepted in place of the document. Everything below reads this output, so a
  // failed run ends the test.
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_THAT(run.out, HasSubstr("[label=\"Wheel\\nproduct, Wheel.MORProduct\", style=rounded];"));
  EXPECT_THAT(run.out, HasSubstr("n0 -> n2 [label=\"2\"];"));  // both wheels: one edge, count 2
  const std::string dot = FindProgram({"dot"});
  // The checks of the raw text come before this point, so they also run on a machine without dot.
  // What is skipped is the proof that the real tool accepts the graph.
  if (dot.empty()) GTEST_SKIP() << "dot (Debian graphviz) is not installed; scripts/setup --test installs it";
  const std::string graph = scratch.Write("bike.dot", run.out);
  ProgramRun drawn = RunProgram(dot, {"-Tsvg", "-o", scratch / "bike.svg", graph});
  ASSERT_EQ(0, drawn.status) << drawn.err;
  // dot can complain on its error output and still end with status 0, so silence is checked
  // separately.
  EXPECT_EQ("", drawn.err);
  const std::string svg = ReadWholeFile(scratch / "bike.svg");
  EXPECT_THAT(svg, HasSubstr("<svg"));
  // The names have to reach the picture as readable text, from the top product down to parts.
  for (const char* name : {"CityBike", "Wheel", "Rim", "SeatPost"}) EXPECT_THAT(svg, HasSubstr(name));
}

// `text` as XML character data.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

// What Graphviz draws of each node of `graph` (DOT text), read back from its
// JSON form: the lines of the label's text, by node name ("n0", ...), and
// the graph's own label under "".
std::map<std::string, std::vector<std::string>> DrawnLabels(const std::string& dot, const ScratchFolder& scratch,
                                                            const std::string& graph) {
  std::map<std::string, std::vector<std::string>> drawn;
  ProgramRun run = RunProgram(dot, {"-Tjson", scratch.Write("names.dot", graph)});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  const json read = json::parse(run.out);
  auto texts = [](const json& object) {
    std::vector<std::string> lines;
    if (object.contains("_ldraw_"))
      for (const json& op : object["_ldraw_"])
        if (op["op"] == "T") lines.push_back(op["text"]);
    return lines;
  };
  drawn[""] = texts(read);
  for (const json& object : read["objects"]) drawn[object["name"].get<std::string>()] = texts(object);
  return drawn;
}

// Names that look like entities, DOT's own escapes or markup are drawn as
// they stand, in the graph's label too.
TEST(TreeDotProgramTest, EveryNameIsDrawnAsItIs) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::vector<std::string> names = {"&lt;",       "R&amp;D",  "&copy; 2024",   "&#65;",
                                          "&#x42;",     "a & b; c", "back\\N slash", "\\l\\r\\n\\G",
                                          "say \"hi\"", "<b>x</b>", "end\\",         "caf\xc3\xa9 & cr\xc3\xa8me"};
  std::string nodes = Reference("T", "uT", XmlText("Top & <Co>"));
  std::string files;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i);
    nodes += Instance("i" + n, "p" + n, "T", "P" + n) + Part("P" + n, "u" + n, XmlText(names[i]), "F" + n);
    files += FileEntry("F" + n, XmlText(names[i]) + ".MORPart");
  }
  const std::string folder = scratch / "R&amp;D";
  fs::create_directories(folder);
  scratch.Write("R&amp;D/TARNXML.xml", Document(nodes, files));
  ProgramRun run = Tarnxml({"tree", "--dot", folder});
  ASSERT_EQ(0, run.status) << run.err;
  const std::string dot = FindProgram({"dot"});
  if (dot.empty()) GTEST_SKIP() << "dot (Debian graphviz) is not installed; scripts/setup --test installs it";
  const auto drawn = DrawnLabels(dot, scratch, run.out);
  EXPECT_EQ(std::vector<std::string>{folder + "/TARNXML.xml"}, drawn.at(""));
  EXPECT_EQ((std::vector<std::string>{"Top & <Co>", "product"}), drawn.at("n0"));
  ASSERT_EQ(names.size() + 1, drawn.size() - 1);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ((std::vector<std::string>{names[i], "part, " + names[i] + ".MORPart"}),
              drawn.at("n" + std::to_string(i + 1)));
  }
}

// Reads every sheet of a workbook with openpyxl: JSON of [{name, freeze,
// filter, rows: [[cell, ...]]}] with each cell's value and type.
const char kReadWorkbook[] = R"(
import json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    rows = [[{"value": cell.value, "type": type(cell.value).__name__} for cell in row] for row in sheet.iter_rows()]
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items()}
    sheets.append({"name": sheet.title, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref,
                   "rows": rows, "widths": widths})
print(json.dumps(sheets))
)";

// The CSV of `bom --csv` as rows of fields (no field of the example is quoted).
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  // Splitting at plain commas is enough under the condition above. If a field of the example ever
  // gets a comma or a quote in it, this function has to learn quoting first.
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    // `getline` cuts at the line feed, so with CRLF line ends the carriage return would stay on
    // the last field and spoil the comparison with the sheet.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream cells(line);
    std::string field;
    while (std::getline(cells, field, ',')) fields.push_back(field);
    // `getline` yields no empty field after a trailing comma: "1,Chain," would give two fields
    // instead of three. The missing one is added here, so that a row without a file is as long as
    // the others.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// Brings a sheet into the form that `CsvRows` returns, so that both can be compared directly: an
// empty cell becomes an empty text, a text stays as it is, and a number is written out, 2 as "2".
// The loss of the cell types is made up for by the separate type checks in the test.
std::vector<std::vector<std::string>> SheetRows(const json& sheet) {
  std::vector<std::vector<std::string>> rows;
  for (const json& row : sheet["rows"]) {
    std::vector<std::string> fields;
    for (const json& cell : row) {
      const json& value = cell["value"];
      fields.push_back(value.is_null() ? "" : value.is_string() ? value.get<std::string>() : value.dump());
    }
    rows.push_back(fields);
  }
  return rows;
}

TEST(BomWorkbookProgramTest, ReadsBackEqualToTheCsv) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  // A second top product with a name a sheet cannot carry as it is.
  const std::string job = BuiltExample(scratch, "citybike", [](const fs::path& to) {
    std::ofstream(to / "Spares.MORProduct") << "<DesignDocument name=\"Spares: [kit]/2026\">\n"
                                               "  <Instance name=\"Chain.1\" reference=\"Chain.MORPart\"/>\n"
                                               "  <Instance name=\"Chain.2\" reference=\"Chain.MORPart\"/>\n"
                                               "</DesignDocument>\n";
  });
  const std::string book = scratch / "bom.xlsx";
  ProgramRun run = Tarnxml({"bom", job, "--xlsx", book});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(book + "\n", run.out);

#if defined(_WIN32)
  GTEST_SKIP() << "the workbook is read back with the Linux python3's openpyxl, which a Windows program cannot run";
#endif
  const std::string python = FindProgram({"/usr/bin/python3", "python3"});
  ProgramRun probe = python.empty() ? ProgramRun() : RunProgram(python, {"-c", "import openpyxl"});
  if (probe.status != 0)
    GTEST_SKIP()
        << "python3 with openpyxl (Debian python3-openpyxl) is not installed; scripts/setup --test installs it";
  ProgramRun read = RunProgram(python, {scratch.Write("read.py", kReadWorkbook), book});
  ASSERT_EQ(0, read.status) << read.err;
  const json sheets = json::parse(read.out);
  ASSERT_EQ(3u, sheets.size());
  EXPECT_EQ("CityBike", sheets[0]["name"]);
  EXPECT_EQ("Spares_ _kit__2026", sheets[1]["name"]);
  EXPECT_EQ("flat", sheets[2]["name"]);

  // The nested CSV split at each top product, then the flat CSV.
  std::vector<std::vector<std::vector<std::string>>> expected(1);
  const auto nested = CsvRows(Tarnxml({"bom", "--csv", job}).out);
  for (size_t i = 1; i < nested.size(); ++i) {
    if (nested[i][0] == "0" && i > 1) expected.emplace_back();
    expected.back().push_back(nested[i]);
  }
  expected.push_back({});
  const auto flat = CsvRows(Tarnxml({"bom", "--flat", "--csv", job}).out);
  expected.back().assign(flat.begin() + 1, flat.end());
  ASSERT_EQ(3u, expected.size());
  for (size_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(sheets[s]["name"].get<std::string>());
    std::vector<std::vector<std::string>> rows = SheetRows(sheets[s]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(nested[0], rows[0]);  // the header
    rows.erase(rows.begin());
    EXPECT_EQ(expected[s], rows);
    EXPECT_EQ("A2", sheets[s]["freeze"]);
    EXPECT_EQ("A1:F" + std::to_string(rows.size() + 1), sheets[s]["filter"]);
    for (const json& row : sheets[s]["rows"]) {
      if (&row == &sheets[s]["rows"][0]) continue;
      EXPECT_EQ("int", row[0]["type"]);  // level
      EXPECT_EQ("int", row[4]["type"]);  // quantity
    }
  }
  // Columns as wide as their longest text: "Drivetrain.MORProduct" in the file column.
  EXPECT_GT(sheets[0]["widths"]["F"].get<double>(), sheets[0]["widths"]["A"].get<double>());
  EXPECT_GE(sheets[0]["widths"]["F"].get<double>(), 21.0);
}

// `text` `count` times over.
std::string Times(const std::string& text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

const char kGrin[] = "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 code units

// The sheets of `book` as kReadWorkbook gives them, each text cell also as
// the spreadsheet shows it ("shown": its _xHHHH_ escapes read); null when
// python3 with openpyxl is not there.
json ReadWorkbook(const ScratchFolder& scratch, const std::string& book) {
#if defined(_WIN32)
  return json();  // the Linux python3 cannot be run from a Windows program
#endif
  const std::string python = FindProgram({"/usr/bin/python3", "python3"});
  ProgramRun probe = python.empty() ? ProgramRun() : RunProgram(python, {"-c", "import openpyxl"});
  if (probe.status != 0) return json();
  const std::string shown = std::string(kReadWorkbook) + R"(
from openpyxl.utils.escape import unescape
for sheet in sheets:
    for row in sheet["rows"]:
        for cell in row:
            if isinstance(cell["value"], str):
                cell["shown"] = unescape(cell["value"])
print(json.dumps(sheets))
)";
  ProgramRun read = RunProgram(python, {scratch.Write("read_shown.py", shown), book});
  EXPECT_EQ(0, read.status) << read.err;
  // The reader prints the sheets twice: as read, then with what is shown.
  std::stringstream lines(read.out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  return json::parse(last);
}

#if defined(_WIN32)
const char kNoOpenpyxl[] =
    "the workbook is read back with the Linux python3's openpyxl, which a Windows program cannot run";
#else
const char kNoOpenpyxl[] =
    "python3 with openpyxl (Debian python3-openpyxl) is not installed; scripts/setup --test installs it";
#endif

// Totals up to 15 digits are numbers; longer ones, which a number cell
// does not keep to the last digit, are their digits as text, to 2^64 - 1.
TEST(BomWorkbookProgramTest, TotalsAreExactAsNumbersOrAsText) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  // P0 ... P15, each placing the next ten times: P15 is placed 10^15 times.
  // Each places the nut nine times and, but P15, the bolt nine times:
  // 9 * 1111111111111111 nuts and 9 * 111111111111111 bolts. Q0 ... Q63,
  // each placing the next twice and the rivet once: 2^64 - 1 rivets.
  std::string nodes;
  for (int i = 0; i <= 15; ++i) {
    const std::string p = "P" + std::to_string(i);
    nodes += Reference(p, "u" + p, p);
    for (int k = 0; k < 10 && i < 15; ++k)
      nodes += Instance(p + "p" + std::to_string(k), "next", p, "P" + std::to_string(i + 1));
    for (int k = 0; k < 9; ++k) {
      nodes += Instance(p + "n" + std::to_string(k), "nut", p, "Nut");
      if (i < 15) nodes += Instance(p + "b" + std::to_string(k), "bolt", p, "Bolt");
    }
  }
  for (int i = 0; i <= 63; ++i) {
    const std::string q = "Q" + std::to_string(i);
    nodes += Reference(q, "u" + q, q) + Instance(q + "r", "rivet", q, "Rivet");
    for (int k = 0; k < 2 && i < 63; ++k)
      nodes += Instance(q + "q" + std::to_string(k), "next", q, "Q" + std::to_string(i + 1));
  }
  nodes += Part("Bolt", "uB", "Bolt", "F1") + Part("Nut", "uN", "Nut", "F1") + Part("Rivet", "uR", "Rivet", "F1");
  const std::string document = scratch.Write("totals.xml", Document(nodes, FileEntry("F1", "Hardware.MORPart")));
  const std::string book = scratch / "totals.xlsx";
  ProgramRun run = Tarnxml({"bom", document, "--xlsx", book});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(book + "\n", run.out);
  // P15, the nuts, Q50 ... Q63 and the rivets.
  EXPECT_EQ(
      "tarnxml: warning: 17 numbers have more than 15 digits, more than a number cell keeps exactly; written "
      "as text\n",
      run.err);

  const json sheets = ReadWorkbook(scratch, book);
  if (sheets.is_null()) GTEST_SKIP() << kNoOpenpyxl;
  ASSERT_EQ(3u, sheets.size());
  ASSERT_EQ("flat", sheets[2]["name"]);
  std::map<std::string, json> quantity;  // by name, in the flat sheet
  for (const json& row : sheets[2]["rows"]) quantity[row[1]["value"].get<std::string>()] = row[4];
  struct Case {
    const char* name;
    const char* digits;
    bool number;
  };
  const Case cases[] = {
      {"P14", "100000000000000", true},      {"P15", "1000000000000000", false},
      {"Bolt", "999999999999999", true},     {"Nut", "9999999999999999", false},
      {"Q49", "562949953421312", true},      {"Q50", "1125899906842624", false},
      {"Q63", "9223372036854775808", false}, {"Rivet", "18446744073709551615", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1u, quantity.count(c.name));
    const json& cell = quantity[c.name];
    EXPECT_EQ(c.number ? "int" : "str", cell["type"]);
    EXPECT_EQ(c.digits, cell["value"].is_string() ? cell["value"].get<std::string>() : cell["value"].dump());
  }
  // Every total as the CSV has it, a number exactly when it has 15 digits or fewer.
  const auto csv = CsvRows(Tarnxml({"bom", "--flat", "--csv", document}).out);
  const std::vector<std::vector<std::string>> rows = SheetRows(sheets[2]);
  EXPECT_EQ(csv, rows);
  for (size_t r = 1; r < rows.size(); ++r)
    EXPECT_EQ(rows[r][4].size() <= 15 ? "int" : "str", sheets[2]["rows"][r][4]["type"]) << rows[r][4];
}

// Names the spreadsheet would refuse as sheet names, or show otherwise in a
// cell, make a workbook it opens, with every name as it stands; the
// workbook library prints nothing.
TEST(BomWorkbookProgramTest, AnyNameMakesAWorkbookThatShowsItAsItStands) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string grins = Times(kGrin, 20);
  const std::vector<std::string> names = {
      std::string(30, 'x') + "'tail", "History", "Caf\xc3\xa9", "CAF\xc3\x89", "_x0041_ & <b>", grins, "a]b:c",
      std::string(40000, 'n')};
  const std::vector<std::string> sheetNames = {
      std::string(30, 'x'), "History (2)", "Caf\xc3\xa9", "CAF\xc3\x89 (2)", "_x0041_ & <b>", Times(kGrin, 15), "a_b_c",
      std::string(31, 'n'), "flat"};
  std::string nodes;
  for (size_t i = 0; i < names.size(); ++i)
    nodes += Reference("T" + std::to_string(i), "u" + std::to_string(i), XmlText(names[i]));
  const std::string document = scratch.Write("names.xml", Document(nodes));
  const std::string book = scratch / "names.xlsx";
  ProgramRun run = Tarnxml({"bom", document, "--xlsx", book});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(book + "\n", run.out);
  // The 40,000 n are cut in the name and the ID cell, of its sheet and of the flat one.
  EXPECT_EQ(
      "tarnxml: warning: 4 texts are longer than a cell holds (32767 characters) and cut to fit; bom --csv has "
      "them whole\n",
      run.err);

  const json sheets = ReadWorkbook(scratch, book);
  if (sheets.is_null()) GTEST_SKIP() << kNoOpenpyxl;
  ASSERT_EQ(sheetNames.size(), sheets.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(sheetNames[i]);
    EXPECT_EQ(sheetNames[i], sheets[i]["name"]);
    ASSERT_EQ(2u, sheets[i]["rows"].size());
    const std::string shown = sheets[i]["rows"][1][1]["shown"];
    EXPECT_EQ(names[i].substr(0, 32767), shown);
  }
}

TEST(BomWorkbookTest, SheetNamesExcelAccepts) {
  SheetNames names;
  EXPECT_EQ("flat", names.Add("flat"));
  EXPECT_EQ("a_b_c_d_e_f_g", names.Add("a[b]c:d*e?f/g"));
  EXPECT_EQ("FLAT (2)", names.Add("FLAT"));
  EXPECT_EQ("product", names.Add("''"));
  EXPECT_EQ("A name that is longer than thir", names.Add("A name that is longer than thirty-one characters"));
  EXPECT_EQ("A name that is longer than  (2)", names.Add("A name that is longer than thirty-one characters"));
  // Thirty-one characters, not bytes.
  const std::string wide = names.Add(std::string(40, 'x') + "\xc3\xa9");
  EXPECT_EQ(std::string(31, 'x'), wide);
  EXPECT_EQ("\xc3\xa9t\xc3\xa9", names.Add("\xc3\xa9t\xc3\xa9"));
}

// Each row adds its names in order to a workbook that has a sheet "flat".
TEST(BomWorkbookTest, SheetNamesTheSpreadsheetRefusesAreMadeValid) {
  const std::string x30(30, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> sheets;
  };
  const Case cases[] = {
      {"an apostrophe left at the end by the cut", {x30 + "'tail"}, {x30}},
      {"apostrophes at both ends", {"'quoted'", "''x'''"}, {"quoted", "x"}},
      {"History in any case is the spreadsheet's own",
       {"History", "HISTORY", "history (2)"},
       {"History (2)", "HISTORY (3)", "history (2) (2)"}},
      {"letter case beyond ASCII",
       {"Caf\xc3\xa9", "CAF\xc3\x89", "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1",
        "\xce\x91\xce\x98\xce\x89\xce\x9d\xce\x91", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0",
        "\xd0\x9c\xd0\x9e\xd0\xa1\xd0\x9a\xd0\x92\xd0\x90"},
       {"Caf\xc3\xa9", "CAF\xc3\x89 (2)", "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1",
        "\xce\x91\xce\x98\xce\x89\xce\x9d\xce\x91 (2)", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0",
        "\xd0\x9c\xd0\x9e\xd0\xa1\xd0\x9a\xd0\x92\xd0\x90 (2)"}},
      {"31 UTF-16 code units, a character never cut in two",
       {Times(kGrin, 20), "a" + Times(kGrin, 20), Times(kGrin, 20)},
       {Times(kGrin, 15), "a" + Times(kGrin, 15), Times(kGrin, 13) + " (2)"}},
      {"an accent stays with its letter", {x30 + "e\xcc\x81"}, {x30}},
      {"a joined emoji is not cut after its joiner",
       {std::string(29, 'x') + "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"},
       {std::string(29, 'x')}},
      {"control characters and invalid UTF-8", {"a\tb\nc\x7f", "bad\xff"}, {"a_b_c_", "bad\xef\xbf\xbd"}},
      {"a name that looks numbered", {"A", "A (2)", "A", "a"}, {"A", "A (2)", "A (3)", "a (4)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetNames names;
    names.Add("flat");
    std::vector<std::string> sheets;
    for (const std::string& name : c.names) sheets.push_back(names.Add(name));
    EXPECT_EQ(c.sheets, sheets);
  }
  // A thousand repeats of one name: each its own number.
  SheetNames names;
  std::string last;
  for (int i = 0; i < 1000; ++i) last = names.Add("Bolt");
  EXPECT_EQ("Bolt (1000)", last);
}

TEST(BomWorkbookTest, CellsShowTheirTextAsItStands) {
  struct Case {
    std::string text;
    std::string cell;
    bool cut;
  };
  const Case cases[] = {
      {"Bolt _1_ x_y", "Bolt _1_ x_y", false},
      // The spreadsheet reads _xHHHH_ as the character HHHH; _x005F_ is an underscore.
      {"_x0041_", "_x005F_x0041_", false},
      {"a_X00e9_b", "a_x005F_X00e9_b", false},
      {"_x005F_x0041_", "_x005F_x005F_x005F_x0041_", false},
      {"_x00g1_ _x0041", "_x00g1_ _x0041", false},
      {"bad\xff", "bad\xef\xbf\xbd", false},
      {std::string(32767, 'a'), std::string(32767, 'a'), false},
      {std::string(40000, 'a'), std::string(32767, 'a'), true},
      // UTF-16 code units: 16,383 whole characters of two.
      {Times(kGrin, 20000), Times(kGrin, 16383), true},
      {std::string(32766, 'a') + "e\xcc\x81", std::string(32766, 'a'), true},
      // The escapes count as the workbook library counts them: 2,520 of 13.
      {Times("_x0041_", 5000), Times("_x005F_x0041_", 2520) + "_", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    bool cut = !c.cut;
    EXPECT_EQ(c.cell, CellText(c.text, cut));
    EXPECT_EQ(c.cut, cut);
  }
}

// --- the report page in a real browser ------------------------------------------

// What the driver saw in the page, or null when Chromium is not there (the
// reason in `skip`). The page is copied with an error catcher before its
// script and the driver after it; the browser's console must stay silent.
json RenderInChromium(const ScratchFolder& scratch, const std::string& page, std::string& skip) {
  const std::string chromium = FindProgram({"chromium", "chromium-browser"});
  const std::string timeout = FindProgram({"timeout"});
  if (chromium.empty() || timeout.empty()) {
    skip = "chromium is not installed; scripts/setup --test installs it";
    return nullptr;
  }
  std::string html = ReadWholeFile(page);
  const std::string head = "<head>";
  EXPECT_NE(std::string::npos, html.find(head));
  html.insert(html.find(head) + head.size(),
              "<script>window.__reportErrors = []; window.addEventListener(\"error\", function (e) "
              "{ window.__reportErrors.push(String(e.message)); });</script>");
  const std::string tail = "</body>";
  EXPECT_NE(std::string::npos, html.rfind(tail));
  html.insert(
      html.rfind(tail),
      "<script>" + ReadWholeFile(std::string(TARNXML_SOURCE_DIR) + "/tests/support/report_driver.js") + "</script>");
  const std::string driven = scratch.Write(fs::path(page).filename().generic_string() + ".driven.html", html);
  // A profile of its own, so that tests running at once do not share one;
  // the bound is for a hang only.
  ProgramRun run = RunProgram(timeout, {"120", chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                        "--user-data-dir=" + (scratch / "profile"), "--enable-logging=stderr", "--v=0",
                                        "--dump-dom", "file://" + driven});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("CONSOLE"))) << "the page wrote to the console";
  const std::string open = "<pre id=\"test-results\">";
  const size_t at = run.out.rfind(open);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no results in the rendered page:\n" << run.out.substr(0, 2000);
    return json::object();
  }
  const size_t end = run.out.find("</pre>", at);
  return json::parse(run.out.substr(at + open.size(), end - at - open.size()));
}

TEST(ReportProgramTest, TheExampleRendersInChromiumAndReacts) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  const std::string page = scratch / "report.html";
  ProgramRun run = Tarnxml({"report", job, "-o", page});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(page + "\n", run.out);
  const std::string html = ReadWholeFile(page);
  // Self-contained: nothing is fetched from anywhere, and the data is there once.
  for (const char* fetch : {"src=", "href=", "http://", "https://", "@import", "url("})
    EXPECT_THAT(html, Not(HasSubstr(fetch)));
  EXPECT_EQ(html.find("\"refs\""), html.rfind("\"refs\""));

  std::string skip;
  const json seen = RenderInChromium(scratch, page, skip);
  if (seen.is_null()) GTEST_SKIP() << skip;
  EXPECT_EQ(json::array(), seen["errors"]);
  EXPECT_EQ("tarnxml report: " + job + "/TARNXML.xml", seen["title"]);
  EXPECT_THAT(seen["counts"].get<std::vector<std::string>>(),
              ElementsAre("5 product placements of 4 products", "8 part placements of 6 parts", "12 instances",
                          "1 drawing", "1 process", "6 documents", "20 files"));
  // The top product is open; its sub-products are closed and not drawn yet.
  const std::vector<std::string> entries = seen["entries"];
  ASSERT_EQ(14u, entries.size());
  EXPECT_EQ("CityBike (product, CityBike.MORProduct)", entries[0]);
  EXPECT_EQ("FrontWheel \u2192 Wheel (product, Wheel.MORProduct)", entries[2]);
  EXPECT_EQ("owner_manual (document, owner_manual.pdf)", entries[13]);
  EXPECT_EQ(1, seen["listsDrawn"]);
  // Opened, every entry of the tree is there: the README's 22 lines but the head and counts.
  const std::vector<std::string> opened = seen["opened"];
  EXPECT_EQ(21u, opened.size());
  EXPECT_EQ("Rim.1 \u2192 Rim (part, Rim.MORPart)", opened[3]);
  // The filter keeps what leads to a match, opened, and marks the match.
  EXPECT_THAT(
      seen["filtered"].get<std::vector<std::string>>(),
      ElementsAre("CityBike (product, CityBike.MORProduct)", "FrontWheel \u2192 Wheel (product, Wheel.MORProduct)",
                  "Rim.1 \u2192 Rim (part, Rim.MORPart)", "RearWheel \u2192 Wheel (product, Wheel.MORProduct)",
                  "Rim.1 \u2192 Rim (part, Rim.MORPart)"));
  EXPECT_THAT(seen["marks"].get<std::vector<std::string>>(), ElementsAre("Rim", "Rim", "Rim", "Rim", "Rim", "Rim"));
  EXPECT_EQ(json::array(), seen["filteredNothing"]);
  EXPECT_EQ("Nothing matches the filter.", seen["treeNote"]);
  // The flat bill of materials, in its order, then sorted by quantity and by name.
  EXPECT_THAT(seen["bomHeader"].get<std::vector<std::string>>(),
              ElementsAre("product", "name", "ID", "kind", "quantity", "file"));
  EXPECT_THAT(
      seen["bomNames"].get<std::vector<std::string>>(),
      ElementsAre("Frame", "Wheel", "Rim", "Hub", "Drivetrain", "Crankset", "Chain", "SaddleAssembly", "SeatPost"));
  EXPECT_THAT(seen["sortedUp"].get<std::vector<std::string>>(),
              ElementsAre("1", "1", "1", "1", "1", "1", "2", "2", "2"));
  EXPECT_EQ(1, seen["sortUp"]);
  EXPECT_THAT(seen["sortedDown"].get<std::vector<std::string>>(),
              ElementsAre("2", "2", "2", "1", "1", "1", "1", "1", "1"));
  EXPECT_THAT(
      seen["sortedByName"].get<std::vector<std::string>>(),
      ElementsAre("Chain", "Crankset", "Drivetrain", "Frame", "Hub", "Rim", "SaddleAssembly", "SeatPost", "Wheel"));
  EXPECT_THAT(seen["bomFiltered"].get<std::vector<std::string>>(), ElementsAre("Wheel"));
  EXPECT_EQ(false, seen["diffShown"]);
  // Given a folder, the check's warning, under its kind.
  EXPECT_EQ(true, seen["warningsShown"]);
  ASSERT_EQ(2u, seen["warnings"].size());
  EXPECT_EQ("1 missing document", seen["warnings"][0]);
  EXPECT_THAT(seen["warnings"][1].get<std::string>(), HasSubstr("instance 'Light.1' places 'DynamoLight.MORPart'"));
}

TEST(ReportProgramTest, DifferencesInColourAndWordAndNamesAsText) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string before = BuiltExample(scratch, "before");
  // The after job also holds a part whose name is markup.
  const std::string after = BuiltExample(scratch, "after", [](const fs::path& job) {
    ReadmeAfter(job);
    // In the XML file the name has to be escaped. After reading it is `<script>alert(1)</script> &
    // <b>`, which would start a script if it went into the page as markup.
    Replace(job / "Hub.MORPart", "name=\"Hub\"", "name=\"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;b&gt;\"");
  });
  const std::string page = scratch / "report.html";
  // The report is about the after job, and --against names the earlier state, so added means
  // present in after and not in before.
  ProgramRun run = Tarnxml({"report", after + "/TARNXML.xml", "--against", before, "-o", page});
  ASSERT_EQ(0, run.status) << run.err;
  const std::string html = ReadWholeFile(page);
  // The raw tag may not occur in the embedded data either: inside a script element a browser ends
  // the script at the first closing tag, quoted or not.
  EXPECT_THAT(html, Not(HasSubstr("<script>alert")));
  EXPECT_THAT(html, Not(HasSubstr("<b>")));

  std::string skip;
  const json seen = RenderInChromium(scratch, page, skip);
  if (seen.is_null()) GTEST_SKIP() << skip;
  EXPECT_EQ(json::array(), seen["errors"]);
  // The catcher, the data, the page's script and the driver: no script from a name.
  EXPECT_EQ(4, seen["scripts"]);
  // The name is not dropped or altered: the reader sees it character by character as text.
  EXPECT_THAT(seen["bomNames"].get<std::vector<std::string>>(), ::testing::Contains("<script>alert(1)</script> & <b>"));
  EXPECT_EQ(false, seen["warningsShown"]);  // a document, not a folder: no check
  EXPECT_EQ(true, seen["diffShown"]);
  // Collects one background for each word, the last one seen, for the comparison of the three
  // colours at the end.
  std::map<std::string, std::string> backgroundOf;
  bool addedChain = false, renamedFrame = false, removedManual = false;
  for (const json& change : seen["changes"]) {
    // A change without a word becomes an empty text here, because reading null as a string would
    // throw and end the test without saying which change it was. The class name check then reports
    // it.
    const std::string word = change["word"].is_null() ? "" : change["word"].get<std::string>();
    const std::string text = change["text"];
    EXPECT_EQ("change-" + word, change["className"]) << text;
    EXPECT_EQ(0u, text.find(word)) << "each change leads with its word: " << text;
    backgroundOf[word] = change["background"];
    // The page has two lists. The added chain and the renamed frame are looked for in that of the
    // bill of materials, and the removed manual in the general one, since a document is no row of
    // the bill of materials.
    if (change["list"] == "bom-diff" && word == "added" && text == "added CityBike: Chain 1") addedChain = true;
    if (change["list"] == "bom-diff" && word == "changed" && text.find("Frame 1 -> AlloyFrame 1") != std::string::npos)
      renamedFrame = true;
    if (change["list"] == "diff" && word == "removed" && text.find("owner_manual") != std::string::npos)
      removedManual = true;
  }
  EXPECT_TRUE(addedChain);
  EXPECT_TRUE(renamedFrame);
  EXPECT_TRUE(removedManual);
  // These come first because `operator[]` creates an empty entry for a word that never occurred,
  // and an empty background would pass as different from the others.
  ASSERT_EQ(1u, backgroundOf.count("added"));
  ASSERT_EQ(1u, backgroundOf.count("removed"));
  ASSERT_EQ(1u, backgroundOf.count("changed"));
  EXPECT_NE(backgroundOf["added"], backgroundOf["removed"]);
  EXPECT_NE(backgroundOf["added"], backgroundOf["changed"]);
  EXPECT_NE(backgroundOf["removed"], backgroundOf["changed"]);
}

// The README shows the screenshot of the example's report.
TEST(ReportProgramTest, TheReadmeShowsTheCheckedInScreenshot) {
  const std::string png = ReadWholeFile(std::string(TARNXML_SOURCE_DIR) + "/doc/report.png");
  ASSERT_GT(png.size(), 8u);
  // These eight bytes are the signature that starts every PNG file, so a text or an image of
  // another format under this name fails. The size check before it asks for at least one byte more
  // than the signature.
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
  EXPECT_NE(std::string::npos, ReadWholeFile(std::string(TARNXML_SOURCE_DIR) + "/README.md").find("](doc/report.png)"))
      << "README.md does not show doc/report.png";
}

// --- what cannot be shown or written -------------------------------------------

TEST(RevisionViewsProgramTest, BadInputIsAClearErrorAndNothingIsWritten) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  const std::string bare = scratch.Write("bare.xml", "<TARNXML/>\n");
  const std::string file = scratch.Write("plain.txt", "not a folder");
  fs::create_directory(scratch / "out");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string says;
    std::string notWritten;  // a file that must not appear
  };
  const Case cases[] = {
      {"where-used of a missing file", {"where-used", "Rim", scratch / "missing"}, 1, "missing", ""},
      {"where-used of a document without structure", {"where-used", "Rim", bare}, 1, "no product structure", ""},
      {"where-used of a name that matches nothing", {"where-used", "Sprocket", job}, 1, "is named Sprocket", ""},
      {"tree --dot of a missing file", {"tree", "--dot", scratch / "missing"}, 1, "missing", ""},
      {"diff --bom of a document without structure", {"diff", "--bom", bare, job}, 2, "no product structure", ""},
      {"bom --xlsx of a missing file",
       {"bom", scratch / "missing", "--xlsx", scratch / "out/a.xlsx"},
       1,
       "missing",
       scratch / "out/a.xlsx"},
      {"bom --xlsx to a folder", {"bom", job, "--xlsx", scratch / "out"}, 1, "it is a folder", ""},
      {"bom --xlsx below a file", {"bom", job, "--xlsx", file + "/a.xlsx"}, 1, "cannot write " + file + "/a.xlsx", ""},
      {"report of a missing file",
       {"report", scratch / "missing", "-o", scratch / "out/r.html"},
       1,
       "missing",
       scratch / "out/r.html"},
      {"report of a document without structure",
       {"report", bare, "-o", scratch / "out/r.html"},
       1,
       "no product structure",
       scratch / "out/r.html"},
      {"report against a missing file",
       {"report", job, "--against", scratch / "gone", "-o", scratch / "out/r.html"},
       1,
       "gone",
       scratch / "out/r.html"},
      {"report -o a folder", {"report", job, "-o", scratch / "out"}, 1, "it is a folder", ""},
      {"report -o below a file", {"report", job, "-o", file + "/r.html"}, 1, "cannot write " + file + "/r.html", ""},
      {"report -o into a missing folder",
       {"report", job, "-o", scratch / "nowhere/r.html"},
       1,
       "No such file or directory",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ("", run.out);
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ(0u, lines[0].find("tarnxml: error: ")) << lines[0];
    EXPECT_THAT(lines[0], HasSubstr(c.says));
    if (!c.notWritten.empty()) {
      EXPECT_FALSE(fs::exists(c.notWritten));
    }
  }
  // No temporary file was left anywhere.
  for (const fs::path& folder : {fs::path(scratch.path()), fs::path(scratch / "out")}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_NE('.', entry.path().filename().generic_string()[0]) << entry.path();
    }
  }

  // A write that fails leaves the earlier file as it was.
  const std::string earlier = scratch.Write("out/keep.html", "earlier");
  ProgramRun failed = Tarnxml({"report", bare, "-o", earlier});
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ("earlier", ReadWholeFile(earlier));
}

// An output that is the same file as one the command reads, however it is
// named, is refused before anything is read or written: the input stays as
// it was and no temporary file is left beside it.
TEST(RevisionViewsProgramTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX only: the output names an input through symbolic and hard links";
#endif
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  const std::string document = job + "/TARNXML.xml";
  const std::string older = BuiltExample(scratch, "older") + "/TARNXML.xml";
  fs::create_hard_link(document, scratch / "hard.xml");
  fs::create_symlink(document, scratch / "soft.xml");
  fs::create_directory(scratch / "elsewhere");
  fs::create_hard_link(job + "/Chain.MORPart", scratch / "elsewhere/chain");
  // A job whose bike places a part that lies outside its folder.
  const std::string far = scratch.Write("Far.MORPart", "<DesignDocument name=\"Far\"/>\n");
  const std::string pointing = BuiltExample(scratch, "pointing", [](const fs::path& folder) {
    Replace(folder / "CityBike.MORProduct", "<Instance name=\"Frame.1\"",
            "<Instance name=\"Far.1\" reference=\"../Far.MORPart\"/>\n  <Instance name=\"Frame.1\"");
  });
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // the file that must stay as it was
  };
  const Case cases[] = {
      {"report -o the document read", {"report", document, "-o", document}, document},
      {"report FOLDER -o its document", {"report", job, "-o", document}, document},
      {"report -o a second path", {"report", job, "-o", job + "/../citybike/TARNXML.xml"}, document},
      {"report -o a doubled separator", {"report", job, "-o", job + "//TARNXML.xml"}, document},
      {"report -o a hard link", {"report", job, "-o", scratch / "hard.xml"}, document},
      {"report -o a symbolic link", {"report", document, "-o", scratch / "soft.xml"}, document},
      {"report -o a design document the check reads",
       {"report", job, "-o", job + "/Frame.MORPart"},
       job + "/Frame.MORPart"},
      {"report -o a hard link to a file the check reads",
       {"report", job, "-o", scratch / "elsewhere/chain"},
       job + "/Chain.MORPart"},
      {"report OLD --against OLD -o OLD", {"report", older, "--against", older, "-o", older}, older},
      {"report -o the older document", {"report", document, "--against", older, "-o", older}, older},
      {"report -o a document the check reads outside the folder", {"report", pointing, "-o", far}, far},
      {"bom --xlsx the document read", {"bom", "--xlsx", document, job}, document},
      {"bom --xlsx a hard link", {"bom", job, "--xlsx", scratch / "hard.xml"}, document},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadWholeFile(c.input);
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_THAT(lines[0], HasSubstr("tarnxml: error: cannot write " + c.args.back()));
    EXPECT_THAT(lines[0], HasSubstr("the same file as "));
    EXPECT_EQ(before, ReadWholeFile(c.input));
  }
  EXPECT_TRUE(fs::is_symlink(scratch / "soft.xml"));
  // A hidden file is no file of the folder's build: a page kept there is
  // written again.
  for (int time = 0; time < 2; ++time) {
    ProgramRun again = Tarnxml({"report", job, "-o", job + "/.page.html"});
    EXPECT_EQ(0, again.status) << again.err;
  }
  fs::remove(job + "/.page.html");
  for (const fs::path& folder :
       {fs::path(scratch.path()), fs::path(job), fs::path(scratch / "older"), fs::path(pointing)})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
}

#if !defined(_WIN32)
// A FIFO read by another process while the program writes: the bytes it got.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    // Opened without waiting, so that the program's open for writing finds
    // a reader (and does not wait) and a program that never opens it leaves
    // nothing to wait for.
    _descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (_descriptor >= 0) _thread = std::thread([this] { Read(); });
  }
  ~FifoReader() { Finish(); }
  bool ok() const { return _descriptor >= 0; }
  // Stops reading (the program has exited) and hands over what came.
  std::string Finish() {
    _done = true;
    if (_thread.joinable()) _thread.join();
    if (_descriptor >= 0) ::close(_descriptor);
    _descriptor = -1;
    return _bytes;
  }

 private:
  void Read() {
    char buffer[65536];
    for (;;) {
      const bool last = _done;
      struct pollfd wait = {_descriptor, POLLIN, 0};
      ::poll(&wait, 1, 50);
      ssize_t got;
      while ((got = ::read(_descriptor, buffer, sizeof buffer)) > 0) _bytes.append(buffer, static_cast<size_t>(got));
      if (last) return;
    }
  }
  int _descriptor = -1;
  std::atomic<bool> _done{false};
  std::string _bytes;
  std::thread _thread;
};

// A target that is no regular file is never renamed over: a device, a FIFO
// and standard output are written as streams (and stay what they were), a
// link to a device stays a link.
TEST(RevisionViewsProgramTest, ADeviceOrFifoIsWrittenAsAStream) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  fs::create_symlink("/dev/null", scratch / "null-link");
  const std::string page = "<!DOCTYPE html>";
  const std::string book = std::string("PK\x03\x04", 4);  // a workbook is a zip archive

  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "bom --xlsx" : "report -o");
    const std::string start = workbook ? book : page;
    auto args = [&](const std::string& target) {
      return workbook ? std::vector<std::string>{"bom", job, "--xlsx", target}
                      : std::vector<std::string>{"report", job, "-o", target};
    };
    for (const std::string& target : {std::string("/dev/null"), scratch / "null-link"}) {
      SCOPED_TRACE(target);
      ProgramRun run = Tarnxml(args(target));
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ(target + "\n", run.out);
      struct stat info;
      ASSERT_EQ(0, ::lstat("/dev/null", &info));
      EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
    }
    EXPECT_TRUE(fs::is_symlink(scratch / "null-link"));

    FifoReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    ProgramRun run = Tarnxml(args(fifo));
    const std::string read = reader.Finish();
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(fifo + "\n", run.out);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was replaced";
    EXPECT_EQ(0u, read.find(start)) << read.substr(0, 40);

    // "-" is standard output, and so is the file standard output is: the
    // bytes go there, with no path after them.
    ProgramOptions options;
    options.workingDirectory = scratch.path();
    ProgramRun dash = Tarnxml(args("-"), options);
    EXPECT_EQ(0, dash.status) << dash.err;
    EXPECT_EQ(0u, dash.out.find(start));
    EXPECT_FALSE(fs::exists(scratch / "-"));
    if (!workbook) {
      EXPECT_EQ(std::string::npos, dash.out.find("\n-\n"));
      EXPECT_THAT(dash.out, EndsWith("</html>\n"));
    }
  }
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
}
#else
// Windows has no FIFOs or /dev/null; its devices (NUL) are written as
// streams all the same, and never replaced.
TEST(RevisionViewsProgramTest, ADeviceOrFifoIsWrittenAsAStream) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");
  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "bom --xlsx" : "report -o");
    const std::vector<std::string> args = workbook ? std::vector<std::string>{"bom", job, "--xlsx", "NUL"}
                                                   : std::vector<std::string>{"report", job, "-o", "NUL"};
    ProgramRun run = Tarnxml(args);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("NUL\n", run.out);
  }
  GTEST_SKIP() << "POSIX only besides: FIFOs, /dev/null and links to devices";
}
#endif

}  // namespace
