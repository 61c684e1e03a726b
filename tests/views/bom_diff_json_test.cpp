// The views of written documents: bill of materials, differences, and the
// JSON form of every view, from the inside and through the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/bom.h"
#include "cli/diff.h"
#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"
#include "views/exchange_reader.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tarnxml_test::BuiltExampleCopy;
using tarnxml_test::Document;
using tarnxml_test::FileEntry;
using tarnxml_test::Instance;
using tarnxml_test::Parse;
using tarnxml_test::Part;
using tarnxml_test::Reference;
using tarnxml_test::Replace;
using tarnxml_test::SharedAssemblies;
using tarnxml_test::Tarnxml;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The shared structure (SharedAssemblies), its parts P and Q and its files.
std::string HandChecked() {
  // The part's name holds a comma and double quotes on purpose, so the same document that checks
  // quantities also makes the CSV writer quote a field. F1, F2 and F3 are the ids of the file
  // entries on the next line; a product or part given no such id shows no file in the views.
  const std::string ps = SharedAssemblies("F1") + Part("P", "uP", "Bolt, \"M6\"", "F2") + Part("Q", "uQ", "Q", "F3");
  return Document(ps, FileEntry("F1", "T.MORProduct") + FileEntry("F2", "P.MORPart") + FileEntry("F3", "Q.MORPart"));
}

// The bill of materials of `document`, failing the test on any message.
std::vector<tarnxml::BomRow> Bom(const tarnxml::ExchangeDocument& document, bool flat) {
  // The expectation is non-fatal, so the rows come back even after a message. The stream after
  // EXPECT_TRUE is evaluated just when the check fails, which is why messages[0] is not touched
  // while the vector is empty.
  std::vector<tarnxml::Message> messages;
  std::vector<tarnxml::BomRow> rows = document.BillOfMaterials(flat, &messages);
  EXPECT_TRUE(messages.empty()) << messages[0].text;
  return rows;
}

// "level name quantity" for each row.
std::vector<std::string> Rows(const std::vector<tarnxml::BomRow>& rows) {
  // ID, kind and file are left out here to keep the expected lists short; the CSV test compares
  // those columns.
  std::vector<std::string> out;
  for (const tarnxml::BomRow& row : rows)
    out.push_back(std::to_string(row.level) + " " + row.name + " " + std::to_string(row.quantity));
  return out;
}

TEST(BomTest, QuantitiesOfAHandCheckedStructure) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = Parse(HandChecked());
  ASSERT_TRUE(document);
  // Without the flat option a quantity is counted within one placement of the parent, and equal
  // siblings share a row. T places A twice and shows one row "1 A 2", whose Bolt row says 3 and
  // not 6. A is shown again in full under B, because the tree form repeats a shared assembly
  // wherever it is placed.
  EXPECT_EQ((std::vector<std::string>{"0 T 1", "1 A 2", "2 Bolt, \"M6\" 3", "2 Q 1", "1 B 1", "2 A 1",
                                      "3 Bolt, \"M6\" 3", "3 Q 1", "2 Bolt, \"M6\" 2"}),
            Rows(Bom(*document, false)));
  // Flat totals multiply down each path and add the paths up. A occurs 2 times under T and once
  // under B, so 3. Each A holds 3 bolts, giving 9, and B places 2 itself, giving 11. Q occurs once
  // in each A, so 3. The top product keeps level 0, all others get level 1, in the order the tree
  // first meets them.
  EXPECT_EQ((std::vector<std::string>{"0 T 1", "1 A 3", "1 Bolt, \"M6\" 11", "1 Q 3", "1 B 1"}),
            Rows(Bom(*document, true)));
}

TEST(BomTest, CsvFollowsRfc4180) {
  std::unique_ptr<tarnxml::ExchangeDocument> document = Parse(HandChecked());
  ASSERT_TRUE(document);
  std::string csv = RenderBomCsv(Bom(*document, true));
  // The name with a comma and quotes is wrapped in quotes and its inner quotes are doubled; plain
  // names stay bare. Lines end in CR LF, the last one too. A and B have no file, so their last
  // field is empty but its comma stays.
  EXPECT_EQ(
      "level,name,ID,kind,quantity,file\r\n"
      "0,T,T,product,1,T.MORProduct\r\n"
      "1,A,A,product,3,\r\n"
      "1,\"Bolt, \"\"M6\"\"\",\"Bolt, \"\"M6\"\"\",part,11,P.MORPart\r\n"
      "1,Q,Q,part,3,Q.MORPart\r\n"
      "1,B,B,product,1,\r\n",
      csv);
}

