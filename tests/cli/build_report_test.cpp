// What `tarnxml build` tells its user: the path alone on standard output,
// warnings and one summary line on standard error, --quiet and --trace; and
// the tree of what a real build wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Product P placing the parts A and B, and a spreadsheet.
void WriteProductWithTwoParts(const ScratchFolder& folder) {
  // The folder holds four files, P, A, B and the sheet, which is where the "4 files" in the
  // expected counts comes from. The sheet is the one document.
  folder.Write("P.MORProduct",
               "<DesignDocument name=\"P\">\n"
               "  <Instance name=\"A.1\" reference=\"A.MORPart\"/>\n"
               "  <Instance name=\"B.1\" reference=\"B.MORPart\"/>\n"
               "</DesignDocument>\n");
  folder.Write("A.MORPart", "<DesignDocument name=\"A\"/>\n");
  folder.Write("B.MORPart", "<DesignDocument name=\"B\"/>\n");
  folder.Write("sheet.xlsx", "cells");
}

TEST(BuildReportTest, PathOnStandardOutputSummaryOnStandardErrorAndTheTreeOfTheResult) {
  // The counts are stated once for each case and checked twice, in the summary of the build and in
  // the last line of the tree.
  struct Case {
    std::vector<std::string> options;
    const char* counts;
    const char* leftOut;  // what the summary says a flat build left out
    const char* tree;
  };
  // The folder is the same in both cases. With the structure, A and B appear only below P as its
  // two instances. Without it they stand beside P, and the two instances move from the counts to
  // the note on what was left out.
  const std::vector<Case> cases = {
      {{"--structure"},
       "1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 1 document, 4 files",
       "",
       "|-- P (product, P.MORProduct)\n"
       "|   |-- A.1 -> A (part, A.MORPart)\n"
       "|   `-- B.1 -> B (part, B.MORPart)\n"
       "`-- sheet (definition document, sheet.xlsx)\n"},
      // Without the structure every reference stands on its own, in the
      // order of the folder's listing.
      {{},
       "1 product, 2 parts, 0 instances, 0 drawings, 0 processes, 1 document, 4 files",
       "; 2 instances not written (a flat build; --structure writes them)",
       "|-- A (part, A.MORPart)\n"
       "|-- B (part, B.MORPart)\n"
       "|-- P (product, P.MORProduct)\n"
       "`-- sheet (definition document, sheet.xlsx)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "flat" : c.options[0]);
    ScratchFolder folder;
    ASSERT_TRUE(folder.ok());
    WriteProductWithTwoParts(folder);
    std::vector<std::string> args = {"build", folder.path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string written = folder / "TARNXML.xml";

    ProgramRun build = Tarnxml(args);
    EXPECT_EQ(0, build.status) << build.err;
    EXPECT_EQ(written + "\n", build.out);
    // The whole of standard error is compared, so a stray warning or trace line fails the test as
    // well.
    EXPECT_EQ("tarnxml: wrote " + written + ": " + c.counts + ", 0 warnings" + c.leftOut + "\n", build.err);

    ProgramRun tree = Tarnxml({"tree", folder.path()});
    EXPECT_EQ(0, tree.status) << tree.err;
    // The expected tree ends with its own line break, so the one added here makes the blank line
    // between the tree and the counts.
    EXPECT_EQ(written + "\n" + c.tree + "\n" + c.counts + "\n", tree.out);
  }
}

// Runs the same folder loud and quiet. The second instance places a part that has no file, which
// gives one warning and does not fail the build.
TEST(BuildReportTest, QuietLeavesOnlyErrors) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  folder.Write("P.MORProduct",
               "<DesignDocument name=\"P\">\n"
               "  <Instance name=\"A.1\" reference=\"A.MORPart\"/>\n"
               "  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n"
               "</DesignDocument>\n");
  folder.Write("A.MORPart", "<DesignDocument name=\"A\"/>\n");
  const std::string written = folder / "TARNXML.xml";
  // The number 3 is the line of that instance in P.MORProduct. The text stops before the rest of
  // the message, so only the start of the line is compared below.
  const std::string warning = "tarnxml: warning: " + (folder / "P.MORProduct") +
                              ":3: instance 'Gone.1' places 'Gone.MORPart', which does not exist";

  ProgramRun loud = Tarnxml({"build", folder.path(), "--structure"});
  EXPECT_EQ(0, loud.status);
  EXPECT_EQ(written + "\n", loud.out);
  std::vector<std::string> lines = loud.ErrLines();
  // Asserted rather than expected, because both lines are read by index afterwards.
  ASSERT_EQ(2u, lines.size()) << loud.err;
  EXPECT_EQ(warning, lines[0].substr(0, warning.size()));
  // The instance that was left out is not counted: one instance remains, and the files are P and
  // A.
  EXPECT_EQ("tarnxml: wrote " + written +
                ": 1 product, 1 part, 1 instance, 0 drawings, 0 processes, 0 documents, 2 files, 1 warning (1 missing "
                "document)",
            lines[1]);

  ProgramRun quiet = Tarnxml({"build", folder.path(), "--structure", "--quiet"});
  EXPECT_EQ(0, quiet.status);
  // The path on standard output stays under --quiet; only the warning and the summary go.
  EXPECT_EQ(written + "\n", quiet.out);
  EXPECT_EQ("", quiet.err);

  // A failure still says why.
  folder.Write("Stress.MORAnalysis", "<DesignDocument/>\n");
  // The analysis document written above makes this build fail. No path is printed for it, although
  // the document of the earlier builds is still in the folder.
  ProgramRun failed = Tarnxml({"build", folder.path(), "--quiet"});
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ("", failed.out);
  ASSERT_FALSE(failed.ErrLines().empty());
  // A match of rfind at position 0 means that the line starts with the text. Each line that is
  // left must be an error.
  for (const std::string& line : failed.ErrLines()) EXPECT_EQ(0u, line.rfind("tarnxml: error: ", 0)) << line;
  EXPECT_NE(std::string::npos, failed.err.find("Stress.MORAnalysis"));
}

TEST(BuildReportTest, TraceIsOnForTheRunWhenAsked) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  WriteProductWithTwoParts(folder);
  const std::string enter = "tarnxml-trace: > MORConverterTARNBuilder::Build";
  const std::string leave = "tarnxml-trace: < MORConverterTARNBuilder::Build 0x00000000";

  ProgramRun traced = Tarnxml({"build", folder.path(), "--structure", "--trace"});
  EXPECT_EQ(0, traced.status);
  std::vector<std::string> lines = traced.ErrLines();
  ASSERT_GE(lines.size(), 3u) << traced.err;
  EXPECT_EQ(enter, lines.front());
  // The summary is printed after Build has returned, so the last trace line is the one before it.
  // The size check above keeps this index in range.
  EXPECT_EQ(leave, lines[lines.size() - 2]);
  EXPECT_EQ(0u, lines.back().rfind("tarnxml: wrote ", 0)) << lines.back();

  // Run without the option straight afterwards, to show that the trace does not outlast the run
  // that asked for it.
  ProgramRun plain = Tarnxml({"build", folder.path(), "--structure"});
  EXPECT_EQ(0, plain.status);
  EXPECT_EQ(std::string::npos, plain.err.find("tarnxml-trace:")) << plain.err;
}

