// The tarnxml program from the outside (exit status, standard output and
// standard error) and its option mapping onto the build's parameter record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/display_width.h"
#include "cli/options.h"
#include "cli/parse.h"
#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks the command line at two levels. The CliOptionsTest cases call ParseCommandLine in this
// process and inspect the TarnxmlCommand or the message it fills in, while the CliProgramTest
// cases start the built program through RunTarnxml and judge its exit status and both output
// streams. DisplayWidthTest stands apart and checks a column count on plain strings. Most tests
// walk a table of cases and label each one with SCOPED_TRACE, so a failure tells which row it came
// from. Tests that need files make their own TempFolder, so no test depends on what another left
// behind or on the order of running.
const char kProgram[] = TARNXML_PROGRAM;

// Puts every argument in quotes so that empty arguments and ones with spaces stay visible in a
// failure trace: {"build", ""} becomes 'build' '' and an empty list becomes an empty string. It is
// for reading only; a quote inside an argument is not escaped.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + ("'" + arg + "'");
  return text;
}

// --- option mapping -------------------------------------------------------

struct MappingCase {
  // The arguments as they follow the program's name, so the command itself comes first.
  std::vector<std::string> args;
  tarnGen_Param expected;
};

// Builds an expected record with the arguments in the order of the assignments below, so a row of
// a table reads as one line: Param(1, 1, 1, 2, 1, 2, 3) sets the three switches, then child mode
// 2, parameter relation 1, document relation 2 and object mode 3. reservedFlag is not assigned
// here, so tests must not compare it through this record.
tarnGen_Param Param(int structure, int timeModified, int suffixIds, int child, int parameterRelation,
                    int documentRelation, int object) {
  tarnGen_Param param;
  param.structureMode = structure;
  param.writeTimeModified = static_cast<unsigned char>(timeModified);
  param.suffixIdValues = static_cast<unsigned char>(suffixIds);
  param.updateChildMode = child;
  param.updateParameterRelationMode = parameterRelation;
  param.updateDocumentRelationMode = documentRelation;
  param.updateObjectMode = object;
  return param;
}

// Pins the number behind each mode name. For the child and both relation modes, remove is 1 and
// ignore is 2; for the object mode, add-update, add-reference, reference and update-reference are
// 1 to 4. A mode that is not given stays 0. The rows also cover options before and after the
// folder, and a value given both as the next argument and after an equals sign.
TEST(CliOptionsTest, BuildOptionsMapOntoTheParameterRecord) {
  // Every field is compared in every case, so that an option wired to the
  // wrong field shows up as well as a wrong value.
  const MappingCase cases[] = {
      {{"build", "job"}, Param(0, 0, 0, 0, 0, 0, 0)},
      {{"build", "job", "--structure"}, Param(1, 0, 0, 0, 0, 0, 0)},
      {{"build", "--time-modified", "job"}, Param(0, 1, 0, 0, 0, 0, 0)},
      {{"build", "job", "--suffix-ids"}, Param(0, 0, 1, 0, 0, 0, 0)},
      {{"build", "job", "--update-child-mode", "remove"}, Param(0, 0, 0, 1, 0, 0, 0)},
      {{"build", "job", "--update-child-mode=ignore"}, Param(0, 0, 0, 2, 0, 0, 0)},
      {{"build", "job", "--update-parameter-relation-mode", "remove"}, Param(0, 0, 0, 0, 1, 0, 0)},
      {{"build", "job", "--update-parameter-relation-mode", "ignore"}, Param(0, 0, 0, 0, 2, 0, 0)},
      {{"build", "job", "--update-document-relation-mode", "remove"}, Param(0, 0, 0, 0, 0, 1, 0)},
      {{"build", "job", "--update-document-relation-mode", "ignore"}, Param(0, 0, 0, 0, 0, 2, 0)},
      {{"build", "job", "--update-object-mode", "add-update"}, Param(0, 0, 0, 0, 0, 0, 1)},
      {{"build", "job", "--update-object-mode", "add-reference"}, Param(0, 0, 0, 0, 0, 0, 2)},
      {{"build", "job", "--update-object-mode", "reference"}, Param(0, 0, 0, 0, 0, 0, 3)},
      {{"build", "job", "--update-object-mode", "update-reference"}, Param(0, 0, 0, 0, 0, 0, 4)},
      {{"build", "--structure", "--time-modified", "--suffix-ids", "--update-child-mode", "ignore",
        "--update-parameter-relation-mode", "remove", "--update-document-relation-mode", "ignore",
        "--update-object-mode", "reference", "job"},
       Param(1, 1, 1, 2, 1, 2, 3)},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    // A new command for each row, so that a value set by one row cannot make the next one pass.
    TarnxmlCommand command;
    std::string message;
    // Fatal, because the fields of the command say nothing once parsing has failed. It leaves the
    // whole test, so later rows are not tried; the parser's message is printed to explain the
    // failure.
    ASSERT_EQ(0, ParseCommandLine(c.args, command, message)) << message;
    EXPECT_EQ(TarnxmlCommand::Kind::kBuild, command.kind);
    EXPECT_EQ("job", command.folder);
    EXPECT_EQ(c.expected.structureMode, command.param.structureMode);
    EXPECT_EQ(c.expected.writeTimeModified, command.param.writeTimeModified);
    EXPECT_EQ(c.expected.suffixIdValues, command.param.suffixIdValues);
    EXPECT_EQ(c.expected.updateChildMode, command.param.updateChildMode);
    EXPECT_EQ(c.expected.updateParameterRelationMode, command.param.updateParameterRelationMode);
    EXPECT_EQ(c.expected.updateDocumentRelationMode, command.param.updateDocumentRelationMode);
    EXPECT_EQ(c.expected.updateObjectMode, command.param.updateObjectMode);
    // Compared with a plain 0, not with the expected record, because Param leaves this field out.
    // No option in the table may touch it.
    EXPECT_EQ(0, command.param.reservedFlag);
  }
}