// What a host sees of a document: refusals with their reason, a folder read
// through its document, the counts, and the tree handed over entry by entry.
TEST(ExchangeDocumentApiTest, ReadRefusesWithAReasonOrGivesTheViews) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  // The file and the line stand in their fields, the text says why.
  struct Refusal {
    std::string path;
    std::string file;
    int line;
    std::string reason;
  };
  // The line of the first occurrence of `element` in `text`.
  const auto lineOf = [](const std::string& text, const std::string& element) {
    const size_t at = text.find(element);
    EXPECT_NE(std::string::npos, at) << element;
    return static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  };
  // A tie that names nothing and instances in a circle: refused where the
  // ties are resolved and the circle is found, at the instance's line.
  const std::string dangling = Document(Reference("T", "uT", "T") + Instance("I1", "A.1", "T", "Nowhere"));
  const std::string circle = Document(Reference("T", "uT", "T") + Instance("I1", "U.1", "T", "U") +
                                      Reference("U", "uU", "U") + Instance("I2", "T.1", "U", "T"));
  fs::create_directories(folder / "empty");
  const std::vector<Refusal> refusals = {
      {folder / "missing.xml", folder / "missing.xml", 0, "no such file or folder"},
      // A folder without its document: the message is about the document.
      {folder / "empty", folder / "empty/TARNXML.xml", 0, "no such file or folder"},
      {folder.Write("bare.xml", "<TARNXML/>\n"), folder / "bare.xml", 1, "the document has no product structure"},
      {folder.Write("dangling.xml", dangling), folder / "dangling.xml", lineOf(dangling, "<ProductInst id=\"I1\""),
       "ProductInst \"I1\": \"Instancing\" names \"Nowhere\", which is no node of the document"},
      {folder.Write("circle.xml", circle), folder / "circle.xml", lineOf(circle, "<ProductInst id=\"I2\""),
       "the instances lead back to where they start: \"T\" -> \"I1\" -> \"U\" -> \"I2\" -> \"T\""},
      {folder.Write("cut.xml",
                    "<?xml version=\"1.0\"?>\n<TARNXML>\n<ProductStructure>\n<Product id=\"a\">\n</TARNXML>\n"),
       folder / "cut.xml", 5, "malformed XML: mismatched tag"},
      {"", "", 0, "no document named"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.path);
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read(refusal.path, &messages));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(tarnxml::Severity::Error, messages[0].severity);
    EXPECT_EQ(refusal.file, messages[0].file);
    EXPECT_EQ(refusal.line, messages[0].line);
    EXPECT_THAT(messages[0].text, StartsWith(refusal.reason));
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read(refusal.path, nullptr));
  }

  ASSERT_FALSE(folder.Write("TARNXML.xml", HandChecked()).empty());
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document = tarnxml::ExchangeDocument::Read(folder.path(), &messages);
  ASSERT_TRUE(document);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(folder / "TARNXML.xml", document->Path());
  const tarnxml::DocumentCounts& counts = document->Counts();
  EXPECT_EQ((std::vector<int64_t>{5, 2, 18, 0, 0, 0, 3}),
            (std::vector<int64_t>{counts.products, counts.parts, counts.instances, counts.drawings, counts.processes,
                                  counts.documents, counts.files}));

  const std::vector<tarnxml::TreeEntry> tree = document->Tree(&messages);
  ASSERT_GE(tree.size(), 2u);
  EXPECT_EQ(0u, tree[0].level);
  EXPECT_FALSE(tree[0].instance);
  EXPECT_EQ("T", tree[0].name);
  EXPECT_EQ("product", tree[0].kind);
  EXPECT_EQ("uT", tree[0].uniqueId);
  EXPECT_EQ(std::optional<std::string>("T.MORProduct"), tree[0].file);
  EXPECT_TRUE(tree[0].last);
  EXPECT_EQ(1u, tree[1].level);
  EXPECT_EQ(std::optional<std::string>("A.1"), tree[1].instance);
  EXPECT_EQ("A", tree[1].name);
  EXPECT_FALSE(tree[1].file);
  EXPECT_FALSE(tree[1].last);

  // The walk stops when asked to, and says so.
  size_t visited = 0;
  EXPECT_FALSE(document->VisitTree(
      [&visited](const tarnxml::TreeEntry&) {
        ++visited;
        return visited < 2;
      },
      &messages));
  EXPECT_EQ(2u, visited);
  EXPECT_TRUE(messages.empty());
  // The same document read without its items gives the same views.
  std::unique_ptr<tarnxml::ExchangeDocument> structure =
      tarnxml::ExchangeDocument::Read(folder.path(), tarnxml::ExchangeDocument::Contents::kStructure, &messages);
  ASSERT_TRUE(structure);
  EXPECT_EQ(tree.size(), structure->Tree(&messages).size());
  EXPECT_EQ(Rows(Bom(*document, true)), Rows(Bom(*structure, true)));
  EXPECT_TRUE(tarnxml::Diff(*document, *document, true).same);
  EXPECT_TRUE(tarnxml::Diff(*document, *structure, false, &messages).ok);
  EXPECT_TRUE(messages.empty());
}

