// The tarnxml program from the outside (exit status, standard output and
// standard error) and its option mapping onto the build's parameter record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The macro has to expand to a string literal, since it initialises a char array. RunTarnxml hands
// this array to RunProgram as the program to start.
const char kProgram[] = TARNXML_PROGRAM;

// Starts the program with `args`, which leave out the program's own name, and checks that
// RunProgram reported no failure of its own. The check is an EXPECT because an ASSERT can't stand
// in a function that returns a value. After a failed start the caller therefore still goes on to
// compare status and output, and those failures follow from the first one.
ProgramRun RunTarnxml(const std::vector<std::string>& args, const ProgramOptions& options = ProgramOptions()) {
  ProgramRun run = RunProgram(kProgram, args, options);
  EXPECT_EQ("", run.failure);
  return run;
}

// Quotes each argument so that an empty one stays visible in a trace: {"tree", ""} becomes 'tree'
// ''. The inner parentheses matter, because they make a std::string out of the quote and `arg`
// first; without them two character pointers would be added, which doesn't compile. An empty list
// gives an empty text.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + ("'" + arg + "'");
  return text;
}

// A fresh empty folder, removed with everything in it at the end.
class TempFolder {
 public:
  // mkdtemp writes the unique name over the six X characters in place, so it needs the writable
  // buffer of `pattern` and not a constant. It returns null on failure; `_path` then stays empty,
  // and the tests assert that it isn't empty before they put files there.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarnxml-cli-XXXXXX").string();
    if (mkdtemp(&pattern[0]) != nullptr) _path = pattern;
  }
  // The error_code overload keeps a failed removal from throwing a filesystem_error out of the
  // destructor, which would end the whole test program. A file that can't be removed thus doesn't
  // change the result of a test.
  ~TempFolder() {
    std::error_code ignored;
    if (!_path.empty()) fs::remove_all(_path, ignored);
  }
  const std::string& path() const { return _path; }

 private:
  // Empty exactly when the constructor could not make the folder. The object owns the folder of
  // this name, so it should stay a local of one test: a copy would remove the same folder when it
  // goes out of scope.
  std::string _path;
};

// Binary mode keeps line ends as given. The stream is closed when the function returns, so the
// text has been handed to the system before a test starts the program that reads it.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// --- option mapping -------------------------------------------------------

struct MappingCase {
  // The arguments as ParseCommandLine takes them: the subcommand comes first and the program's
  // name is left out.
  std::vector<std::string> args;
  tarnGen_Param expected;
};

// Fills the seven option fields in the order of the columns below, so a row reads as a tuple:
// Param(0, 0, 0, 2, 0, 0, 0) expects updateChildMode 2, the number for "ignore". The two switches
// are narrowed to unsigned char to fit the record. reservedFlag isn't set here, so the tests must
// not compare it through this value.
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
    // A new record for every row, so that an option read in one row can't make a later row pass.
    TarnxmlCommand command;
    std::string message;
    // A failed parse ends the whole test here, as the fields checked below would mean nothing. The
    // checks that follow are EXPECTs, so that one run shows all the fields that differ in a row.
    ASSERT_EQ(0, ParseCommandLine(c.args, command, message)) << message;
    EXPECT_EQ(TarnxmlCommand::Kind::kBuild, command.kind);
    // The rows put the folder before, between and after the options, and it must be found in each
    // position. A mode's value such as "remove" must not be taken for a folder.
    EXPECT_EQ("job", command.folder);
    EXPECT_EQ(c.expected.structureMode, command.param.structureMode);
    EXPECT_EQ(c.expected.writeTimeModified, command.param.writeTimeModified);
    EXPECT_EQ(c.expected.suffixIdValues, command.param.suffixIdValues);
    EXPECT_EQ(c.expected.updateChildMode, command.param.updateChildMode);
    EXPECT_EQ(c.expected.updateParameterRelationMode, command.param.updateParameterRelationMode);
    EXPECT_EQ(c.expected.updateDocumentRelationMode, command.param.updateDocumentRelationMode);
    EXPECT_EQ(c.expected.updateObjectMode, command.param.updateObjectMode);
    // No option in the table is meant to reach this field, so it is compared with a plain 0 in all
    // rows, including the last one, which sets all the others.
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
  };
  using Kind = TarnxmlCommand::Kind;
  // The rows pin down how the switches combine. Without -j the count is 1; "-j 4" and "-j8" are
  // both read; a repeated -j takes the last value, so "-j 2 -j 3" gives 3. Folders may stand
  // between options and keep their order: "-j8 a --time-modified b c" gives a, b, c. build accepts
  // --strict just as check does.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    TarnxmlCommand command;
    std::string message;
    ASSERT_EQ(0, ParseCommandLine(c.args, command, message)) << message;
    EXPECT_EQ(c.kind, command.kind);
    EXPECT_EQ(c.folders, command.folders);
    // `folder` repeats the first entry of `folders`, so code that handles a single folder and code
    // that handles a batch see the same one.
    EXPECT_EQ(c.folders.front(), command.folder);
    EXPECT_EQ(c.jobs, command.jobs);
    EXPECT_EQ(c.strict, command.strict);
    EXPECT_EQ(c.allWarnings, command.allWarnings);
    EXPECT_EQ(c.json, command.json);
    // These four fields are the ones the rows above set to something other than 0. The mapping of
    // the remaining fields is covered by the test before this one.
    EXPECT_EQ(c.param.structureMode, command.param.structureMode);
    EXPECT_EQ(c.param.writeTimeModified, command.param.writeTimeModified);
    EXPECT_EQ(c.param.updateChildMode, command.param.updateChildMode);
    EXPECT_EQ(c.param.updateObjectMode, command.param.updateObjectMode);
  }
}

