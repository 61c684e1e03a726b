// The graph of a product structure (tree --dot): each reference once with an
// edge per placement, and the example and names of every kind drawn by dot.
#include "cli/graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::HasSubstr;

TEST(GraphTest, EachReferenceOnceAndAnEdgePerPlacementWithItsCount) {
  const auto document = ExchangeDocumentOf(SharedStructure("Pin", "PIN-6", "Pin.MORPart"));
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

TEST(TreeDotProgramTest, TheExampleDrawsWithDot) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
  ProgramRun run = Tarnxml({"tree", "--dot", job});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_THAT(run.out, HasSubstr("[label=\"Wheel\\nproduct, Wheel.MORProduct\", style=rounded];"));
  EXPECT_THAT(run.out, HasSubstr("n0 -> n2 [label=\"2\"];"));  // both wheels: one edge, count 2
  const std::string dot = FindProgram({"dot"});
  if (dot.empty()) GTEST_SKIP() << "dot (Debian graphviz) is not installed; scripts/setup --test installs it";
  const std::string graph = scratch.Write("bike.dot", run.out);
  ProgramRun drawn = RunProgram(dot, {"-Tsvg", "-o", scratch / "bike.svg", graph});
  ASSERT_EQ(0, drawn.status) << drawn.err;
  EXPECT_EQ("", drawn.err);
  const std::string svg = ReadWholeFile(scratch / "bike.svg");
  EXPECT_THAT(svg, HasSubstr("<svg"));
  for (const char* name : {"CityBike", "Wheel", "Rim", "SeatPost"}) EXPECT_THAT(svg, HasSubstr(name));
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

}  // namespace