// A view's refusal of a read document (a flat total past 2^64 - 1) is about
// that document: its path in the file field, no line, the words apart.
TEST(ExchangeDocumentApiTest, AViewsRefusalIsAboutItsDocument) {
  // L0 places L1 twice, ..., L63 places the bolt twice: 2^64 bolts.
  std::string nodes;
  for (int i = 0; i <= 63; ++i) {
    const std::string level = "L" + std::to_string(i);
    const std::string below = i < 63 ? "L" + std::to_string(i + 1) : "Bolt";
    nodes += Reference(level, "u" + level, level) + Instance(level + "a", "a", level, below) +
             Instance(level + "b", "b", level, below);
  }
  nodes += Part("Bolt", "uBolt", "Bolt", "File_1");
  const std::unique_ptr<tarnxml::ExchangeDocument> document =
      Parse(Document(nodes, FileEntry("File_1", "Bolt.MORPart")));
  ASSERT_TRUE(document);
  const std::string reason = "the part \"Bolt\" is placed more than 18446744073709551615 times in the product \"L0\"";
  std::vector<tarnxml::Message> messages;
  EXPECT_TRUE(document->BillOfMaterials(true, &messages).empty());
  EXPECT_FALSE(document->WhereUsed("Bolt", 0, &messages).ok);
  EXPECT_FALSE(tarnxml::DiffBillsOfMaterials(*document, *document, true, &messages).ok);
  ASSERT_EQ(3u, messages.size());
  for (const tarnxml::Message& message : messages) {
    EXPECT_EQ(tarnxml::Severity::Error, message.severity);
    EXPECT_EQ(document->Path(), message.file);
    EXPECT_EQ(0, message.line);
    EXPECT_THAT(message.text, StartsWith(reason));
  }
}

// A document is read through the env alone: served from memory (in reads
// as small as a pipe's, too), it gives what the file on disk gives, and
// what stands in a folder's place is judged by what the env tells of it.
TEST(ExchangeDocumentApiTest, ReadsThroughTheEnvFromMemory) {
  tarnxml::MemoryEnv memory;
  memory.Seal();
  memory.AddFile("/mem/job/TARNXML.xml", HandChecked());
  memory.AddFolder("/mem/odd/TARNXML.xml");
  // Declared after the env it points to, and so destroyed before it; the order of these two
  // declarations matters.
  tarnxml::ScopedEnv scope(&memory);
  // With 0 the document still has to come through whole, so 0 cannot mean reads of no bytes. With
  // 3 even the opening "<?xml" is split between reads, so the parser has to carry unfinished
  // tokens over from one read to the next.
  for (size_t readSize : {size_t(0), size_t(3)}) {
    SCOPED_TRACE("reads of at most " + std::to_string(readSize));
    memory.streamReadSize = readSize;
    std::vector<tarnxml::Message> messages;
    std::unique_ptr<tarnxml::ExchangeDocument> document = tarnxml::ExchangeDocument::Read("/mem/job", &messages);
    // A failed read might leave no message, so the list is tested before its first entry is
    // printed.
    ASSERT_TRUE(document) << (messages.empty() ? std::string("no message") : messages[0].text);
    EXPECT_EQ("/mem/job/TARNXML.xml", document->Path());
    EXPECT_EQ(18, document->Counts().instances);
    EXPECT_EQ((std::vector<std::string>{"0 T 1", "1 A 3", "1 Bolt, \"M6\" 11", "1 Q 3", "1 B 1"}),
              Rows(Bom(*document, true)));
  }
  // Three different reasons for having no document: a folder stands under the document's name,
  // nothing stands there, or the path goes on below a regular file. The last is reported as a
  // missing path, not as a fault of the file above it.
  const std::pair<std::string, std::string> refusals[] = {
      {"/mem/odd", "/mem/odd/TARNXML.xml: is not a regular file (a folder)"},
      {"/mem/absent", "/mem/absent: no such file or folder"},
      {"/mem/job/TARNXML.xml/below", "/mem/job/TARNXML.xml/below: no such file or folder"},
  };
  for (const auto& refusal : refusals) {
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read(refusal.first, &messages)) << refusal.first;
    ASSERT_EQ(1u, messages.size()) << refusal.first;
    EXPECT_EQ(refusal.second, messages[0].file + ": " + messages[0].text);
  }
}

