// The change list of a bill of materials: its comma-separated values, and
// the workbook read back with openpyxl holding the same rows.
#include "cli/change_list.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace {

tarnxml::BomDiff Changes() {
  tarnxml::BomDiff diff;
  diff.same = false;
  tarnxml::BomChange more;
  more.kind = tarnxml::BomChange::Kind::kChanged;
  more.product = "Bike";
  more.child = "Spoke";
  more.oldChild = "Spoke";
  more.childKind = "part";
  more.before = 32;
  more.after = 36;
  tarnxml::BomChange added;
  added.kind = tarnxml::BomChange::Kind::kAdded;
  added.product = "Bike";
  added.child = "Bell, \"loud\"";
  added.oldChild = "Bell, \"loud\"";
  added.childKind = "part";
  added.after = 1;
  tarnxml::BomChange removed;
  removed.kind = tarnxml::BomChange::Kind::kRemoved;
  removed.product = "Frame";
  removed.child = "Reflector";
  removed.oldChild = "Reflector";
  removed.childKind = "part";
  removed.before = 2;
  removed.movedTo = {"Fork", "Rack"};
  tarnxml::BomChange renamed;
  renamed.kind = tarnxml::BomChange::Kind::kChanged;
  renamed.product = "Bike";
  renamed.child = "Saddle XL";
  renamed.oldChild = "Saddle";
  renamed.childKind = "product";
  renamed.before = 1;
  renamed.after = 1;
  diff.changes = {more, added, removed, renamed};
  return diff;
}

TEST(ChangeListTest, OneRowPerChangeAsCommaSeparatedValues) {
  EXPECT_EQ(
      "product,part,part kind,old quantity,new quantity,change,renamed from,moved from,moved to\r\n"
      "Bike,Spoke,part,32,36,changed,,,\r\n"
      "Bike,\"Bell, \"\"loud\"\"\",part,,1,added,,,\r\n"
      "Frame,Reflector,part,2,,removed,,,Fork; Rack\r\n"
      "Bike,Saddle XL,product,1,1,changed,Saddle,,\r\n",
      RenderChangeListCsv(Changes()));
  tarnxml::BomDiff none;
  EXPECT_EQ("product,part,part kind,old quantity,new quantity,change,renamed from,moved from,moved to\r\n",
            RenderChangeListCsv(none));
}

const char kReadWorkbook[] = R"(
import json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
    sheets.append({"name": sheet.title, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref, "rows": rows})
print(json.dumps(sheets))
)";

TEST(ChangeListTest, TheWorkbookHoldsTheSameRowsWithNumbersAsNumbers) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  std::string error;
  ASSERT_TRUE(WriteChangeListWorkbook(Changes(), "old/TARNXML.xml", "new/TARNXML.xml", scratch / "c.xlsx", error))
      << error;
  // The distribution's interpreter, which python3-openpyxl is made for.
#if defined(_WIN32)
  // Under Wine it runs as a program of the host, which cannot open a path
  // the Windows side names (C:/users/...); the workbook's bytes are the same
  // on every system, read back in the run on the host.
  GTEST_SKIP() << "the workbook is read back by the host's python3-openpyxl, which cannot open a Windows path";
#endif
  const std::string python = "/usr/bin/python3";
  ProgramRun probe = RunProgram(python, {"-c", "import openpyxl"});
  if (probe.status != 0)
    GTEST_SKIP()
        << "python3 with openpyxl (Debian python3-openpyxl) is not installed; scripts/setup --test installs it";
  ProgramRun read = RunProgram(python, {"-c", kReadWorkbook, scratch / "c.xlsx"});
  ASSERT_EQ(0, read.status) << read.err;
  const nlohmann::json sheets = nlohmann::json::parse(read.out);
  ASSERT_EQ(2u, sheets.size());
  EXPECT_EQ("changes", sheets[0]["name"]);
  EXPECT_EQ("A2", sheets[0]["freeze"]);
  EXPECT_EQ("A1:I5", sheets[0]["filter"]);
  const nlohmann::json expected = nlohmann::json::parse(R"([
    ["product", "part", "part kind", "old quantity", "new quantity", "change", "renamed from", "moved from", "moved to"],
    ["Bike", "Spoke", "part", 32, 36, "changed", null, null, null],
    ["Bike", "Bell, \"loud\"", "part", null, 1, "added", null, null, null],
    ["Frame", "Reflector", "part", 2, null, "removed", null, null, "Fork; Rack"],
    ["Bike", "Saddle XL", "product", 1, 1, "changed", "Saddle", null, null]])");
  EXPECT_EQ(expected, sheets[0]["rows"]);
  EXPECT_EQ("documents", sheets[1]["name"]);
  EXPECT_EQ(nlohmann::json::parse(R"([["old document", "old/TARNXML.xml"], ["new document", "new/TARNXML.xml"],
                                      ["bill of materials", "by product"]])"),
            sheets[1]["rows"]);
}

}  // namespace