// check takes the options of build onto the same record; both take several
// folders and the program's own switches.
TEST(CliOptionsTest, CheckAndBatchesReadTheirOptions) {
  struct Case {
    std::vector<std::string> args;
    TarnxmlCommand::Kind kind;
    std::vector<std::string> folders;
    int jobs;
    bool strict, allWarnings, json;
    tarnGen_Param param;
    std::vector<std::string> exclude = {};
  };
  using Kind = TarnxmlCommand::Kind;
  const tarnGen_Param none = Param(0, 0, 0, 0, 0, 0, 0);
  const Case cases[] = {
      {{"check", "job"}, Kind::kCheck, {"job"}, 1, false, false, false, Param(0, 0, 0, 0, 0, 0, 0)},
      {{"check", "job", "--structure", "--update-object-mode", "reference", "--update-child-mode=remove"},
       Kind::kCheck,
       {"job"},
       1,
       false,
       false,
       false,
       Param(1, 0, 0, 1, 0, 0, 3)},
      {{"check", "a", "b", "-j", "4", "--strict", "--all-warnings", "--json"},
       Kind::kCheck,
       {"a", "b"},
       4,
       true,
       true,
       true,
       Param(0, 0, 0, 0, 0, 0, 0)},
      {{"build", "-j8", "a", "--time-modified", "b", "c"},
       Kind::kBuild,
       {"a", "b", "c"},
       8,
       false,
       false,
       false,
       Param(0, 1, 0, 0, 0, 0, 0)},
      {{"build", "a", "-j", "2", "-j", "3", "--strict"},
       Kind::kBuild,
       {"a"},
       3,
       true,
       false,
       false,
       Param(0, 0, 0, 0, 0, 0, 0)},
      // One pass reads each word as the table says it: an option's value is
      // the one word after it, every other word is an argument, "--" ends
      // the options wherever it stands, and -j is a decimal number.
      {{"build", "a", "--exclude", "*.tmp", "b"}, Kind::kBuild, {"a", "b"}, 1, false, false, false, none, {"*.tmp"}},
      {{"build", "a", "--exclude", "x", "--exclude=y", "b", "--strict"},
       Kind::kBuild,
       {"a", "b"},
       1,
       true,
       false,
       false,
       none,
       {"x", "y"}},
      // The value, taken as given.
      {{"build", "a", "--exclude", "--strict"}, Kind::kBuild, {"a"}, 1, false, false, false, none, {"--strict"}},
      {{"build", "a", "--", "-b", "--strict"}, Kind::kBuild, {"a", "-b", "--strict"}, 1, false, false, false, none},
      {{"check", "--", "a", "b"}, Kind::kCheck, {"a", "b"}, 1, false, false, false, none},
      {{"build", "a", "-j", "010"}, Kind::kBuild, {"a"}, 10, false, false, false, none},
      {{"build", "a", "-j08"}, Kind::kBuild, {"a"}, 8, false, false, false, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    TarnxmlCommand command;
    std::string message;
    ASSERT_EQ(0, ParseCommandLine(c.args, command, message)) << message;
    EXPECT_EQ(c.kind, command.kind);
    EXPECT_EQ(c.exclude, command.exclude);
    EXPECT_EQ(c.folders, command.folders);
    EXPECT_EQ(c.folders.front(), command.folder);
    EXPECT_EQ(c.jobs, command.jobs);
    EXPECT_EQ(c.strict, command.strict);
    EXPECT_EQ(c.allWarnings, command.allWarnings);
    EXPECT_EQ(c.json, command.json);
    EXPECT_EQ(c.param.structureMode, command.param.structureMode);
    EXPECT_EQ(c.param.writeTimeModified, command.param.writeTimeModified);
    EXPECT_EQ(c.param.updateChildMode, command.param.updateChildMode);
    EXPECT_EQ(c.param.updateObjectMode, command.param.updateObjectMode);
  }
}

TEST(CliOptionsTest, OtherSubcommandsKeepTheirArgumentsAsGiven) {
  TarnxmlCommand command;
  std::string message;
  ASSERT_EQ(0, ParseCommandLine({"links", "a.MORProduct", "b c.txt", "a.MORProduct"}, command, message));
  EXPECT_EQ(TarnxmlCommand::Kind::kLinks, command.kind);
  EXPECT_EQ((std::vector<std::string>{"a.MORProduct", "b c.txt", "a.MORProduct"}), command.files);

  ASSERT_EQ(0, ParseCommandLine({"links", "a", "--", "--help"}, command, message));
  EXPECT_EQ((std::vector<std::string>{"a", "--help"}), command.files);

  // A text that looks like an option passes after "--".
  ASSERT_EQ(0, ParseCommandLine({"sha256", "--", "--structure"}, command, message));
  EXPECT_EQ(TarnxmlCommand::Kind::kSha256, command.kind);
  EXPECT_EQ("--structure", command.text);

  ASSERT_EQ(0, ParseCommandLine({"tree", "job/TARNXML.xml"}, command, message));
  EXPECT_EQ(TarnxmlCommand::Kind::kTree, command.kind);
  EXPECT_EQ("job/TARNXML.xml", command.text);
}

// The command a line names stays known when it asks for the command's help
// or is refused, so that its trouble status is the command's.
TEST(CliOptionsTest, TheCommandNamedIsKnownWhateverTheLineAsks) {
  using Kind = TarnxmlCommand::Kind;
  struct Case {
    std::vector<std::string> args;
    int status;
    Kind kind, named;
  };
  const Case cases[] = {
      {{"diff", "a", "b"}, 0, Kind::kDiff, Kind::kDiff},
      {{"diff", "--help"}, 0, Kind::kHelp, Kind::kDiff},
      {{"diff", "a", "--bogus"}, kUsageErrorStatus, Kind::kHelp, Kind::kDiff},
      {{"help", "diff"}, 0, Kind::kHelp, Kind::kHelp},
      {{"--help", "diff"}, 0, Kind::kHelp, Kind::kHelp},
      {{"--version"}, 0, Kind::kVersion, Kind::kHelp},
      {{"tree", "x"}, 0, Kind::kTree, Kind::kTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    TarnxmlCommand command;
    std::string message;
    EXPECT_EQ(c.status, ParseCommandLine(c.args, command, message)) << message;
    EXPECT_EQ(c.kind, command.kind);
    EXPECT_EQ(c.named, command.named);
  }
}

// Columns on the screen: a code point is one, an East Asian wide or fullwidth
// character two, a byte that is no UTF-8 one.
TEST(DisplayWidthTest, CountsColumnsNotBytes) {
  // The expected numbers separate columns from bytes and from characters. Zahnrad_Größe has 13
  // characters in 15 bytes and counts 13; the two CJK ideographs take 6 bytes and count 2 each, so
  // 4. Malformed input is counted byte by byte: the two bytes of a cut sequence give 2, and the
  // three bytes that would encode a surrogate give 3.
  const std::pair<const char*, size_t> cases[] = {
      {"", 0},
      {"Bolt M8", 7},
      {"Zahnrad_Größe", 13},
      {"Ø20 Welle", 9},
      {"歯車", 4},              // CJK ideographs
      {"ＡＢ", 4},              // fullwidth Latin
      {"한글", 4},              // Hangul syllables
      {"\xF0\x9F\x98\x80", 2},  // U+1F600, an emoji of wide presentation
      {"e\xCC\x81", 2},         // e and a combining accent: two code points
      {"\xFF\xFEx", 3},         // bytes that begin no sequence
      {"\xE6\xAD", 2},          // a sequence cut short
      {"\xED\xA0\x80", 3},      // a surrogate is no text
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, DisplayWidth(c.first)) << c.first;
}

// --- the program ----------------------------------------------------------

TEST(CliProgramTest, UsageErrorsExitTwoWithOneLineOnStandardError) {
  struct UsageCase {
    std::vector<std::string> args;
    const char* mentions;  // a word the message must hold
  };
  const UsageCase cases[] = {
      {{}, "no command"},
      {{"--bogus"}, "--bogus"},
      {{"frobnicate"}, "frobnicate"},
      {{"build"}, "FOLDER"},
      // Several folders are a batch; a wrong count of folders at once is not.
      {{"build", "a", "b", "-j", "0"}, "-j"},
      {{"check", "a", "-j", "many"}, "many"},
      {{"check"}, "FOLDER"},
      {{"check", "a", ""}, "FOLDER"},
      {{"check", "a", "--structur"}, "--structure"},
      {{"build", "a", "--bogus"}, "--bogus"},
      {{"build", "a", "--update-child-mode"}, "--update-child-mode"},
      {{"build", "a", "--update-child-mode", "bogus"}, "bogus"},
      {{"build", "a", "--update-parameter-relation-mode", "Remove"}, "Remove"},
      {{"build", "a", "--update-document-relation-mode", "add-update"}, "add-update"},
      // A relation mode name is not an object mode.
      {{"build", "a", "--update-object-mode", "remove"}, "remove"},
      {{"build", "a", "--update-object-mode", ""}, "--update-object-mode"},
      {{"--structure", "build", "a"}, "--structure"},
      {{"links"}, "FILE"},
      {{"sha256"}, "TEXT"},
      {{"sha256", "a", "b"}, "got 2 arguments"},
      {{"tree"}, "PATH"},
      {{"bom"}, "PATH"},
      {{"diff", "a"}, "OLD and NEW"},
      {{"build", ""}, "FOLDER"},
      {{"tree", ""}, "empty"},
      {{"help", "bogus"}, "bogus"},
      {{"tree", "a", "--flat"}, "--flat"},
      {{"where-used", "Rim"}, "WHAT and PATH"},
      {{"where-used", "", "job"}, "empty"},
      {{"where-used", "Rim", "job", "--flat"}, "--flat"},
      {{"report"}, "PATH"},
      {{"report", "job", "-o"}, "-o"},
      {{"report", "job", "-o", ""}, "-o"},
      {{"report", "job", "--against", ""}, "--against"},
      {{"tree", "job", "--dot", "--json"}, "--dot and --json"},
      {{"tree", "job", "--dot", "--ascii"}, "--dot and --ascii"},
      {{"bom", "job", "--xlsx"}, "--xlsx"},
      {{"bom", "job", "--xlsx", ""}, "--xlsx"},
      {{"bom", "job", "--xlsx", "a.xlsx", "--csv"}, "--xlsx and --csv"},
      {{"diff", "a", "b", "--flat"}, "--bom"},
      {{"diff", "a", "b", "--bom", "--times"}, "--bom and --times"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_THAT(lines[0], StartsWith("tarnxml: "));
    EXPECT_THAT(lines[0], HasSubstr(c.mentions));
    EXPECT_EQ('\n', run.err.back());
  }
}

// A wrong name reads the same before and after the command, and the nearest
// name is offered.
TEST(CliOptionsTest, WrongNamesReadAlikeAndSuggestTheNearest) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"build", "job", "--structur"},
       "build: unknown option '--structur' (did you mean --structure?) (run 'tarnxml build --help' for usage)"},
      {{"build", "job", "--update-child=remove"},
       "build: unknown option '--update-child' (did you mean --update-child-mode?) (run 'tarnxml build --help' for "
       "usage)"},
      {{"--verison"}, "unknown option '--verison' (did you mean --version?) (run 'tarnxml --help' for usage)"},
      {{"bom", "job", "--falt"},
       "bom: unknown option '--falt' (did you mean --flat?) (run 'tarnxml bom --help' for usage)"},
      {{"buidl", "job"}, "unknown command 'buidl' (did you mean build?) (run 'tarnxml --help' for usage)"},
      {{"tree", "job", "--zzzzzz"}, "tree: unknown option '--zzzzzz' (run 'tarnxml tree --help' for usage)"},
      {{"build", ""}, "build: an empty FOLDER argument names nothing (run 'tarnxml build --help' for usage)"},
      {{"check", "job", ""}, "check: an empty FOLDER argument names nothing (run 'tarnxml check --help' for usage)"},
      {{"diff", "a", ""}, "diff: an empty OLD or NEW argument names nothing (run 'tarnxml diff --help' for usage)"},
      {{"diff", "d1"}, "diff: needs OLD and NEW (got 1 argument)"},
      {{"diff", "a", "b", "c"}, "diff: needs OLD and NEW (got 3 arguments)"},
      {{"tree"}, "tree: needs one PATH (got no argument)"},
      {{"build", "job", "--structure=1"}, "build: --structure takes no value (run 'tarnxml build --help' for usage)"},
      {{"build", "job", "-j"}, "build: -j needs a value (run 'tarnxml build --help' for usage)"},
      // -j took the folder for its number: that is what is said, not that
      // no folder is left.
      {{"build", "-j", "job"},
       "build: -j needs a number of folders from 1 to 1024 (got 'job') (run 'tarnxml build --help' for usage)"},
      {{"check", "-jjob", "a"},
       "check: -j needs a number of folders from 1 to 1024 (got 'job') (run 'tarnxml check --help' for usage)"},
      {{"build", "a", "b", "-j", "0"},
       "build: -j needs a number of folders from 1 to 1024 (got '0') (run 'tarnxml build --help' for usage)"},
      // A long option with one dash means the long option.
      {{"build", "-structure", "job"},
       "build: unknown option '-structure' (did you mean --structure?) (run 'tarnxml build --help' for usage)"},
      {{"check", "job", "-strict=1"},
       "check: unknown option '-strict' (did you mean --strict?) (run 'tarnxml check --help' for usage)"},
      {{"build", "-strcture", "job"},
       "build: unknown option '-strcture' (did you mean --structure?) (run 'tarnxml build --help' for usage)"},
      {{"tree", "-zzzzzz", "job"}, "tree: unknown option '-zzzzzz' (run 'tarnxml tree --help' for usage)"},
      {{"where-used", "Rim"}, "where-used: needs WHAT and PATH (got 1 argument)"},
      {{"where-used", "", "job"},
       "where-used: an empty WHAT or PATH argument names nothing (run 'tarnxml where-used --help' for usage)"},
      {{"where-used", "Rim", "job", "--falt"},
       "where-used: unknown option '--falt' (run 'tarnxml where-used --help' for usage)"},
      {{"report", "a", "b"}, "report: needs one PATH (got 2 arguments)"},
      {{"report", "job", "-o"}, "report: -o needs a value (run 'tarnxml report --help' for usage)"},
      {{"report", "job", "-o", ""}, "report: an empty -o names no file (run 'tarnxml report --help' for usage)"},
      {{"report", "job", "--against="}, "report: --against needs a value (run 'tarnxml report --help' for usage)"},
      {{"report", "job", "--agianst", "old"},
       "report: unknown option '--agianst' (did you mean --against?) (run 'tarnxml report --help' for usage)"},
      {{"bom", "job", "--xlsx", ""}, "bom: an empty --xlsx names no file (run 'tarnxml bom --help' for usage)"},
      {{"bom", "job", "--xlsx", "a.xlsx", "--json"},
       "bom: --xlsx and --json exclude each other (run 'tarnxml bom --help' for usage)"},
      {{"tree", "job", "--dot", "--ascii"},
       "tree: --dot and --ascii exclude each other (run 'tarnxml tree --help' for usage)"},
      {{"tree", "job", "--dot=1"}, "tree: --dot takes no value (run 'tarnxml tree --help' for usage)"},
      {{"diff", "a", "b", "--flat"},
       "diff: --flat compares bills of materials: it needs --bom (run 'tarnxml diff --help' for usage)"},
      {{"diff", "a", "b", "--bom", "--times"},
       "diff: --bom and --times exclude each other (run 'tarnxml diff --help' for usage)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    TarnxmlCommand command;
    std::string message;
    EXPECT_EQ(kUsageErrorStatus, ParseCommandLine(c.args, command, message));
    EXPECT_EQ(c.message, message);
  }
}