// A read that fails at its opening, half-way through the document or at its
// very end gives no document and one message naming the file and the
// reason; the planned fault was reached each time.
TEST(ExchangeDocumentApiTest, AReadThatFailsHalfWayGivesNoDocument) {
  const std::string path = "/mem/job/TARNXML.xml";
  const std::string text = HandChecked();
  tarnxml::MemoryEnv memory;
  memory.Seal();
  memory.AddFile(path, text);
  memory.streamReadSize = 64;                        // the parse is well under way before the fault
  const size_t reads = (text.size() + 63) / 64 + 1;  // the last one finds the end
  tarnxml::FaultEnv faults(&memory);
  tarnxml::ScopedEnv scope(&faults);

  struct Plan {
    const char* name;
    std::function<void()> plan;
    HRESULT code;
    std::string reason;
  };
  const Plan plans[] = {
      {"the open", [&] { faults.FailReadOf(path); }, E_FAIL, "cannot read file \"" + path + "\": injected fault"},
      {"half the bytes", [&] { faults.FailStreamAfter(path, text.size() / 2); }, E_FAIL,
       "cannot read file \"" + path + "\": injected fault"},
      {"the fifth read", [&] { faults.FailStreamAt(path, 5, E_MOR_ACCESSDENIED); }, E_MOR_ACCESSDENIED,
       "cannot read file \"" + path + "\": injected fault"},
      {"the read that finds the end", [&] { faults.FailStreamAt(path, static_cast<long>(reads)); }, E_FAIL,
       "cannot read file \"" + path + "\": injected fault"},
      {"out of memory half-way", [&] { faults.FailStreamAfter(path, text.size() / 2, E_OUTOFMEMORY); }, E_OUTOFMEMORY,
       path + ": out of memory while reading the document"},
  };
  for (const Plan& p : plans) {
    SCOPED_TRACE(p.name);
    faults.Reset();
    p.plan();
    // The reader itself, for its code, and the public call, for its messages.
    tarnxml::ExchangeData data;
    data.nodes.resize(3);
    const tarnxml::ViewStatus status = tarnxml::ReadExchangeDocument(MORUnicodeString(path), data);
    EXPECT_EQ(p.code, status.code) << status.AsLine();
    EXPECT_TRUE(data.nodes.empty() && data.files.empty()) << "no part of the document is left";
    std::vector<tarnxml::Message> messages;
    EXPECT_FALSE(tarnxml::ExchangeDocument::Read("/mem/job", &messages));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(tarnxml::Severity::Error, messages[0].severity);
    EXPECT_EQ(p.reason, (messages[0].file.empty() ? "" : messages[0].file + ": ") + messages[0].text);
    EXPECT_TRUE(faults.streamFailed() || faults.readFailed()) << "the fault was reached";
  }
  // The count of reads above is the true one: one read fewer is no fault.
  faults.Reset();
  faults.FailStreamAt(path, static_cast<long>(reads) + 1);
  EXPECT_TRUE(tarnxml::ExchangeDocument::Read("/mem/job", nullptr));
  EXPECT_FALSE(faults.streamFailed());
  EXPECT_EQ(static_cast<long>(reads), faults.streamReads());
}

// --- through the program --------------------------------------------------