TEST(CliOptionsTest, OtherSubcommandsKeepTheirArgumentsAsGiven) {
  TarnxmlCommand command;
  std::string message;
  // The file given twice is expected twice, and the name with a space stays one argument: three
  // arguments make three entries. Parsing neither sorts the list nor drops repeats.
  ASSERT_EQ(0, ParseCommandLine({"links", "a.MORProduct", "b c.txt", "a.MORProduct"}, command, message));
  EXPECT_EQ(TarnxmlCommand::Kind::kLinks, command.kind);
  EXPECT_EQ((std::vector<std::string>{"a.MORProduct", "b c.txt", "a.MORProduct"}), command.files);

  // A text that looks like an option passes after "--".
  ASSERT_EQ(0, ParseCommandLine({"sha256", "--", "--structure"}, command, message));
  EXPECT_EQ(TarnxmlCommand::Kind::kSha256, command.kind);
  EXPECT_EQ("--structure", command.text);

  // The path of tree arrives in `text`, whereas links fills `files`. The same record is parsed
  // into for the third time, so the expectation also requires that "--structure" from the previous
  // call is replaced.
  ASSERT_EQ(0, ParseCommandLine({"tree", "job/TARNXML.xml"}, command, message));
  EXPECT_EQ(TarnxmlCommand::Kind::kTree, command.kind);
  EXPECT_EQ("job/TARNXML.xml", command.text);
}

// --- the program ----------------------------------------------------------

TEST(CliProgramTest, UsageErrorsExitTwoWithOneLineOnStandardError) {
  struct UsageCase {
    std::vector<std::string> args;
    const char* mentions;  // a word the message must hold
  };
  // `mentions` is usually the offending argument or the placeholder of the missing one. The row
  // with "--structur" is stricter: it asks for "--structure", which isn't part of what was typed,
  // so it passes only if the right name is offered. "Remove" shows that mode names are
  // case-sensitive, and "add-update" that an object mode isn't accepted for a relation. The last
  // rows cover options that exclude each other or, like --flat on diff, need another one.
  const UsageCase cases[] = {
      {{}, "subcommand"},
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
      {{"sha256", "a", "b"}, "b"},
      {{"tree"}, "PATH"},
      {{"bom"}, "PATH"},
      {{"diff", "a"}, "OLD NEW"},
      {{"build", ""}, "FOLDER"},
      {{"tree", ""}, "empty"},
      {{"help", "bogus"}, "bogus"},
      {{"tree", "a", "--flat"}, "--flat"},
      {{"where-used", "Rim"}, "WHAT PATH"},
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
    ProgramRun run = RunTarnxml(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    std::vector<std::string> lines = run.ErrLines();
    // An ASSERT, since `lines[0]` is read next and must exist. It also holds the message to one
    // line, however many things are wrong with the arguments.
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_THAT(lines[0], StartsWith("tarnxml: "));
    EXPECT_THAT(lines[0], HasSubstr(c.mentions));
    // The message has to end its line. back() needs a non-empty string, so this check relies on
    // the one-line assertion before it.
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
  // Messages are compared whole. They consist of the command's name if one was recognised, the
  // complaint, a suggestion if some name is near enough, and the help call to run, which names the
  // same command. "--update-child=remove" is reported without its value. "--zzzzzz" resembles
  // nothing and gets no suggestion. The "tarnxml: " that starts a line on standard error isn't
  // part of the message at this level.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    TarnxmlCommand command;
    std::string message;
    // An EXPECT is enough here: even if the status is wrong, the message is worth comparing, and
    // the remaining rows still run.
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
  // A second record, because `command` still holds the output of "help bom" that this one is
  // compared with. Both ways of asking for help must give the same text.
  TarnxmlCommand own;
  ASSERT_EQ(0, ParseCommandLine({"bom", "--help"}, own, message));
  EXPECT_EQ(own.output, command.output);
  ASSERT_EQ(0, ParseCommandLine({"help"}, command, message));
  for (const char* word : {"build", "links", "tree", "bom", "diff", "help"})
    EXPECT_THAT(command.output, HasSubstr(word));
  // The options of diff may come before its two paths. The paths land in `files` in the order OLD,
  // NEW, which the comparison depends on.
  ASSERT_EQ(0, ParseCommandLine({"diff", "--times", "--json", "a", "b"}, command, message)) << message;
  EXPECT_EQ(TarnxmlCommand::Kind::kDiff, command.kind);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), command.files);
  EXPECT_TRUE(command.times);
  EXPECT_TRUE(command.json);
}

