// The report: its data, where the differences are the lines `diff` prints,
// each split at its first word, and a check's messages come errors first,
// then the warnings by kind in the order each kind first arose; and the
// page the example renders in a real browser (Chromium) and reacting,
// differences in colour and word, names as text; and the README's screenshot.
#include "cli/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/diff.h"
#include "support/ScratchFolder.h"
#include "support/exchange_fixtures.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A product placing `bolts` bolts named `boltName`, and a washer when asked.
std::string Assembly(int bolts, const std::string& boltName, bool washer) {
  std::string ps = Reference("T", "uT", "Bike");
  for (int i = 0; i < bolts; ++i) ps += Instance("b" + std::to_string(i), "Bolt." + std::to_string(i + 1), "T", "B");
  if (washer) ps += Instance("w1", "Washer.1", "T", "W");
  ps += Part("B", "uB", boltName, "F1") + Part("W", "uW", "Washer", "F2");
  return Document(ps, FileEntry("F1", "parts.MORPart") + FileEntry("F2", "washer.MORPart"));
}

json Data(const ReportInput& input) {
  std::string text, error;
  EXPECT_TRUE(ReportData(input, text, error)) << error;
  return json::parse(text);
}

TEST(ReportDataTest, TheDifferencesAreTheLinesOfDiffSplitAtTheirFirstWord) {
  const std::unique_ptr<tarnxml::ExchangeDocument> before = ExchangeDocumentOf(Assembly(2, "Bolt", false));
  const std::unique_ptr<tarnxml::ExchangeDocument> after = ExchangeDocumentOf(Assembly(3, "Screw", true));
  ASSERT_TRUE(before && after);
  ReportInput input;
  input.document = after.get();
  input.against = before.get();
  const json data = Data(input);
  EXPECT_EQ(before->Path(), data["against"]);

  std::string lines;
  std::vector<std::string> words;
  for (const json& line : data["diff"]) {
    ASSERT_EQ(2u, line.size());
    words.push_back(line[0]);
    lines += line[0].get<std::string>() + " " + line[1].get<std::string>() + "\n";
  }
  const std::string shown = RenderDiff(tarnxml::Diff(*before, *after, false));
  ASSERT_FALSE(words.empty());
  // All of diff's lines but its count line, the last.
  EXPECT_EQ(shown.substr(0, shown.rfind('\n', shown.size() - 2) + 1), lines);
  EXPECT_THAT(words, ::testing::Contains("added"));
  EXPECT_THAT(words, ::testing::Contains("changed"));
  EXPECT_THAT(data["bomDiff"], ::testing::Not(::testing::IsEmpty()));
}

TEST(ReportDataTest, TheSameDocumentsHaveNoDifferencesAndNoCheckNoWarnings) {
  const std::unique_ptr<tarnxml::ExchangeDocument> document = ExchangeDocumentOf(Assembly(2, "Bolt", false));
  ASSERT_TRUE(document);
  ReportInput input;
  input.document = document.get();
  input.against = document.get();
  const json data = Data(input);
  EXPECT_EQ(json::array(), data["diff"]);
  EXPECT_EQ(json::array(), data["bomDiff"]);
  EXPECT_TRUE(data["warnings"].is_null());
  EXPECT_TRUE(data["banner"].is_null());
}