// A copy of the example job, built in structure mode.
std::string BuiltExample(const ScratchFolder& scratch, const std::string& name, const std::string& seed = "",
                         const std::vector<std::string>& options = {}) {
  return BuiltExampleCopy(scratch, name, seed, nullptr, options);
}

TEST(BomProgramTest, ExampleQuantitiesAsTableCsvAndJson) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");

  ProgramRun table = Tarnxml({"bom", job});
  EXPECT_EQ(0, table.status) << table.err;
  // The name is indented by two spaces for each level inside its column. The rim's quantity is 1
  // because it is counted in one wheel; the flat form below gives 2 wheels times 1 rim, so 2.
  EXPECT_THAT(table.out, HasSubstr("1        Wheel           Wheel           product  2         Wheel.MORProduct\n"));
  EXPECT_THAT(table.out, HasSubstr("2          Rim           Rim             part     1         Rim.MORPart\n"));

  ProgramRun csv = Tarnxml({"bom", "--flat", "--csv", job});
  EXPECT_EQ(0, csv.status) << csv.err;
  EXPECT_EQ(
      "level,name,ID,kind,quantity,file\r\n"
      "0,CityBike,CityBike,product,1,CityBike.MORProduct\r\n"
      "1,Frame,Frame,part,1,Frame.MORPart\r\n"
      "1,Wheel,Wheel,product,2,Wheel.MORProduct\r\n"
      "1,Rim,Rim,part,2,Rim.MORPart\r\n"
      "1,Hub,Hub,part,2,Hub.MORPart\r\n"
      "1,Drivetrain,Drivetrain,product,1,Drivetrain.MORProduct\r\n"
      "1,Crankset,Crankset,part,1,Crankset.MORPart\r\n"
      "1,Chain,Chain,part,1,Chain.MORPart\r\n"
      "1,SaddleAssembly,SaddleAssembly,product,1,\r\n"
      "1,SeatPost,SeatPost,part,1,SeatPost.MORPart\r\n",
      csv.out);

  ProgramRun js = Tarnxml({"bom", "--json", job});
  EXPECT_EQ(0, js.status) << js.err;
  json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(job + "/TARNXML.xml", parsed["document"]);
  EXPECT_EQ(false, parsed["flat"]);
  // Not flat, yet also ten rows: the two wheels are one row with quantity 2, and no product is
  // placed under two different parents here. Rows are in tree order, so index 2 is the wheel,
  // after the bike and the frame.
  ASSERT_EQ(10u, parsed["rows"].size());
  const json& wheel = parsed["rows"][2];
  EXPECT_EQ(1, wheel["level"]);
  EXPECT_EQ("Wheel", wheel["name"]);
  EXPECT_EQ("Wheel", wheel["id"]);
  EXPECT_EQ("product", wheel["kind"]);
  EXPECT_EQ(2, wheel["quantity"]);
  EXPECT_EQ("Wheel.MORProduct", wheel["file"]);
  EXPECT_TRUE(parsed["rows"][8]["file"].is_null());  // SaddleAssembly has no file of its own

  // The two output forms exclude each other; asking for both is a usage error, status 2.
  EXPECT_EQ(2, Tarnxml({"bom", "--csv", "--json", job}).status);
}

TEST(DiffProgramTest, TwoBuildsWithTheSameSeedAreTheSame) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  // The seed makes the two builds comparable: both copies get the same one, so even generated
  // values have to agree for the output to be empty.
  const std::string a = BuiltExample(scratch, "a", "seed-1");
  const std::string b = BuiltExample(scratch, "b", "seed-1");
  ProgramRun run = Tarnxml({"diff", a, b});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  // One side is given as a folder and the other as the document itself; both forms are accepted,
  // and "old" names the document inside the folder.
  ProgramRun js = Tarnxml({"diff", "--json", a, b + "/TARNXML.xml"});
  EXPECT_EQ(0, js.status);
  json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(true, parsed["same"]);
  EXPECT_EQ(a + "/TARNXML.xml", parsed["old"]);
  for (const char* list : {"modes", "added", "removed", "moved", "changed"}) EXPECT_TRUE(parsed[list].empty()) << list;
}