TEST(CliOptionsTest, HelpCommandShowsTheUsageOfACommand) {
  TarnxmlCommand command;
  std::string message;
  ASSERT_EQ(0, ParseCommandLine({"help", "bom"}, command, message)) << message;
  EXPECT_EQ(TarnxmlCommand::Kind::kHelp, command.kind);
  EXPECT_THAT(command.output, HasSubstr("--flat"));
  EXPECT_THAT(command.output, HasSubstr("--csv"));
  // A second object, so that the two help texts really come from two parses and the comparison is
  // not of a text with itself.
  TarnxmlCommand own;
  ASSERT_EQ(0, ParseCommandLine({"bom", "--help"}, own, message));
  EXPECT_EQ(own.output, command.output);
  // Without a command name, help is no error: it gives the general text, which must mention the
  // commands.
  ASSERT_EQ(0, ParseCommandLine({"help"}, command, message));
  for (const char* word : {"build", "links", "tree", "bom", "diff", "help"})
    EXPECT_THAT(command.output, HasSubstr(word));
  // The switches stand before both operands here; they must not be taken for OLD or NEW, and the
  // operands keep their order.
  ASSERT_EQ(0, ParseCommandLine({"diff", "--times", "--json", "a", "b"}, command, message)) << message;
  EXPECT_EQ(TarnxmlCommand::Kind::kDiff, command.kind);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), command.files);
  EXPECT_TRUE(command.times);
  EXPECT_TRUE(command.json);
}

