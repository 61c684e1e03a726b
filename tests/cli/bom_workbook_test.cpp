// The workbook of a bill of materials (bom --xlsx): read back with openpyxl
// equal to the CSV, totals exact, any name shown as it stands; and the sheet
// names and cells it makes.
#include "cli/bom_workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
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
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream cells(line);
    std::string field;
    while (std::getline(cells, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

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
  const std::string job = BuiltExampleCopy(scratch, "citybike", "seed-1", [](const fs::path& to) {
    WriteFile(to / "Spares.MORProduct",
              "<DesignDocument name=\"Spares: [kit]/2026\">\n"
              "  <Instance name=\"Chain.1\" reference=\"Chain.MORPart\"/>\n"
              "  <Instance name=\"Chain.2\" reference=\"Chain.MORPart\"/>\n"
              "</DesignDocument>\n");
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

}  // namespace