TEST(DiffProgramTest, ShowsExactlyWhatChanged) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string before = BuiltExample(scratch, "before", "seed-1");
  const fs::path after = fs::path(scratch.path()) / "after";
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", after, fs::copy_options::recursive);
  Replace(after / "Frame.MORPart", "name=\"Frame\"", "name=\"AlloyFrame\"");
  Replace(after / "CityBike.MORProduct", "<Instance name=\"Drivetrain.1\"",
          "<Instance name=\"Spare.1\" reference=\"Chain.MORPart\"/>\n  <Instance name=\"Drivetrain.1\"");
  fs::remove(after / "owner_manual.pdf");
  ProgramRun build =
      Tarnxml({"build", "--structure", "--quiet", "--update-child-mode", "remove", after.generic_string()}, "seed-1");
  ASSERT_EQ(0, build.status) << build.err;

  ProgramRun run = Tarnxml({"diff", before, after.generic_string()});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "mode updateChildMode: (none) -> RemoveExistingNotProvided\n"
      "removed document owner_manual (owner_manual.pdf)\n"
      "added instance Spare.1 under CityBike\n"
      "changed part AlloyFrame (Frame.MORPart): @VemraV5ComponentName: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): ID: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): Name: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): representation ID: \"Frame\" -> \"AlloyFrame\"\n"
      "changed part AlloyFrame (Frame.MORPart): representation Name: \"Frame\" -> \"AlloyFrame\"\n"
      "removed file owner_manual.pdf\n"
      "1 node added, 1 removed, 1 changed, 0 moved; 0 files added, 1 removed; 1 mode changed\n",
      run.out);

  ProgramRun js = Tarnxml({"diff", "--json", before, after.generic_string()});
  EXPECT_EQ(1, js.status);
  json parsed = json::parse(js.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(false, parsed["same"]);
  ASSERT_EQ(1u, parsed["modes"].size());
  EXPECT_EQ("updateChildMode", parsed["modes"][0]["name"]);
  EXPECT_TRUE(parsed["modes"][0]["old"].is_null());
  EXPECT_EQ("RemoveExistingNotProvided", parsed["modes"][0]["new"]);
  ASSERT_EQ(1u, parsed["added"].size());
  EXPECT_EQ("instance", parsed["added"][0]["kind"]);
  EXPECT_EQ("Spare.1", parsed["added"][0]["name"]);
  EXPECT_EQ("CityBike", parsed["added"][0]["parent"]);
  ASSERT_EQ(1u, parsed["removed"].size());
  EXPECT_EQ("owner_manual.pdf", parsed["removed"][0]["file"]);
  ASSERT_EQ(1u, parsed["changed"].size());
  EXPECT_EQ("AlloyFrame", parsed["changed"][0]["name"]);
  ASSERT_EQ(5u, parsed["changed"][0]["items"].size());
  EXPECT_EQ("Name", parsed["changed"][0]["items"][2]["item"]);
  EXPECT_EQ("Frame", parsed["changed"][0]["items"][2]["old"]);
  EXPECT_EQ("AlloyFrame", parsed["changed"][0]["items"][2]["new"]);
  EXPECT_EQ(json::array({"owner_manual.pdf"}), parsed["files"]["removed"]);
  EXPECT_TRUE(parsed["files"]["added"].empty());
}

// Times are volatile: they differ only with --times.
TEST(DiffProgramTest, ModificationTimesOnlyWithTimes) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  ProgramOptions options;
  const std::string a = BuiltExample(scratch, "a", "seed-1", {"--time-modified"});
  const std::string b = BuiltExample(scratch, "b", "seed-1", {"--time-modified"});
  // Two days ahead, so the times differ however quickly the two builds followed each other. The
  // job has to be built again afterwards, as the document holds the times that were read during
  // its build.
  fs::last_write_time(fs::path(b) / "Frame.MORPart", fs::file_time_type::clock::now() + std::chrono::hours(48));
  ASSERT_EQ(0, Tarnxml({"build", "--structure", "--quiet", "--time-modified", b}, "seed-1").status);
  EXPECT_EQ(0, Tarnxml({"diff", a, b}).status);
  ProgramRun timed = Tarnxml({"diff", "--times", a, b});
  EXPECT_EQ(1, timed.status);
  // Only the start of the line is compared, since the times themselves change with each run.
  EXPECT_THAT(timed.out, HasSubstr("changed part Frame (Frame.MORPart): TimeModified: "));
}