// The lines of a help text's list under `heading` ("Commands:", "Options:"):
// the first word of each row.
std::vector<std::string> HelpList(const std::string& help, const std::string& heading) {
  // Collecting starts after a line that equals the heading exactly and ends at the next empty
  // line. If the heading is not found the result is empty, so callers check that they got enough
  // entries.
  std::vector<std::string> words;
  std::istringstream lines(help);
  bool on = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == heading) {
      on = true;
    } else if (on && line.empty()) {
      break;
    } else if (on && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
      // A row is indented by exactly two spaces; deeper lines continue a description and are
      // skipped. For "  --flat  text" the next space is at 8, so 8 - 2 = 6 characters from
      // position 2 give --flat. A row without a further space is taken to its end.
      words.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return words;
}

// Every usage error of every command, made from what --help shows, and every
// help text: each is told in the program's own words, never in the option
// library's (its phrases below), as one line with exit status 2.
TEST(CliProgramTest, NoUsageErrorOrHelpSpeaksInTheOptionLibrarysWords) {
  const char* const libraryPhrases[] = {"is required",
                                        "required but received",
                                        "not expected",
                                        "subcommand",
                                        "SUBCOMMAND",
                                        "At least",
                                        "At Most",
                                        "Could not convert",
                                        "could not convert",
                                        "is not an allowed value",
                                        "excludes",
                                        "requires",
                                        "Expected",
                                        "Positionals",
                                        "REQUIRED",
                                        "[OPTIONS]",
                                        "(2x)",
                                        " x 2",
                                        "Print this help message",
                                        "were given",
                                        "too many inputs",
                                        "Should be true/false",
                                        "ArgumentMismatch",
                                        "The value "};
  const auto speaksOurs = [&](const std::string& text) {
    for (const char* phrase : libraryPhrases)
      EXPECT_EQ(std::string::npos, text.find(phrase)) << phrase << " in:\n" << text;
  };

  ProgramRun top = Tarnxml({"--help"});
  ASSERT_EQ(0, top.status);
  speaksOurs(top.out);
  const std::vector<std::string> commands = HelpList(top.out, "Commands:");
  ASSERT_GE(commands.size(), 8u) << top.out;

  std::vector<std::vector<std::string>> errors = {
      {}, {"--bogus"}, {"bogus"}, {"-x", "build"}, {"--version=2"}, {"help", "bogus"}};
  size_t options = 0;
  for (const std::string& command : commands) {
    ProgramRun help = Tarnxml({command, "--help"});
    ASSERT_EQ(0, help.status) << command;
    speaksOurs(help.out);
    EXPECT_THAT(help.out, HasSubstr("Usage: tarnxml " + command));
    // A command without arguments, with one argument too many, with an
    // empty one, with an unknown option.
    const std::string usage = help.out.substr(help.out.find("Usage: "), help.out.find('\n', help.out.find("Usage: ")));
    if (usage.find("...") == std::string::npos) errors.push_back({command, "a", "b", "c"});
    errors.push_back({command, "a", "--bogus"});
    errors.push_back({command, "-q"});
    if (command != "help") errors.push_back({command});
    if (command != "help" && command != "sha256") errors.push_back({command, "a", ""});
    for (const std::string& option : HelpList(help.out, "Options:")) {
      if (option == "-h,--help") continue;
      ++options;
      const size_t row = help.out.find("  " + option + " ");
      const bool takesValue = row != std::string::npos && help.out[row + 2 + option.size() + 1] != ' ';
      if (takesValue) {
        // A mode list or a number refuses a word; a file's name takes any.
        const size_t valueAt = row + 2 + option.size() + 1;
        const std::string value = help.out.substr(valueAt, help.out.find_first_of(" \n", valueAt) - valueAt);
        errors.push_back({command, "a", option});  // its value missing
        if (value == "N" || value.find('|') != std::string::npos)
          errors.push_back({command, "a", option, "no-such-mode"});  // a value it does not take
        if (option.size() > 2) errors.push_back({command, "a", option + "="});
      } else {
        errors.push_back({command, "a", option + "=1"});
        errors.push_back({command, "a", option + "x"});
      }
    }
  }
  EXPECT_GE(options, 20u);
  for (const std::vector<std::string>& args : errors) {
    SCOPED_TRACE(Joined(args));
    ProgramRun run = Tarnxml(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_THAT(run.err, StartsWith("tarnxml: "));
    speaksOurs(run.err);
  }
}

TEST(CliProgramTest, DiffHelpShowsItsUsageAsTheManPageDoes) {
  ProgramRun help = Tarnxml({"diff", "--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_THAT(help.out, HasSubstr("Usage: tarnxml diff OLD NEW [options]\n"));
  std::ifstream page(TARNXML_SOURCE_DIR "/doc/tarnxml.1.scd");
  std::ostringstream text;
  text << page.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("*tarnxml diff* _OLD_ _NEW_ ["));
}

TEST(CliProgramTest, UsageErrorRunsNoBuild) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  ProgramRun run = Tarnxml({"build", folder.path(), "--structure", "--update-object-mode", "bogus"});
  EXPECT_EQ(2, run.status);
  EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "TARNXML.xml"));
}