// The example job folder, built as a user would, drawn as expected by reading
// its design documents: the wheel placed twice comes with two full copies,
// the component defined in place has no file of its own, the light whose
// document is missing is left out with a warning, and the earlier exchange
// document in the folder is not taken for a document of the job.
TEST(BuildReportTest, TreeOfTheExampleFolder) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = fs::path(scratch.path()) / "citybike";
  std::error_code error;
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", job, fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  const std::string written = (job / "TARNXML.xml").generic_string();

  ProgramRun build = Tarnxml({"build", job.generic_string(), "--structure"});
  EXPECT_EQ(0, build.status) << build.err;
  EXPECT_EQ(written + "\n", build.out);
  std::vector<std::string> lines = build.ErrLines();
  ASSERT_EQ(2u, lines.size()) << build.err;
  EXPECT_NE(std::string::npos, lines[0].find("instance 'Light.1' places 'DynamoLight.MORPart'")) << lines[0];
  EXPECT_EQ("tarnxml: wrote " + written +
                ": 5 product placements of 4 products, 8 part placements of 6 parts, 12 instances, 1 drawing, 1 "
                "process, 6 documents, 20 files, 1 warning (1 "
                "missing document)",
            lines[1]);

  ProgramRun tree = Tarnxml({"tree", job.generic_string()});
  EXPECT_EQ(0, tree.status) << tree.err;
  EXPECT_EQ(written +
                "\n"
                "|-- CityBike (product, CityBike.MORProduct)\n"
                "|   |-- Frame.1 -> Frame (part, Frame.MORPart)\n"
                "|   |-- FrontWheel -> Wheel (product, Wheel.MORProduct)\n"
                "|   |   |-- Rim.1 -> Rim (part, Rim.MORPart)\n"
                "|   |   `-- Hub.1 -> Hub (part, Hub.MORPart)\n"
                "|   |-- RearWheel -> Wheel (product, Wheel.MORProduct)\n"
                "|   |   |-- Rim.1 -> Rim (part, Rim.MORPart)\n"
                "|   |   `-- Hub.1 -> Hub (part, Hub.MORPart)\n"
                "|   |-- Drivetrain.1 -> Drivetrain (product, Drivetrain.MORProduct)\n"
                "|   |   |-- Crankset.1 -> Crankset (part, Crankset.MORPart)\n"
                "|   |   `-- Chain.1 -> Chain (part, Chain.MORPart)\n"
                "|   `-- Saddle.1 -> SaddleAssembly (product)\n"
                "|       `-- SeatPost.1 -> SeatPost (part, SeatPost.MORPart)\n"
                "|-- FrameDrawing (drawing, Frame.MORDrawing)\n"
                "|-- FinalAssembly (process, Assembly.MORProcess)\n"
                "|-- BillOfMaterials (definition document, BillOfMaterials.xlsx)\n"
                "|-- assembly_notes (definition document, assembly_notes.txt)\n"
                "|-- frame_alloys (definition document, frame_alloys.MORMaterial)\n"
                "|-- fasteners (classification document, fasteners.catalog)\n"
                "|-- README (document, README)\n"
                "`-- owner_manual (document, owner_manual.pdf)\n"
                "\n"
                "5 product placements of 4 products, 8 part placements of 6 parts, 12 instances, 1 drawing, 1 process, "
                "6 documents, 20 files\n",
            tree.out);
}

}  // namespace
