// The views of a written document (tree, bom, diff) on documents built to
// hurt them: a FIFO where a document should be, structures far deeper than
// an assembly, products that place each other twice at every level, totals
// past 64 bits, and failures under --json. Each is run through the program
// as a user runs it, under a time bound that only a hang reaches; the
// documents are made here, never stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The sanitizers' shadow memory and quarantine hide the program's own; on
// Windows there is no time(1) to measure it.
#if defined(_WIN32)
constexpr bool kMemoryIsMeasurable = false;
constexpr const char* kWhyNoMemory = "POSIX only: the peak memory is measured with time(1)";
#else
constexpr bool kMemoryIsMeasurable = !kAddressSanitizer && !kThreadSanitizer;
constexpr const char* kWhyNoMemory = "memory is not measurable under the sanitizers";
#endif

// Long enough that only a program that waits for ever, or walks every path
// of an exponential structure, reaches it.
#if !defined(_WIN32)
const char kHangBound[] = "300";
#endif

// The program under the time bound, its standard output into the file
// `standardOutput` when one is given.
ProgramRun Bounded(const std::vector<std::string>& args, const std::string& standardOutput = "") {
  ProgramOptions options;
  options.env["LC_ALL"] = std::string("C.UTF-8");
  options.standardOutput = standardOutput;
#if defined(_WIN32)
  // No timeout(1) here: the test's own time limit bounds a hang.
  ProgramRun run = Tarnxml(args, options);
#else
  ProgramRun run = Tarnxml(args, options, {"/usr/bin/timeout", "--kill-after=10", kHangBound});
#endif
  EXPECT_NE(124, run.status) << "hung: tarnxml " << ::testing::PrintToString(args);
  return run;
}

// The program's peak resident memory in KiB, as time(1) measures it (a
// process's own figure would count what its parent held before the exec),
// or -1 when it cannot be told.
long PeakKiB(const ScratchFolder& job, const std::vector<std::string>& args) {
  const std::string report = job / "peak.txt";
  std::vector<std::string> timed = {"-f", "%M", "-o", report, TARNXML_PROGRAM};
  timed.insert(timed.end(), args.begin(), args.end());
  ProgramOptions options;
  options.standardOutput = "/dev/null";
  const ProgramRun run = RunProgram("/usr/bin/time", timed, options);
  EXPECT_EQ(0, run.status) << run.err;
  std::ifstream in(report);
  long peak = -1;
  in >> peak;
  return peak;
}

// --- written documents, made to measure ---------------------------------

// One product node (a part when `part`: it owns a representation).
std::string Product(const std::string& id, const std::string& name, bool part = false) {
  std::string text = "<Product id=\"" + id + "\"><UniqueID External=\"U_" + id + "\"/><ID>" + name + "</ID><Name>" +
                     name + "</Name></Product>\n";
  if (part)
    text +=
        "<Rep3DAggr id=\"R" + id + "\"><UniqueID External=\"UR_" + id + "\"/><Owned>" + id + "</Owned></Rep3DAggr>\n";
  return text;
}

std::string Instance(const std::string& id, const std::string& name, const std::string& owner,
                     const std::string& target) {
  return "<ProductInst id=\"" + id + "\"><UniqueID External=\"U_" + id + "\"/><Name>" + name + "</Name><Owned>" +
         owner + "</Owned><Instancing>" + target + "</Instancing></ProductInst>\n";
}

std::string Exchange(const std::string& nodes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARNXML><ProductStructure>\n" + nodes +
         "</ProductStructure></TARNXML>\n";
}

// Products P0 ... P(levels-1), each placing the next once; the last places
// the part "Leaf".
std::string Chain(size_t levels) {
  std::string nodes;
  for (size_t i = 0; i < levels; ++i) {
    const std::string id = "P" + std::to_string(i);
    const std::string next = i + 1 < levels ? "P" + std::to_string(i + 1) : "Leaf";
    nodes += Product(id, id) + Instance("I" + std::to_string(i), "I" + std::to_string(i), id, next);
  }
  return Exchange(nodes + Product("Leaf", "Leaf", true));
}

// Products L0 ... L(levels-1); each places the products Ai and Bi, and both
// of those place the next level (the last level: the part "Bolt"). Level i
// is reached on 2^i paths, the bolt on 2^levels; with `boltEachLevel` every
// level places the bolt once more itself.
std::string Diamonds(size_t levels, bool boltEachLevel = false) {
  std::string nodes;
  for (size_t i = 0; i < levels; ++i) {
    const std::string n = std::to_string(i);
    const std::string next = i + 1 < levels ? "L" + std::to_string(i + 1) : "Bolt";
    nodes += Product("L" + n, "L" + n) + Instance("La" + n, "a", "L" + n, "A" + n) +
             Instance("Lb" + n, "b", "L" + n, "B" + n);
    if (boltEachLevel) nodes += Instance("Lc" + n, "c", "L" + n, "Bolt");
    nodes += Product("A" + n, "A" + n) + Instance("Ax" + n, "x", "A" + n, next);
    nodes += Product("B" + n, "B" + n) + Instance("Bx" + n, "x", "B" + n, next);
  }
  return Exchange(nodes + Product("Bolt", "Bolt", true));
}