TEST(CliProgramTest, HelpAndVersionGoToStandardOutput) {
  ProgramRun version = Tarnxml({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("tarnxml " TARNXML_VERSION "\nlibtarnxml " TARNXML_VERSION "\n", version.out);
  EXPECT_EQ("", version.err);

  ProgramRun help = Tarnxml({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  for (const char* word : {"build", "links", "sha256", "tree", "--version", "Example"})
    EXPECT_THAT(help.out, HasSubstr(word));

  ProgramRun buildHelp = Tarnxml({"build", "--help"});
  EXPECT_EQ(0, buildHelp.status);
  EXPECT_EQ("", buildHelp.err);
  for (const char* word : {"FOLDER", "--structure", "--time-modified", "--suffix-ids", "--update-child-mode",
                           "--update-parameter-relation-mode", "--update-document-relation-mode",
                           "--update-object-mode", "update-reference"})
    EXPECT_THAT(buildHelp.out, HasSubstr(word));
}

TEST(CliProgramTest, BuildOfMissingFolderFailsNamingIt) {
  ScratchFolder parent;
  ASSERT_FALSE(parent.path().empty());
  std::string missing = parent.path() + "/no such folder";
  ProgramRun run = Tarnxml({"build", missing});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  std::vector<std::string> lines = run.ErrLines();
  ASSERT_FALSE(lines.empty());
  bool named = false;
  for (const std::string& line : lines) {
    EXPECT_THAT(line, StartsWith("tarnxml: "));
    if (line.rfind("tarnxml: error: ", 0) == 0 && line.find(missing) != std::string::npos) named = true;
  }
  EXPECT_TRUE(named) << run.err;
  EXPECT_FALSE(fs::exists(missing));
}

// A file given for a folder is said to be one, in one line, for a build, a
// check and in a batch; the builds of the other folders go on.
TEST(CliProgramTest, BuildOfAFileSaysBuildsTakeFolders) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string file = folder.path() + "/Pump.MORProduct";
  WriteFile(fs::path(file), "<DesignDocument name=\"Pump\"/>");
  const std::string refused = "tarnxml: error: \"" + file + "\" is a file; builds take folders";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"build", file}, std::vector<std::string>{"check", file},
        std::vector<std::string>{"build", "--quiet", "-j", "2", file, folder.path()}}) {
    SCOPED_TRACE(Joined(args));
    ProgramRun run = Tarnxml(args);
    EXPECT_EQ(1, run.status);
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(refused, lines[0]);
    EXPECT_EQ(std::string::npos, run.err.find(file + "/")) << run.err;
    if (args.size() == 2) {
      EXPECT_EQ(1u, lines.size()) << run.err;
    }
  }
  EXPECT_TRUE(fs::exists(folder.path() + "/TARNXML.xml"));
}