TEST(ReportDataTest, ACheckShowsItsErrorsFirstThenEachKindOfWarning) {
  const std::unique_ptr<tarnxml::ExchangeDocument> document = ExchangeDocumentOf(Assembly(2, "Bolt", false));
  ASSERT_TRUE(document);
  using tarnxml::MessageKind;
  using tarnxml::Severity;
  ReportInput input;
  input.document = document.get();
  input.checked = true;
  input.checkFailed = true;
  input.messages = {
      {Severity::Warning, "/far/A.MORPart", 3, "is outside the folder", MessageKind::OutsideFolder},
      {Severity::Error, "", 0, "the build failed", MessageKind::Other},
      {Severity::Warning, "Bike.MORProduct", 0, "names Gone.MORPart", MessageKind::MissingDocument},
      {Severity::Warning, "/far/B.MORPart", 0, "is outside the folder", MessageKind::OutsideFolder},
      {Severity::Error, "Bike.MORProduct", 7, "is not well-formed", MessageKind::Other},
  };
  const json data = Data(input);
  std::vector<std::string> kinds, titles;
  for (const json& group : data["warnings"]) {
    kinds.push_back(group["kind"]);
    titles.push_back(group["title"]);
  }
  EXPECT_THAT(kinds, ElementsAre("error", "outside-folder", "missing-document"));
  EXPECT_THAT(titles, ElementsAre("2 errors", "2 documents outside the build folder", "1 missing document"));
  EXPECT_EQ(json({"the build failed", "Bike.MORProduct:7: is not well-formed"}), data["warnings"][0]["messages"]);
  EXPECT_EQ(json({"/far/A.MORPart:3: is outside the folder", "/far/B.MORPart: is outside the folder"}),
            data["warnings"][1]["messages"]);
  EXPECT_EQ(json({"the build failed", "Bike.MORProduct:7: is not well-formed"}), data["banner"]["lines"]);
}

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
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1");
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
  const std::string before = BuiltExampleCopy(scratch, "before", "seed-1");
  // The after job also holds a part whose name is markup.
  const std::string after = BuiltExampleCopy(scratch, "after", "seed-1", [](const fs::path& job) {
    ReadmeAfter(job);
    Replace(job / "Hub.MORPart", "name=\"Hub\"", "name=\"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;b&gt;\"");
  });
  const std::string page = scratch / "report.html";
  ProgramRun run = Tarnxml({"report", after + "/TARNXML.xml", "--against", before, "-o", page});
  ASSERT_EQ(0, run.status) << run.err;
  const std::string html = ReadWholeFile(page);
  EXPECT_THAT(html, Not(HasSubstr("<script>alert")));
  EXPECT_THAT(html, Not(HasSubstr("<b>")));

  std::string skip;
  const json seen = RenderInChromium(scratch, page, skip);
  if (seen.is_null()) GTEST_SKIP() << skip;
  EXPECT_EQ(json::array(), seen["errors"]);
  // The catcher, the data, the page's script and the driver: no script from a name.
  EXPECT_EQ(4, seen["scripts"]);
  EXPECT_THAT(seen["bomNames"].get<std::vector<std::string>>(), ::testing::Contains("<script>alert(1)</script> & <b>"));
  EXPECT_EQ(false, seen["warningsShown"]);  // a document, not a folder: no check
  EXPECT_EQ(true, seen["diffShown"]);
  std::map<std::string, std::string> backgroundOf;
  bool addedChain = false, renamedFrame = false, removedManual = false;
  for (const json& change : seen["changes"]) {
    const std::string word = change["word"].is_null() ? "" : change["word"].get<std::string>();
    const std::string text = change["text"];
    EXPECT_EQ("change-" + word, change["className"]) << text;
    EXPECT_EQ(0u, text.find(word)) << "each change leads with its word: " << text;
    backgroundOf[word] = change["background"];
    if (change["list"] == "bom-diff" && word == "added" && text == "added CityBike: Chain 1") addedChain = true;
    if (change["list"] == "bom-diff" && word == "changed" && text.find("Frame 1 -> AlloyFrame 1") != std::string::npos)
      renamedFrame = true;
    if (change["list"] == "diff" && word == "removed" && text.find("owner_manual") != std::string::npos)
      removedManual = true;
  }
  EXPECT_TRUE(addedChain);
  EXPECT_TRUE(renamedFrame);
  EXPECT_TRUE(removedManual);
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
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
  EXPECT_NE(std::string::npos, ReadWholeFile(std::string(TARNXML_SOURCE_DIR) + "/README.md").find("](doc/report.png)"))
      << "README.md does not show doc/report.png";
}

}  // namespace