// --- a FIFO where a document should be ----------------------------------

#if !defined(_WIN32)
TEST(ViewsHostileInputTest, AFifoIsNeverWaitedOnForEver) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string good = job / "good/TARNXML.xml";
  WriteFile(good, Chain(3));
  fs::create_directories(job / "fifo");
  const std::string fifo = job / "fifo/TARNXML.xml";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      // Found in a folder: not a document, whoever might write it.
      {{"tree", job / "fifo"}, 1, "is not a regular file"},
      {{"bom", job / "fifo"}, 1, "is not a regular file"},
      {{"diff", job / "good", job / "fifo"}, 2, "is not a regular file"},
      // Given by name with no writer: nothing will come.
      {{"tree", fifo}, 1, "no one writes to it"},
      {{"bom", "--json", fifo}, 1, "no one writes to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramRun run = Bounded(c.args);
    EXPECT_EQ(c.status, run.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }

  // A pipe given on purpose is a stream to read.
  ProgramOptions options;
  const ProgramRun piped =
      RunProgram("/bin/sh", {"-c", "cat \"$1\" | \"$0\" tree --ascii /dev/stdin", TARNXML_PROGRAM, good}, options);
  EXPECT_EQ(0, piped.status) << piped.err;
  EXPECT_THAT(piped.out, HasSubstr("`-- I2 -> Leaf (part)"));
  // And a FIFO whose writer starts with the program, before or after it.
  const ProgramRun late =
      RunProgram("/bin/sh",
                 {"-c", "(cat \"$1\" > \"$2\") & \"$0\" tree --ascii \"$2\"; status=$?; wait; exit $status",
                  TARNXML_PROGRAM, good, fifo},
                 options);
  EXPECT_EQ(0, late.status) << late.err;
  EXPECT_THAT(late.out, HasSubstr("`-- I2 -> Leaf (part)"));
}
#else
TEST(ViewsHostileInputTest, AFifoIsNeverWaitedOnForEver) { GTEST_SKIP() << "POSIX only: FIFOs"; }
#endif

// --- depth -------------------------------------------------------------

// A chain 20,000 levels deep: a line of the drawn tree holds its whole
// indentation, but every view holds about the document's compact form and a
// few bytes a level besides the program's own code, never twice the
// document's bytes. (A whole prefix per level would be 800 MB here.)
TEST(ViewsHostileInputTest, ADeepStructureNeedsNoMoreMemoryThanTheDocument) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << kWhyNoMemory;
  if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "time(1) is not installed to measure a program's peak";
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  // What the program holds for a tiny document: its code and libraries.
  const std::string tiny = job / "tiny.xml";
  WriteFile(tiny, Chain(2));
  const long baseline = PeakKiB(job, {"tree", tiny});
  ASSERT_GT(baseline, 0);
  const size_t levels = 20000;
  const std::string chain = job / "chain.xml";
  WriteFile(chain, Chain(levels));
  const long documentKiB = static_cast<long>(fs::file_size(chain) / 1024);

  const std::vector<std::vector<std::string>> views = {
      {"tree", "--ascii", chain}, {"tree", "--json", chain}, {"bom", chain},
      {"bom", "--json", chain},   {"bom", "--csv", chain},   {"bom", "--flat", chain}};
  for (const std::vector<std::string>& view : views) {
    SCOPED_TRACE(::testing::PrintToString(view));
    const long peak = PeakKiB(job, view);
    EXPECT_LE(peak - baseline, 2 * documentKiB)
        << "peak " << peak << " KiB, baseline " << baseline << " KiB, document " << documentKiB << " KiB";
  }

  // The deepest lines come out whole: the last instance, 20,000 levels in.
  const std::string out = job / "tree.txt";
  ASSERT_EQ(0, Bounded({"tree", "--ascii", chain}, out).status);
  std::ifstream text(out);
  std::string line, last;
  size_t lines = 0;
  while (std::getline(text, line)) {
    ++lines;
    if (line.find("Leaf (part)") != std::string::npos) last = line;
  }
  EXPECT_EQ(levels + 4, lines);  // title, the top product, one line per instance, a blank and the counts
  EXPECT_EQ(std::string(4 * levels, ' ') + "`-- I" + std::to_string(levels - 1) + " -> Leaf (part)", last);
}

// --- many paths ----------------------------------------------------------