// A C1 control (U+0080 to U+009F, which some terminals obey as commands) or
// a byte of no character in an argument or a name is escaped in every line
// of standard error, as the other controls are: none stands raw there.
TEST(CliProgramTest, ControlsAndBytesOfNoCharacterAreEscapedInMessages) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX only: its folder and arguments hold a byte that is no character, which Windows names cannot";
#endif
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string job = folder.path() +
                          "/job\xc2\x9b"
                          "31m\xff";
  fs::create_directory(job);
  WriteFile(fs::path(job) / "Bike.MORProduct",
            "<DesignDocument name=\"Bike\"><Instance name=\"Seal\xc2\x85.1\" reference=\"Seal.MORPart\"/>"
            "</DesignDocument>");
  const std::string shown = folder.path() + "/job\\u009b31m\\xff";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"build", "--str\xc2\x9b"}, 2, "build: unknown option '--str\\u009b'"},
      {{"tree", "job", "-\xff"}, 2, "tree: unknown option '-\\xff'"},
      {{"build", "--structure", job}, 0, "tarnxml: wrote " + shown + "/TARNXML.xml: "},
      {{"build", "--structure", job}, 0, "instance 'Seal\\u0085.1' places 'Seal.MORPart'"},
      {{"where-used", "Nope\xc2\x80", job}, 1, "is named Nope\\u0080"},
      {{"build", job + "/gone\xc2\x9f"}, 1, "there was no earlier " + shown + "/gone\\u009f/TARNXML.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ProgramRun run = Tarnxml(c.args);
    EXPECT_EQ(c.status, run.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.says));
    for (size_t i = 0; i < run.err.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(run.err[i]);
      EXPECT_NE(0xFF, byte) << run.err;
      if (byte == 0xC2 && i + 1 < run.err.size()) {
        EXPECT_LT(0x9F, static_cast<unsigned char>(run.err[i + 1])) << run.err;
      }
    }
  }
}