TEST(DiffProgramTest, UnreadableDocumentOrUsageIsTwo) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string good = BuiltExample(scratch, "good");
  const std::string bare = scratch.Write("bare.xml", "<TARNXML/>\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Two documents that cannot be used, then too few operands, too many, and an empty name. A
  // script can thus tell trouble (2) from a real difference (1), and nothing is printed that could
  // be taken for a result.
  const Case cases[] = {
      {{"diff", good, scratch / "missing"}, "no such file"},
      {{"diff", bare, good}, "no product structure"},
      {{"diff", good}, "diff: "},
      {{"diff", good, good, good}, "diff: "},
      {{"diff", "", good}, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_THAT(run.err, HasSubstr(c.says));
  }
}

TEST(JsonProgramTest, TreeAndLinksParseWithTheirFields) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string job = BuiltExample(scratch, "citybike");

  ProgramRun tree = Tarnxml({"tree", "--json", job});
  EXPECT_EQ(0, tree.status) << tree.err;
  json parsed = json::parse(tree.out);
  EXPECT_EQ(1, parsed["version"]);
  EXPECT_EQ(job + "/TARNXML.xml", parsed["document"]);
  EXPECT_EQ(5, parsed["counts"]["products"]);
  EXPECT_EQ(8, parsed["counts"]["parts"]);
  EXPECT_EQ(12, parsed["counts"]["instances"]);
  EXPECT_EQ(20, parsed["counts"]["files"]);
  const json& entries = parsed["entries"];
  ASSERT_EQ(21u, entries.size());  // the lines of the drawn tree
  EXPECT_EQ(0, entries[0]["level"]);
  EXPECT_TRUE(entries[0]["instance"].is_null());
  EXPECT_EQ("CityBike", entries[0]["name"]);
  EXPECT_EQ("product", entries[0]["kind"]);
  EXPECT_EQ("CityBike.MORProduct", entries[0]["file"]);
  EXPECT_EQ(1, entries[1]["level"]);
  EXPECT_EQ("Frame.1", entries[1]["instance"]);
  EXPECT_EQ("part", entries[1]["kind"]);
  EXPECT_EQ(2, entries[3]["level"]);
  EXPECT_EQ("Rim", entries[3]["name"]);
  EXPECT_TRUE(entries[1]["uniqueId"].is_string());

  const std::string product = (fs::path(job) / "CityBike.MORProduct").generic_string();
  ProgramRun links = Tarnxml({"links", "--json", product});
  EXPECT_EQ(0, links.status) << links.err;
  json list = json::parse(links.out);
  EXPECT_EQ(1, list["version"]);
  EXPECT_EQ(true, list["ok"]);
  ASSERT_GE(list["files"].size(), 2u);
  EXPECT_EQ(product, list["files"][0]["path"]);
  EXPECT_EQ(true, list["files"][0]["exists"]);
  bool light = false;
  for (const json& file : list["files"]) {
    if (file["path"] == (fs::path(job) / "DynamoLight.MORPart").generic_string()) light = file["exists"] == false;
  }
  EXPECT_TRUE(light) << links.out;
}

TEST(LinksProgramTest, MissingTargetWarnsAndUnreadableDocumentFails) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string bike = scratch.Write(
      "Bike.MORProduct",
      "<DesignDocument name=\"Bike\"><Instance name=\"G.1\" reference=\"Gone.MORPart\"/></DesignDocument>");
  // Cut off inside an attribute value, so the file exists but cannot be parsed.
  const std::string broken = scratch.Write("Broken.MORProduct", "<DesignDocument name=\"B");
  const std::string gone = scratch / "Gone.MORPart";

  ProgramRun warned = Tarnxml({"links", bike});
  EXPECT_EQ(0, warned.status);
  EXPECT_EQ(bike + "\n" + gone + "\n", warned.out);
  EXPECT_EQ("tarnxml: warning: " + gone + ": listed, but there is no such file\n", warned.err);

  ProgramRun failed = Tarnxml({"links", broken});
  EXPECT_EQ(1, failed.status);
  EXPECT_THAT(failed.err, HasSubstr("tarnxml: error: " + broken));

  // The same missing file gives a warning and status 0 as a target, but an error and status 1 when
  // it is the document asked about. Its path is still listed on standard output in both cases.
  ProgramRun missing = Tarnxml({"links", gone});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(gone + "\n", missing.out);
  EXPECT_EQ("tarnxml: error: " + gone + ": no such file\n", missing.err);
}

}  // namespace