// 40 levels of diamonds: 2^40 paths down to the bolt, which a walk of every
// path never ends; totals come from the structure, each product once.
TEST(ViewsHostileInputTest, AFlatBillOfMaterialsSumsTotalsWithoutWalkingEveryPath) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string lattice = job / "lattice.xml";
  WriteFile(lattice, Diamonds(40));
  const ProgramRun run = Bounded({"bom", "--flat", "--csv", lattice});
  ASSERT_EQ(0, run.status) << run.err;
  // In the order the tree first shows each: down the A side to the bolt,
  // then the B products from the bottom up.
  const auto row = [](const std::string& name, const char* kind, uint64_t total) {
    return "1," + name + "," + name + "," + kind + "," + std::to_string(total) + ",\r\n";
  };
  std::string expected = "level,name,ID,kind,quantity,file\r\n0,L0,L0,product,1,\r\n";
  for (int i = 0; i < 40; ++i) {
    expected += row("A" + std::to_string(i), "product", uint64_t{1} << i);
    if (i + 1 < 40) expected += row("L" + std::to_string(i + 1), "product", uint64_t{1} << (i + 1));
  }
  expected += row("Bolt", "part", uint64_t{1} << 40);
  for (int i = 39; i >= 0; --i) expected += row("B" + std::to_string(i), "product", uint64_t{1} << i);
  EXPECT_EQ(expected, run.out);

  // The views built on the flat totals sum them the same way.
  const ProgramRun same = Bounded({"diff", "--bom", "--flat", lattice, lattice});
  EXPECT_EQ(0, same.status) << same.err;
  EXPECT_EQ("", same.out);
  const ProgramRun page = Bounded({"report", lattice, "-o", job / "lattice.html"});
  EXPECT_EQ(0, page.status) << page.err;
}

// Totals are exact up to 2^64 - 1 in every form; one past it is refused
// naming the product and the part, never wrapped.
TEST(ViewsHostileInputTest, FlatTotalsAreExactToTheLastBitAndRefusedPastIt) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  // 63 levels: level i occurs 2^i times and places the bolt once, 2^63 - 1
  // in all, and the bottom diamonds add 2^63: 2^64 - 1. One level more
  // without the bolt at each level gives 2^64.
  const std::string most = job / "most.xml";
  WriteFile(most, Diamonds(63, true));
  const std::string past = job / "past.xml";
  WriteFile(past, Diamonds(64));

  const std::string largest = "18446744073709551615";
  const ProgramRun table = Bounded({"bom", "--flat", most});
  ASSERT_EQ(0, table.status) << table.err;
  EXPECT_THAT(table.out, HasSubstr("part     " + largest));
  const ProgramRun csv = Bounded({"bom", "--flat", "--csv", most});
  ASSERT_EQ(0, csv.status) << csv.err;
  EXPECT_THAT(csv.out, HasSubstr("1,Bolt,Bolt,part," + largest + ",\r\n"));
  const ProgramRun json = Bounded({"bom", "--flat", "--json", most});
  ASSERT_EQ(0, json.status) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"name\":\"Bolt\",\"id\":\"Bolt\",\"kind\":\"part\",\"quantity\":" + largest + ","));

  for (const char* form : {"--csv", "--json"}) {
    SCOPED_TRACE(form);
    const ProgramRun refused = Bounded({"bom", "--flat", form, past});
    EXPECT_EQ(1, refused.status);
    EXPECT_THAT(refused.err,
                HasSubstr("the part \"Bolt\" is placed more than 18446744073709551615 times in the product \"L0\""));
    EXPECT_THAT(refused.out, Not(HasSubstr("\"quantity\":0")));
  }
  // A comparison of totals is refused alike, as trouble; each document's
  // own rows still compare.
  const ProgramRun compared = Bounded({"diff", "--bom", "--flat", most, past});
  EXPECT_EQ(2, compared.status);
  EXPECT_THAT(compared.err,
              HasSubstr("tarnxml: error: " + past + ": the part \"Bolt\" is placed more than " + largest));
  EXPECT_EQ("", compared.out);
  EXPECT_EQ(0, Bounded({"diff", "--bom", past, past}).status);

  // Where the bolt is used: the same total, exact to the last bit, and
  // refused past it rather than capped.
  const ProgramRun used = Bounded({"where-used", "--json", "Bolt", most});
  ASSERT_EQ(0, used.status) << used.err;
  EXPECT_THAT(used.out, HasSubstr("\"total\":" + largest));
  const ProgramRun usedPast = Bounded({"where-used", "Bolt", past});
  EXPECT_EQ(1, usedPast.status);
  EXPECT_THAT(usedPast.err, HasSubstr("tarnxml: error: " + past + ": the part \"Bolt\" is placed more than " + largest +
                                      " times in the product \"L0\""));
  EXPECT_EQ("", usedPast.out);
}