TEST(CliProgramTest, BuildPrintsThePathAndTheRunsMessages) {
  const std::string bike =
      "<DesignDocument name=\"Bike\"><Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/></DesignDocument>";
  const std::string frame = "<DesignDocument name=\"Frame\"/>";
  struct BuildCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    int status;
    // A line of standard error must start with this and name the file
    // `names` where it lies in the folder, as the system spells the path.
    const char* prefix;
    const char* names;
  };
  const BuildCase cases[] = {
      {"a product, its part and a plain file",
       {{"Bike.MORProduct", bike}, {"Frame.MORPart", frame}, {"notes.txt", "text"}},
       0,
       "tarnxml: ",
       "TARNXML.xml"},
      {"an instance of a missing document: a warning, and the build goes on",
       {{"Bike.MORProduct", "<DesignDocument><Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/></DesignDocument>"}},
       0,
       "tarnxml: warning: ",
       "Gone.MORPart"},
      {"an analysis document: the build fails naming it",
       {{"Bike.MORProduct", bike}, {"Frame.MORPart", frame}, {"Stress.MORAnalysis", "x"}},
       1,
       "tarnxml: error: ",
       "Stress.MORAnalysis"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    fs::path dir(folder.path());
    for (const auto& file : c.files) WriteFile(dir / file.first, file.second);
    fs::path document = dir / "TARNXML.xml";

    ProgramRun run = Tarnxml({"build", "--structure", folder.path()});
    EXPECT_EQ(c.status, run.status);
    if (c.status == 0) {
      // The written document's path, the only line of standard output.
      EXPECT_EQ(document.generic_string() + "\n", run.out);
      EXPECT_TRUE(fs::is_regular_file(document));
    } else {
      EXPECT_EQ("", run.out);
      EXPECT_FALSE(fs::exists(document));
    }
    bool found = false;
    for (const std::string& line : run.ErrLines()) {
      EXPECT_THAT(line, StartsWith("tarnxml: "));
      if (line.rfind(c.prefix, 0) == 0 && line.find((dir / c.names).generic_string()) != std::string::npos)
        found = true;
    }
    EXPECT_TRUE(found) << run.err;
  }
}