TEST(CliProgramTest, UsageErrorRunsNoBuild) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // The wrong value comes last, after a usable folder and a valid option. A program that acted on
  // arguments while still reading them would already have begun the build and could leave a
  // document behind.
  ProgramRun run = RunTarnxml({"build", folder.path(), "--structure", "--update-object-mode", "bogus"});
  EXPECT_EQ(2, run.status);
  EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "TARNXML.xml"));
}

TEST(CliProgramTest, HelpAndVersionGoToStandardOutput) {
  ProgramRun version = RunTarnxml({"--version"});
  EXPECT_EQ(0, version.status);
  // The literals are joined by the compiler, so TARNXML_VERSION must itself be a string literal.
  // With version X the output is "tarnxml X" and "libtarnxml X" on two lines: program and library
  // are expected to carry the same version.
  EXPECT_EQ("tarnxml " TARNXML_VERSION "\nlibtarnxml " TARNXML_VERSION "\n", version.out);
  EXPECT_EQ("", version.err);

  ProgramRun help = RunTarnxml({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  for (const char* word : {"build", "links", "sha256", "tree", "--version", "Example"})
    EXPECT_THAT(help.out, HasSubstr(word));

  // No folder is given, which would be a usage error for a plain "build". A request for help has
  // to win over the missing argument and end with status 0.
  ProgramRun buildHelp = RunTarnxml({"build", "--help"});
  EXPECT_EQ(0, buildHelp.status);
  EXPECT_EQ("", buildHelp.err);
  for (const char* word : {"FOLDER", "--structure", "--time-modified", "--suffix-ids", "--update-child-mode",
                           "--update-parameter-relation-mode", "--update-document-relation-mode",
                           "--update-object-mode", "update-reference"})
    EXPECT_THAT(buildHelp.out, HasSubstr(word));
}

TEST(CliProgramTest, BuildOfMissingFolderFailsNamingIt) {
  TempFolder parent;
  ASSERT_FALSE(parent.path().empty());
  // A name inside a folder made just now can't exist yet. The spaces in it check that the path
  // reaches the program as a single argument and is printed unbroken.
  std::string missing = parent.path() + "/no such folder";
  ProgramRun run = RunTarnxml({"build", missing});
  // Status 1 stands for a run that failed, as opposed to 2 for arguments that couldn't be
  // understood.
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  std::vector<std::string> lines = run.ErrLines();
  ASSERT_FALSE(lines.empty());
  bool named = false;
  for (const std::string& line : lines) {
    EXPECT_THAT(line, StartsWith("tarnxml: "));
    // rfind with start position 0 can match only at the beginning, so it tests for a prefix. One
    // error line with the path is enough; the others need just the common "tarnxml: " prefix.
    if (line.rfind("tarnxml: error: ", 0) == 0 && line.find(missing) != std::string::npos) named = true;
  }
  EXPECT_TRUE(named) << run.err;
  EXPECT_FALSE(fs::exists(missing));
}

TEST(CliProgramTest, BuildPrintsThePathAndTheRunsMessages) {
  // The reference is a bare file name, so the cases that use this text also write Frame.MORPart
  // into the same folder as the product.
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
  // The cases separate three outcomes: success with a plain message, success with a warning, and
  // failure. In the first one the prefix fits any line the program writes, so it's the name
  // TARNXML.xml that picks out the line looked for.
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
    // Made anew for each case, so that neither input files nor a TARNXML.xml written by an earlier
    // case can affect this one.
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    fs::path dir(folder.path());
    for (const auto& file : c.files) WriteFile(dir / file.first, file.second);
    fs::path document = dir / "TARNXML.xml";

    ProgramRun run = RunTarnxml({"build", "--structure", folder.path()});
    EXPECT_EQ(c.status, run.status);
    if (c.status == 0) {
      // The written document's path, the only line of standard output.
      EXPECT_EQ(document.string() + "\n", run.out);
      EXPECT_TRUE(fs::is_regular_file(document));
    } else {
      EXPECT_EQ("", run.out);
      // A failed build must not leave a document that a later step could mistake for its result.
      EXPECT_FALSE(fs::exists(document));
    }
    bool found = false;
    for (const std::string& line : run.ErrLines()) {
      EXPECT_THAT(line, StartsWith("tarnxml: "));
      // Prefix and path must be found on the same line; a warning about one file and a mention of
      // another would not count together. The path is put together with fs::path, as the
      // document's path above is.
      if (line.rfind(c.prefix, 0) == 0 && line.find((dir / c.names).string()) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << run.err;
  }
}

TEST(CliProgramTest, Sha256PrintsTheFingerprintOfItsText) {
  struct Sha256Case {
    const char* text;
    // Three states have to be told apart: nullopt for not set, an empty text for set without a
    // value, and a text such as "0".
    std::optional<std::string> noSha256;  // the value of tarnGen_NoSha256, if set
    const char* printed;
  };
  // The first result is the published SHA-256 value of "abc", in upper-case hexadecimal. With the
  // variable set, even to an empty text or "0", the text itself is printed in place of the digest.
  const Sha256Case cases[] = {
      {"abc", std::nullopt, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      // The switch acts on the program as on the library, whatever its value.
      {"abc", std::string(), "abc"},
      {"abc", std::string("0"), "abc"},
  };
  for (const Sha256Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.noSha256 ? " with tarnGen_NoSha256='" + *c.noSha256 + "'" : ""));
    ProgramOptions options;
    // Assigned in the unset case too, so that every case states what it wants for the variable.
    options.env["tarnGen_NoSha256"] = c.noSha256;
    ProgramRun run = RunTarnxml({"sha256", c.text}, options);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(std::string(c.printed) + "\n", run.out);
    EXPECT_EQ("", run.err);
  }
}

TEST(CliProgramTest, LinksPrintsTheFilesClosedOverWhatTheyPointTo) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  fs::path dir(folder.path());
  WriteFile(dir / "Bike.MORProduct",
            "<DesignDocument name=\"Bike\"><Instance name=\"Frame.1\" reference=\"Frame.MORPart\"/>"
            "</DesignDocument>");
  WriteFile(dir / "Frame.MORPart", "<DesignDocument name=\"Frame\"/>");
  WriteFile(dir / "notes.txt", "not a design document");

  std::string bike = (dir / "Bike.MORProduct").string();
  std::string notes = (dir / "notes.txt").string();
  ProgramRun run = RunTarnxml({"links", bike, notes});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // The files given come first, in the order given, and what they point to follows. notes.txt is
  // kept although it isn't a design document and adds nothing; Frame.MORPart is added because
  // Bike.MORProduct has an instance of it.
  EXPECT_EQ(bike + "\n" + notes + "\n" + (dir / "Frame.MORPart").string() + "\n", run.out);
}

TEST(CliProgramTest, TreeReadsADocumentOrTheOneInAFolder) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  fs::path dir(folder.path());
  std::string document = (dir / "TARNXML.xml").string();
  WriteFile(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARNXML><ProductStructure>"
            "<Product id=\"ID_1\"><Name>Bike</Name></Product></ProductStructure></TARNXML>\n");
  std::string other = (dir / "other.xml").string();
  WriteFile(other, "<?xml version=\"1.0\"?>\n<Other/>\n");

  // Both spellings must give the same output. Its first line is the path of the document, even
  // when the folder was passed.
  for (const std::string& path : {folder.path(), document}) {
    SCOPED_TRACE(path);
    ProgramRun run = RunTarnxml({"tree", path});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    // Output goes to a file, not a terminal: plain ASCII glyphs.
    EXPECT_THAT(run.out, StartsWith(document + "\n`-- Bike"));
  }

  struct FailureCase {
    std::string path;
    std::string named;
  };
  // One path doesn't exist; the other is well-formed XML with a different root element, so it must
  // be refused for its content.
  const FailureCase failures[] = {
      {(dir / "missing").string(), (dir / "missing").string()},
      {other, other},
  };
  for (const FailureCase& c : failures) {
    SCOPED_TRACE(c.path);
    ProgramRun run = RunTarnxml({"tree", c.path});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    // The full error text is shown if the count is wrong. Unlike a usage error, which exits with
    // 2, these failures exit with 1, but they keep to one line as well.
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_THAT(run.err, StartsWith("tarnxml: error: "));
    EXPECT_THAT(run.err, HasSubstr(c.named));
  }
}

}  // namespace