// --- what a script and a reader are told -------------------------------

// Under --json every view prints one document also when it fails, with the
// messages in the shape of build and check; the exit statuses stay.
TEST(ViewsHostileInputTest, EveryViewPrintsOneJsonDocumentAlsoOnFailure) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string good = job / "good.xml";
  WriteFile(good, Chain(2));
  const std::string broken = job / "broken.xml";
  WriteFile(broken, "<TARNXML><ProductStructure>\n<Product id=\"A\">\n</ProductStructure></TARNXML>\n");
  const std::string missing = job / "missing.xml";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string file;  // the file the first message names
    int line;          // and its line, 0 for none
  };
  const Case cases[] = {
      {{"tree", "--json", missing}, 1, missing, 0},
      {{"tree", "--json", broken}, 1, broken, 3},
      {{"bom", "--json", missing}, 1, missing, 0},
      {{"bom", "--json", "--flat", broken}, 1, broken, 3},
      {{"diff", "--json", missing, good}, 2, missing, 0},
      {{"diff", "--json", good, broken}, 2, broken, 3},
      {{"links", "--json", missing}, 1, missing, 0},
      {{"diff", "--bom", "--json", missing, good}, 2, missing, 0},
      {{"diff", "--bom", "--flat", "--json", good, broken}, 2, broken, 3},
      {{"where-used", "--json", "P1", missing}, 1, missing, 0},
      {{"where-used", "--json", "P1", broken}, 1, broken, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramRun run = Bounded(c.args);
    EXPECT_EQ(c.status, run.status) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "not one JSON document: " << run.out;
    EXPECT_EQ(1, json.value("version", 0));
    EXPECT_EQ(false, json.value("ok", true));
    ASSERT_TRUE(json.contains("messages") && json["messages"].is_array() && !json["messages"].empty()) << run.out;
    const nlohmann::json& first = json["messages"][0];
    EXPECT_EQ("error", first.value("severity", ""));
    EXPECT_EQ(c.file, first.value("file", ""));
    if (c.line > 0) {
      EXPECT_EQ(c.line, first.value("line", 0));
    } else {
      EXPECT_TRUE(first["line"].is_null());
    }
    EXPECT_FALSE(first.value("text", "").empty());
    EXPECT_TRUE(first.contains("kind"));
  }
}

// A flat build writes no instances: the bill of materials lists the products
// alone, and says why.
TEST(ViewsHostileInputTest, ABillOfMaterialsWithoutInstancesSaysSo) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string flat = job / "flat.xml";
  WriteFile(flat, Exchange(Product("A", "Bike") + Product("B", "Frame") + Product("C", "Wheel")));
  const std::string placed = job / "placed.xml";
  WriteFile(placed, Chain(2));
  const char warning[] =
      "tarnxml: warning: the document holds no instances (a flat build writes none); build with --structure for a "
      "bill of materials\n";

  const ProgramRun table = Bounded({"bom", flat});
  EXPECT_EQ(0, table.status);
  EXPECT_EQ(warning, table.err);
  EXPECT_THAT(table.out, HasSubstr("Wheel"));
  const ProgramRun json = Bounded({"bom", "--json", flat});
  EXPECT_EQ(0, json.status);
  EXPECT_EQ(warning, json.err);
  EXPECT_EQ(0, nlohmann::json::parse(json.out).value("instances", -1)) << json.out;

  const ProgramRun withInstances = Bounded({"bom", "--json", placed});
  EXPECT_EQ(0, withInstances.status);
  EXPECT_EQ("", withInstances.err);
  EXPECT_EQ(2, nlohmann::json::parse(withInstances.out).value("instances", -1)) << withInstances.out;
}

// Columns line up on the screen, not in bytes: a code point is one column,
// an East Asian wide or fullwidth character two.
TEST(ViewsHostileInputTest, TableColumnsAlignByDisplayWidth) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string document = job / "TARNXML.xml";
  WriteFile(document,
            Exchange(Product("G", "Zahnrad_Größe") + Instance("I1", "W.1", "G", "W") + Instance("I2", "Z.1", "G", "Z") +
                     Instance("I3", "F.1", "G", "F") + Product("W", "Ø20 Welle", true) + Product("Z", "歯車", true) +
                     Product("F", "ＡＢ", true)));
  const ProgramRun run = Bounded({"bom", document});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "level  name           ID             kind     quantity  file\n"
      "0      Zahnrad_Größe  Zahnrad_Größe  product  1\n"
      "1        Ø20 Welle    Ø20 Welle      part     1\n"
      "1        歯車         歯車           part     1\n"
      "1        ＡＢ         ＡＢ           part     1\n",
      run.out);
}

}  // namespace