TEST(CliProgramTest, Sha256PrintsTheFingerprintOfItsText) {
  struct Sha256Case {
    const char* text;
    std::optional<std::string> noSha256;  // the value of tarnGen_NoSha256, if set
    const char* printed;
  };
  const Sha256Case cases[] = {
      {"abc", std::nullopt, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      // The switch acts on the program as on the library, whatever its value.
      {"abc", std::string(), "abc"},
      {"abc", std::string("0"), "abc"},
  };
  for (const Sha256Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.noSha256 ? " with tarnGen_NoSha256='" + *c.noSha256 + "'" : ""));
    ProgramOptions options;
    options.env["tarnGen_NoSha256"] = c.noSha256;
    ProgramRun run = Tarnxml({"sha256", c.text}, options);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(std::string(c.printed) + "\n", run.out);
    EXPECT_EQ("", run.err);
  }
}

TEST(CliProgramTest, LinksPrintsTheFilesClosedOverWhatTheyPointTo) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  fs::path dir(folder.path());
  WriteFile(dir / "Bike.MORProduct",
            "<DesignDocument name=\"Bike\"><Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>"
            "</DesignDocument>");
  WriteFile(dir / "Frame.MORPart", "<DesignDocument name=\"Frame\"/>");
  WriteFile(dir / "notes.txt", "not a design document");

  std::string bike = (dir / "Bike.MORProduct").generic_string();
  std::string notes = (dir / "notes.txt").generic_string();
  ProgramRun run = Tarnxml({"links", bike, notes});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(bike + "\n" + notes + "\n" + (dir / "Frame.MORPart").generic_string() + "\n", run.out);
}

// A folder is no design document: refused, with one JSON document under
// --json as on every failure.
TEST(CliProgramTest, LinksOfAFolderIsRefused) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  WriteFile(fs::path(folder.path()) / "Frame.MORPart", "<DesignDocument name=\"Frame\"/>");
  ProgramRun run = Tarnxml({"links", folder.path()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("tarnxml: error: " + folder.path() + " is a folder; links takes design documents\n", run.err);
  ProgramRun json = Tarnxml({"links", "--json", folder.path()});
  EXPECT_EQ(1, json.status);
  EXPECT_THAT(json.out, StartsWith("{\"version\":1,\"ok\":false,"));
  EXPECT_THAT(json.out, HasSubstr("\"messages\":[{\"severity\":\"error\",\"file\":null,\"line\":null,\"text\":\"" +
                                  folder.path() + " is a folder; links takes design documents\""));
}

TEST(CliProgramTest, TreeReadsADocumentOrTheOneInAFolder) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  fs::path dir(folder.path());
  std::string document = (dir / "TARNXML.xml").generic_string();
  WriteFile(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARNXML><ProductStructure>"
            "<Product id=\"ID_1\"><Name>Bike</Name></Product></ProductStructure></TARNXML>\n");
  std::string other = (dir / "other.xml").generic_string();
  WriteFile(other, "<?xml version=\"1.0\"?>\n<Other/>\n");

  for (const std::string& path : {folder.path(), document}) {
    SCOPED_TRACE(path);
    ProgramRun run = Tarnxml({"tree", path});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    // Output goes to a file, not a terminal: plain ASCII glyphs.
    EXPECT_THAT(run.out, StartsWith(document + "\n`-- Bike"));
  }

  struct FailureCase {
    std::string path;
    std::string named;
  };
  const FailureCase failures[] = {
      {(dir / "missing").generic_string(), (dir / "missing").generic_string()},
      {other, other},
  };
  for (const FailureCase& c : failures) {
    SCOPED_TRACE(c.path);
    ProgramRun run = Tarnxml({"tree", c.path});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_THAT(run.err, StartsWith("tarnxml: error: "));
    EXPECT_THAT(run.err, HasSubstr(c.named));
  }
}

}  // namespace
