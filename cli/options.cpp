// Command-line parsing. The commands, their arguments and their options are
// one table (kCommands): the words of the command line are checked against it
// first, so that a wrong name, a missing value or a wrong number of arguments
// gets the program's own message at every level, with the nearest name as a
// hint; the help is written from it too. CLI11 is set up from the table and
// reads the values; its own texts and exit codes stay inside this file: a
// parse error becomes one message line and status 2.
#include "cli/options.h"

#include <tarnxml/version.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <utility>

#include "tarnxml/Names.h"

#ifndef TARNXML_VERSION
#error "TARNXML_VERSION must be defined by the build"
#endif

namespace {

using ModeNames = std::vector<std::string>;

// How the import treats existing links that the document does not provide.
const ModeNames kRelationModes = tarnxml::RelationModeNames();
// How the import treats existing objects.
const ModeNames kObjectModes = tarnxml::ObjectModeNames();

std::string JoinNames(const ModeNames& modes, const char* separator) {
  std::string text;
  for (const std::string& mode : modes) {
    if (!text.empty()) text += separator;
    text += mode;
  }
  return text;
}

// The value of the mode `name`: its place among the names, from 1; 0 for
// no mode.
int32_t ModeValue(const ModeNames& modes, const std::string& name) {
  for (size_t i = 0; i < modes.size(); ++i)
    if (name == modes[i]) return static_cast<int32_t>(i + 1);
  return 0;
}

// One option of a command: a flag that sets a field of the command, or a
// mode whose name sets a field of the build's parameter record.
struct OptionSpec {
  const char* name;
  const char* help;
  bool TarnxmlCommand::*flag = nullptr;
  const ModeNames* modes = nullptr;
  int32_t tarnGen_Param::*field = nullptr;
  // A number of at least 1 (-j N).
  int TarnxmlCommand::*number = nullptr;
  // A path (--xlsx FILE), with the name its usage shows.
  std::string TarnxmlCommand::*path = nullptr;
  const char* valueName = nullptr;
  // A value that may be given more than once, each added (--exclude GLOB).
  std::vector<std::string> TarnxmlCommand::*list = nullptr;

  bool TakesValue() const { return modes != nullptr || number != nullptr || path != nullptr || list != nullptr; }
};

OptionSpec Flag(const char* name, bool TarnxmlCommand::*flag, const char* help) {
  OptionSpec spec{name, help};
  spec.flag = flag;
  return spec;
}

OptionSpec Mode(const char* name, const ModeNames& modes, int32_t tarnGen_Param::*field, const char* help) {
  OptionSpec spec{name, help};
  spec.modes = &modes;
  spec.field = field;
  return spec;
}

OptionSpec Number(const char* name, int TarnxmlCommand::*number, const char* help) {
  OptionSpec spec{name, help};
  spec.number = number;
  return spec;
}

OptionSpec Path(const char* name, std::string TarnxmlCommand::*path, const char* valueName, const char* help) {
  OptionSpec spec{name, help};
  spec.path = path;
  spec.valueName = valueName;
  return spec;
}

OptionSpec List(const char* name, std::vector<std::string> TarnxmlCommand::*list, const char* valueName,
                const char* help) {
  OptionSpec spec{name, help};
  spec.list = list;
  spec.valueName = valueName;
  return spec;
}

// The most folders built at once.
constexpr int kMaxJobs = 1024;

// Where the arguments of a command go.
enum class Arguments {
  kFolders,  // FOLDER...: command.folders, the first also command.folder
  kText,     // one TEXT or PATH: command.text
  kFiles,    // FILE...: command.files
  kTwo,      // OLD NEW: command.files
  kTopic,    // help [COMMAND]: command.text, optional
};

struct CommandSpec {
  const char* name;
  TarnxmlCommand::Kind kind;
  const char* summary;
  Arguments arguments;
  const char* argumentName;  // as usage lines show it
  const char* argumentHelp;
  std::vector<OptionSpec> options;
  const char* footer;
};

// Build flags that are not on the parameter record.
bool TarnxmlCommand::*const kQuiet = &TarnxmlCommand::quiet;

// The options of a folder's settings that the command line may set.
OptionSpec NoConfig() {
  return Flag("--no-config", &TarnxmlCommand::noConfig, "Leave the folder's .tarnxml.toml unread");
}
OptionSpec Exclude() {
  return List("--exclude", &TarnxmlCommand::exclude, "GLOB",
              "Leave out the files whose name matches GLOB (repeatable; added to the settings' globs)");
}

// The options of build and check; check adds --verbose.
std::vector<OptionSpec> BuildOptions(bool check) {
  std::vector<OptionSpec> options = {
      Flag("--structure", nullptr, "Write the product structure (instances), not only the references"),
      Flag("--no-structure", nullptr, "Write only the references, whatever the folder's settings say"),
      Flag("--time-modified", nullptr, "Give each node the modification time of its file"),
      Flag("--no-time-modified", nullptr, "No modification times, whatever the folder's settings say"),
      Flag("--suffix-ids", nullptr, "Add the identifier suffix to the ID items too"),
      Flag("--no-suffix-ids", nullptr, "No identifier suffix on the ID items, whatever the folder's settings say"),
      Mode("--update-child-mode", kRelationModes, &tarnGen_Param::updateChildMode,
           "What the import does with existing children that the document does not list"),
      Mode("--update-parameter-relation-mode", kRelationModes, &tarnGen_Param::updateParameterRelationMode,
           "What the import does with existing parameter relations that the document does not list"),
      Mode("--update-document-relation-mode", kRelationModes, &tarnGen_Param::updateDocumentRelationMode,
           "What the import does with existing document relations that the document does not list"),
      Mode("--update-object-mode", kObjectModes, &tarnGen_Param::updateObjectMode,
           "How the import treats objects that already exist"),
      Flag("--strict", &TarnxmlCommand::strict, "A warning fails the build: nothing is written"),
      Flag("--all-warnings", &TarnxmlCommand::allWarnings, "Print every warning, not only the first 10 of each kind"),
      Number("-j", &TarnxmlCommand::jobs, "Build N folders at once (default 1)"),
      Flag("--json", &TarnxmlCommand::json, "Print one JSON document on standard output instead of lines"),
      Flag("--quiet", kQuiet, "Print only errors: no warnings, no summary, no progress"),
      Flag("--trace", &TarnxmlCommand::trace, "Trace the library's operations on standard error for this run"),
      Exclude(),
      NoConfig()};
  if (check) options.push_back(Flag("--verbose", &TarnxmlCommand::verbose, "List the files the exclusions leave out"));
  return options;
}

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"build", TarnxmlCommand::Kind::kBuild, "Write FOLDER/TARNXML.xml for each FOLDER and print its path",
       Arguments::kFolders, "FOLDER", "The folder of design files", BuildOptions(false),
       "Example:\n"
       "  $ tarnxml build --structure --update-object-mode add-update /data/job\n"
       "  /data/job/TARNXML.xml\n"
       "  tarnxml: wrote /data/job/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings, 0 processes,\n"
       "  1 document, 4 files, 0 warnings\n"
       "The path goes to standard output, everything else to standard error: warnings, then the\n"
       "summary line (one line). Warnings of one kind are printed up to 10 and counted by kind in\n"
       "the summary. A failed build writes nothing and says so. Several folders are built one\n"
       "after the other (N at once with -j N), reported in the order given, with a total line.\n"
       "A run that lasts more than a second shows its progress on standard error when that is a\n"
       "terminal. With --quiet only errors are printed besides the path.\n"
       "Ctrl-C, SIGTERM or SIGHUP stops the builds: nothing half-written stays, one line says what\n"
       "was written, and the program ends by the signal (the shell's status 130, 143 or 129).\n"
       "A .tarnxml.toml in FOLDER gives the options the command line leaves out, exclusion globs\n"
       "and a severity per kind of warning (tarnxml-config(5)); --no-config leaves it unread.\n"
       "Exit status: 0 written, 1 failed (any folder), 2 usage error."},
      {"check", TarnxmlCommand::Kind::kCheck,
       "Run the whole build of each FOLDER but the write: tell whether it would succeed", Arguments::kFolders, "FOLDER",
       "The folder of design files", BuildOptions(true),
       "Example:\n"
       "  $ tarnxml check --structure /data/job\n"
       "  tarnxml: would write /data/job/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings,\n"
       "  0 processes, 1 document, 4 files, 0 warnings\n"
       "Nothing in the folder changes. The messages and the summary are those the build would\n"
       "print, on standard error, plus a hint for each design document without a uuid. Whether\n"
       "the document could be written is asked of the system (nothing is created): a folder\n"
       "that cannot be written fails the check as it would fail the build.\n"
       "Exit status: 0 the build would succeed, 1 it would fail (any folder), 2 usage error."},
      {"links",
       TarnxmlCommand::Kind::kLinks,
       "Print FILE... and the documents they point to, one a line",
       Arguments::kFiles,
       "FILE",
       "Design files or other files",
       {Flag("--json", &TarnxmlCommand::json, "Print one JSON document instead of lines"),
        Flag("--quiet", kQuiet, "Print only errors, no warnings"),
        Flag("--trace", &TarnxmlCommand::trace, "Trace the library's operations on standard error for this run")},
       "Example:\n"
       "  $ tarnxml links job/Bike.MORProduct job/Bike.MORDrawing\n"
       "  job/Bike.MORProduct\n"
       "  job/Bike.MORDrawing\n"
       "  job/Frame.MORPart\n"
       "The files given come first, then the documents they point to, each once. A listed\n"
       "target that does not exist is listed and gets a warning. Exit status: 0 done, 1 when a\n"
       "listed document could not be read, 2 usage error."},
      {"sha256",
       TarnxmlCommand::Kind::kSha256,
       "Print the fingerprint of TEXT",
       Arguments::kText,
       "TEXT",
       "The text to fingerprint",
       {},
       "Example:\n  tarnxml sha256 abc\n  Put '--' before a TEXT that begins with '-': tarnxml sha256 -- -x"},
      {"tree",
       TarnxmlCommand::Kind::kTree,
       "Show the product structure of a written document as a tree",
       Arguments::kText,
       "PATH",
       "A TARNXML.xml document, or the folder holding it",
       {Flag("--ascii", &TarnxmlCommand::ascii, "Draw with |-- and `-- even on a UTF-8 terminal"),
        Flag("--json", &TarnxmlCommand::json, "Print the structure as one JSON document"),
        Flag("--dot", &TarnxmlCommand::dot, "Print the structure as a Graphviz graph (DOT text)")},
       "Example:\n"
       "  $ tarnxml tree --ascii /data/job\n"
       "  /data/job/TARNXML.xml\n"
       "  |-- P (product, P.MORProduct)\n"
       "  |   |-- A.1 -> A (part, A.MORPart)\n"
       "  |   `-- B.1 -> B (part, B.MORPart)\n"
       "  `-- sheet (definition document, sheet.xlsx)\n"
       "\n"
       "  1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 1 document, 4 files\n"
       "Each product or part that no instance places stands at the top with its instances\n"
       "(instance -> what it places), then drawings, processes and the other documents.\n"
       "A document that is malformed, has no product structure or names an id it does not\n"
       "hold is an error (exit 1). With --dot each reference is one box and each distinct\n"
       "placement one edge, labelled with its count: tarnxml tree --dot job | dot -Tsvg > job.svg"},
      {"bom",
       TarnxmlCommand::Kind::kBom,
       "Print the bill of materials of a written document",
       Arguments::kText,
       "PATH",
       "A TARNXML.xml document, or the folder holding it",
       {Flag("--flat", &TarnxmlCommand::flat, "Total count of each part and sub-product in the whole product"),
        Flag("--csv", &TarnxmlCommand::csv, "Comma-separated values (RFC 4180) with a header line"),
        Flag("--json", &TarnxmlCommand::json, "One JSON document"),
        Path("--xlsx", &TarnxmlCommand::xlsx, "FILE",
             "Write a workbook instead: a sheet per top product and a flat sheet")},
       "Example:\n"
       "  $ tarnxml bom /data/job\n"
       "  level  name   ID     kind     quantity  file\n"
       "  0      Bike   Bike   product  1         Bike.MORProduct\n"
       "  1      Wheel  Wheel  product  2         Wheel.MORProduct\n"
       "  2      Rim    Rim    part     1         Rim.MORPart\n"
       "Each product lists what its instances place, with how often (an instance placed twice\n"
       "counts twice), one level deeper each time. With --flat each product that no instance\n"
       "places is followed by every part and sub-product below it, once, with the total count\n"
       "(quantities multiplied down the levels). --xlsx FILE writes both forms as a workbook\n"
       "(a sheet per product that no instance places, then a flat sheet) and prints its path\n"
       "(- for standard output; the document itself is refused, a device or FIFO is a stream).\n"
       "Exit status: 0 done, 1 unreadable document or a workbook that cannot be written."},
      {"diff",
       TarnxmlCommand::Kind::kDiff,
       "Show what an import of NEW changes against OLD",
       Arguments::kTwo,
       "OLD NEW",
       "Two TARNXML.xml documents, or folders holding them",
       {Flag("--times", &TarnxmlCommand::times, "Compare the modification times (TimeModified) too"),
        Flag("--bom", &TarnxmlCommand::bom, "Compare the bills of materials: quantities per product"),
        Flag("--flat", &TarnxmlCommand::flat, "With --bom: compare the total counts per top product"),
        Flag("--json", &TarnxmlCommand::json, "One JSON document"),
        Flag("--csv", &TarnxmlCommand::csv, "With --bom: the changes as comma-separated values, a row per change"),
        Path("--xlsx", &TarnxmlCommand::xlsx, "FILE", "With --bom: write the changes as a workbook instead")},
       "Example:\n"
       "  $ tarnxml diff old/ new/\n"
       "  changed part Frame (Frame.MORPart): Description: \"Steel frame\" -> \"Aluminium frame\"\n"
       "  added instance Light.1 under CityBike\n"
       "  removed file owner_manual.pdf\n"
       "Nodes are matched by their global identifier (UniqueID), plain documents by their file.\n"
       "With --bom, one line per child of a product whose quantity changed, was added or removed:\n"
       "  Housing: Bolt 4 -> 6\n"
       "  + Housing: Washer 2\n"
       "--csv and --xlsx FILE give the same changes as a list to hand on: product, part, part kind,\n"
       "old and new quantity, change (added, removed, changed), renamed from, moved from, moved to.\n"
       "Exit status as diff(1): 0 no difference, 1 differences, 2 usage error or trouble (a document\n"
       "that cannot be read, standard output that cannot be written, out of memory)."},
      {"where-used",
       TarnxmlCommand::Kind::kWhereUsed,
       "Show every path from a top product down to WHAT, with the count per top product",
       Arguments::kTwo,
       "WHAT PATH",
       "A part's or product's name, ID, UniqueID or file name; a TARNXML.xml document or its folder",
       {Flag("--json", &TarnxmlCommand::json, "One JSON document")},
       "Example:\n"
       "  $ tarnxml where-used Rim /data/citybike\n"
       "  Rim (part, Rim.MORPart)\n"
       "    CityBike > FrontWheel > Rim.1\n"
       "    CityBike > RearWheel > Rim.1\n"
       "    2 in CityBike\n"
       "Several things that answer to WHAT each get their own heading. At most 10000 paths are\n"
       "listed per top product; the total counts them all. Nothing that answers is an error\n"
       "that names the nearest names. Exit status: 0 found, 1 not found or unreadable document,\n"
       "2 usage error."},
      {"report",
       TarnxmlCommand::Kind::kReport,
       "Write one self-contained HTML page of a written document",
       Arguments::kText,
       "PATH",
       "A TARNXML.xml document, or the folder holding it",
       {Path("--against", &TarnxmlCommand::against, "OLD", "Show what an import changes against OLD as well"),
        Path("-o", &TarnxmlCommand::outputFile, "FILE", "Write the page to FILE (default, and -: standard output)"),
        NoConfig()},
       "Example:\n"
       "  $ tarnxml report /data/job --against /data/job-before -o job.html\n"
       "  job.html\n"
       "The page holds the counts, the structure as a tree that opens and closes, with a filter,\n"
       "the flat bill of materials as a table that sorts by any column and, with --against, the\n"
       "differences and the changes of the bill of materials. Given a folder, it also shows the\n"
       "warnings of a check of that folder. It needs nothing but a browser: no network, no other\n"
       "file. A FILE that is a file the command reads is refused; a device or FIFO is written as\n"
       "a stream. Exit status: 0 written, 1 unreadable document or a page that cannot be written."},
      {"init",
       TarnxmlCommand::Kind::kInit,
       "Write FOLDER/.tarnxml.toml, the folder's settings, with the mode of its document",
       Arguments::kText,
       "FOLDER",
       "The folder of design files",
       {},
       "Example:\n"
       "  $ tarnxml init /data/job\n"
       "  /data/job/.tarnxml.toml\n"
       "  tarnxml: wrote /data/job/.tarnxml.toml (structure = true)\n"
       "The mode is the one of the folder's TARNXML.xml (instances in it: structure = true; no\n"
       "document: flat); every other key is written with its default and explained. An existing\n"
       "settings file is never replaced. build, check, report and the batches read the file by\n"
       "themselves; see tarnxml-config(5). Exit status: 0 written, 1 not written."},
      {"stamp",
       TarnxmlCommand::Kind::kStamp,
       "Write the derived uuid into every design element of FOLDER that has none",
       Arguments::kText,
       "FOLDER",
       "The folder of design files",
       {Flag("--dry-run", &TarnxmlCommand::dryRun, "List what would change and write nothing"),
        Flag("--json", &TarnxmlCommand::json, "One JSON document"), Exclude(), NoConfig()},
       "Example:\n"
       "  $ tarnxml stamp /data/job\n"
       "  /data/job/Bike.MORProduct: 4 uuids written\n"
       "  tarnxml: /data/job: 4 uuids written into 1 design document, 2 had every uuid already\n"
       "Each uuid is the one the build derives now, so the next build writes the same document;\n"
       "from then on an element keeps its identity when it is renamed, reordered or moved. Every\n"
       "other byte of a file stays as it was, and each file is replaced in one step. A document\n"
       "that cannot be read, or rewritten exactly, is left as it is and named.\n"
       "Exit status: 0 done, 1 a document was left alone or the folder cannot be read."},
      {"help",
       TarnxmlCommand::Kind::kHelp,
       "Show the usage of tarnxml or of one command",
       Arguments::kTopic,
       "COMMAND",
       "The command to show",
       {},
       "Example:\n  tarnxml help build"},
  };
  return commands;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& spec : Commands())
    if (name == spec.name) return &spec;
  return nullptr;
}

// " (did you mean X?)" for the candidate nearest to `given`: the only one it
// begins, or one a few edits away. Empty when none is near.
std::string Suggestion(const std::string& given, const std::vector<std::string>& candidates) {
  const std::vector<std::string> nearest =
      tarnxml::NearestNames(given, std::vector<std::string_view>(candidates.begin(), candidates.end()), {});
  if (nearest.empty()) return "";
  return " (did you mean " + nearest.front() + "?)";
}

std::string UsageHint(const CommandSpec* command) {
  return command ? std::string(" (run 'tarnxml ") + command->name + " --help' for usage)"
                 : std::string(" (run 'tarnxml --help' for usage)");
}

std::string UnknownOption(const std::string& option, const CommandSpec* command) {
  std::vector<std::string> names = {"--help"};
  if (command) {
    for (const OptionSpec& spec : command->options) names.push_back(spec.name);
  } else {
    names.push_back("--version");
  }
  return std::string(command ? std::string(command->name) + ": " : "") + "unknown option '" + option + "'" +
         Suggestion(option, names) + UsageHint(command);
}

std::string UnknownCommand(const std::string& name) {
  std::vector<std::string> names;
  for (const CommandSpec& spec : Commands()) names.push_back(spec.name);
  return "unknown command '" + name + "'" + Suggestion(name, names) + UsageHint(nullptr);
}

std::string Plural(size_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// What a command's arguments must be, as its usage line names them, and
// whether `count` of them will do.
bool CountFits(const CommandSpec& spec, size_t count) {
  switch (spec.arguments) {
    case Arguments::kFolders:
    case Arguments::kFiles:
      return count >= 1;
    case Arguments::kText:
      return count == 1;
    case Arguments::kTwo:
      return count == 2;
    case Arguments::kTopic:
      return count <= 1;
  }
  return false;
}

std::string WrongCount(const CommandSpec& spec, size_t count) {
  std::string wanted;
  switch (spec.arguments) {
    case Arguments::kFolders:
    case Arguments::kFiles:
      wanted = std::string("needs a ") + spec.argumentName + " or more";
      break;
    case Arguments::kText:
      wanted = std::string("needs one ") + spec.argumentName;
      break;
    case Arguments::kTwo: {
      std::string names = spec.argumentName;
      names.replace(names.find(' '), 1, " and ");
      wanted = "needs " + names;
      break;
    }
    case Arguments::kTopic:
      wanted = std::string("takes at most one ") + spec.argumentName;
      break;
  }
  return std::string(spec.name) + ": " + wanted + " (got " +
         (count == 0 ? std::string("no argument") : Plural(count, "argument", "arguments")) + ")";
}

// Why `text` is no value for the number option `name` ("-j"), or empty when
// it is one: a number of folders from 1 to kMaxJobs.
std::string NumberRefusal(const std::string& name, const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 4 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  if (digits && std::stoi(text) >= 1 && std::stoi(text) <= kMaxJobs) return std::string();
  return name + " needs a number of folders from 1 to " + std::to_string(kMaxJobs) + " (got '" + text + "')";
}

// The long option a word with one dash means ("-structure" for
// "--structure"), when the command has one of that name; null otherwise.
const OptionSpec* LongOptionMeant(const CommandSpec& command, const std::string& arg) {
  if (arg.size() < 3 || arg[0] != '-' || arg[1] == '-') return nullptr;
  const std::string name = "-" + arg.substr(0, arg.find('='));
  for (const OptionSpec& option : command.options)
    if (name == option.name) return &option;
  return nullptr;
}

// What the arguments ask for before any value is read.
struct Asked {
  const CommandSpec* command = nullptr;  // the command named, null when none
  bool help = false;                     // -h or --help
  bool version = false;                  // --version before the command
};

// Checks the words of the command line against the table before CLI11 sees
// them, so that every usage error is told in the program's own words and reads
// the same wherever it stands: the command, each option's name, a flag given
// a value, an option's value that is missing, the number of arguments.
bool CheckNames(const std::vector<std::string>& args, Asked& asked, std::string& message) {
  asked = Asked();
  size_t i = 0;
  // Before the command only --help and --version are allowed.
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      asked.help = true;
      return true;
    }
    if (arg == "--version") {
      asked.version = true;
      return true;
    }
    if (!arg.empty() && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      message = name == "--version" || name == "--help" ? name + " takes no value" + UsageHint(nullptr)
                                                        : UnknownOption(name, nullptr);
      return false;
    }
    asked.command = FindCommand(arg);
    if (!asked.command) {
      message = UnknownCommand(arg);
      return false;
    }
    ++i;
    break;
  }
  const CommandSpec* command = asked.command;
  if (!command) {
    message = "no command given" + UsageHint(nullptr);
    return false;
  }
  size_t arguments = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      arguments += args.size() - i - 1;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      ++arguments;
      continue;
    }
    // "-j4" is "-j" with its value attached.
    const bool shortForm = arg[1] != '-';
    const std::string name = shortForm ? arg.substr(0, 2) : arg.substr(0, arg.find('='));
    if (name == "-h" || name == "--help") {
      asked.help = true;
      return true;
    }
    // A long option written with one dash is meant as the long option, not
    // as a short one with a value attached.
    if (const OptionSpec* meant = shortForm ? LongOptionMeant(*command, arg) : nullptr) {
      message = std::string(command->name) + ": unknown option '" + arg.substr(0, arg.find('=')) + "' (did you mean " +
                meant->name + "?)" + UsageHint(command);
      return false;
    }
    auto spec = std::find_if(command->options.begin(), command->options.end(),
                             [&name](const OptionSpec& option) { return name == option.name; });
    if (spec == command->options.end()) {
      message = UnknownOption(name, command);
      // A longer word with one dash reads as a long option misspelled
      // ("-strcture"): the long option near it is the one to offer.
      if (shortForm && arg.size() > 2) {
        std::vector<std::string> longNames;
        for (const OptionSpec& option : command->options)
          if (option.name[1] == '-') longNames.push_back(option.name);
        const std::string word = arg.substr(0, arg.find('='));
        message = std::string(command->name) + ": unknown option '" + word + "'" + Suggestion("-" + word, longNames) +
                  UsageHint(command);
      }
      return false;
    }
    if (spec->TakesValue()) {
      std::string value;
      if (name.size() == arg.size()) {
        if (i + 1 == args.size()) {
          message = std::string(command->name) + ": " + name + " needs a value" + UsageHint(command);
          return false;
        }
        value = args[++i];  // its value follows
      } else if (!shortForm && arg.size() == name.size() + 1) {
        message = std::string(command->name) + ": " + name + " needs a value" + UsageHint(command);
        return false;
      } else {
        value = arg.substr(shortForm ? 2 : name.size() + 1);
      }
      // A number is checked here, before the arguments are counted: "-j
      // job" took the folder for the number, and that is what to say.
      if (spec->number) {
        const std::string refusal = NumberRefusal(name, value);
        if (!refusal.empty()) {
          message = std::string(command->name) + ": " + refusal + UsageHint(command);
          return false;
        }
      }
      continue;
    }
    if (name.size() != arg.size()) {
      if (shortForm) {
        message = UnknownOption(arg, command);
      } else {
        message = std::string(command->name) + ": " + name + " takes no value" + UsageHint(command);
      }
      return false;
    }
  }
  if (!CountFits(*command, arguments)) {
    message = WrongCount(*command, arguments);
    return false;
  }
  return true;
}

// The words of a value's refusal, set by the validators below as they refuse
// it: CLI11 only carries them to the catch, and its own wording around them
// stays there.
std::string& Refusal() {
  thread_local std::string refusal;
  return refusal;
}

// A mode option: a string checked against its names while parsing, so that a
// wrong name is a usage error before anything runs.
void AddModeOption(CLI::App* app, const OptionSpec& spec, std::string& value) {
  const ModeNames& modes = *spec.modes;
  std::string list = JoinNames(modes, ", ");
  const std::string name = spec.name;
  CLI::Validator validator(
      [&modes, list, name](std::string& text) -> std::string {
        if (ModeValue(modes, text) != 0) return std::string();
        Refusal() = name + ": unknown mode '" + text + "' (one of: " + list + ")";
        return Refusal();
      },
      std::string());
  // Given twice, the last one counts, as with most programs.
  app->add_option(spec.name, value, spec.help)
      ->type_name(JoinNames(modes, "|"))
      ->check(validator)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// What the parse fills besides the command itself.
struct Values {
  std::map<std::string, std::string> modes;  // by option name
  std::map<std::string, bool> flags;         // flags of the parameter record, by option name
};

CLI::App* AddCommand(CLI::App& app, const CommandSpec& spec, TarnxmlCommand& command, Values& values) {
  CLI::App* sub = app.add_subcommand(spec.name, spec.summary);
  CLI::Option* arguments = nullptr;
  switch (spec.arguments) {
    case Arguments::kFolders:
      arguments = sub->add_option(spec.argumentName, command.folders, spec.argumentHelp)->required();
      break;
    case Arguments::kText:
      arguments = sub->add_option(spec.argumentName, command.text, spec.argumentHelp)->required();
      break;
    case Arguments::kFiles:
      arguments = sub->add_option(spec.argumentName, command.files, spec.argumentHelp)->required();
      break;
    case Arguments::kTwo:
      arguments = sub->add_option(spec.argumentName, command.files, spec.argumentHelp)->required()->expected(2);
      break;
    case Arguments::kTopic:
      arguments = sub->add_option(spec.argumentName, command.text, spec.argumentHelp);
      break;
  }
  arguments->type_name("");
  for (const OptionSpec& option : spec.options) {
    if (option.modes) {
      AddModeOption(sub, option, values.modes[option.name]);
    } else if (option.number) {
      sub->add_option(option.name, command.*option.number, option.help)
          ->type_name("N")
          ->check(CLI::Validator(
              [name = std::string(option.name)](std::string& text) -> std::string {
                Refusal() = NumberRefusal(name, text);
                return Refusal();
              },
              std::string()))
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    } else if (option.path) {
      sub->add_option(option.name, command.*option.path, option.help)
          ->type_name(option.valueName)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    } else if (option.list) {
      sub->add_option(option.name, command.*option.list, option.help)
          ->type_name(option.valueName)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else if (option.flag) {
      sub->add_flag(option.name, command.*option.flag, option.help);
    } else {
      sub->add_flag(option.name, values.flags[option.name], option.help);
    }
  }
  sub->footer(spec.footer);
  return sub;
}

// The arguments that must name something: an empty one is a usage error.
bool CheckArguments(const CommandSpec& spec, const TarnxmlCommand& command, std::string& message) {
  std::vector<std::string> given;
  if (spec.arguments == Arguments::kFolders) given = command.folders;
  if (spec.arguments == Arguments::kText && spec.kind != TarnxmlCommand::Kind::kSha256) given.push_back(command.text);
  if (spec.arguments == Arguments::kFiles || spec.arguments == Arguments::kTwo) given = command.files;
  for (const std::string& argument : given) {
    if (argument.empty()) {
      // "OLD NEW" reads as "OLD or NEW": either may be the empty one.
      std::string name = spec.argumentName;
      for (size_t space = name.find(' '); space != std::string::npos; space = name.find(' ', space + 4))
        name.replace(space, 1, " or ");
      message = std::string(spec.name) + ": an empty " + name + " argument names nothing" + UsageHint(&spec);
      return false;
    }
  }
  // Options that cannot go together: the first pair given is named.
  const std::pair<bool, const char*> excluding[][2] = {
      {{command.csv, "--csv"}, {command.json, "--json"}},
      {{!command.xlsx.empty(), "--xlsx"}, {command.csv, "--csv"}},
      {{!command.xlsx.empty(), "--xlsx"}, {command.json, "--json"}},
      {{command.dot, "--dot"}, {command.json, "--json"}},
      {{command.dot, "--dot"}, {command.ascii, "--ascii"}},
      {{command.bom, "--bom"}, {command.times, "--times"}},
  };
  for (const auto& pair : excluding) {
    if (pair[0].first && pair[1].first) {
      message = std::string(spec.name) + ": " + pair[0].second + " and " + pair[1].second + " exclude each other" +
                UsageHint(&spec);
      return false;
    }
  }
  if (spec.kind == TarnxmlCommand::Kind::kDiff && (command.csv || !command.xlsx.empty()) && !command.bom) {
    message = std::string(spec.name) + ": " + (command.csv ? "--csv" : "--xlsx") +
              " lists the changes of the bill of materials: it needs --bom" + UsageHint(&spec);
    return false;
  }
  if (spec.kind == TarnxmlCommand::Kind::kDiff && command.flat && !command.bom) {
    message = std::string(spec.name) + ": --flat compares bills of materials: it needs --bom" + UsageHint(&spec);
    return false;
  }
  return true;
}

const char kProgramSummary[] = "Writes the XML exchange document TARNXML.xml for a folder of design files.";

// One row of a help list: the names, then the text from column 30, or on a
// line of its own when the names reach that far.
std::string HelpRow(const std::string& names, const char* text) {
  constexpr size_t kColumn = 30;
  std::string row = "  " + names;
  if (row.size() + 2 > kColumn)
    row += "\n" + std::string(kColumn, ' ');
  else
    row += std::string(kColumn - row.size(), ' ');
  return row + text + "\n";
}

// "tarnxml diff OLD NEW [options]", as the man page shows each command.
std::string UsageOf(const CommandSpec& spec) {
  std::string line = std::string("tarnxml ") + spec.name + " ";
  switch (spec.arguments) {
    case Arguments::kFolders:
    case Arguments::kFiles:
      return line + spec.argumentName + "... [options]";
    case Arguments::kText:
    case Arguments::kTwo:
      return line + spec.argumentName + (spec.options.empty() ? "" : " [options]");
    case Arguments::kTopic:
      return line + "[" + spec.argumentName + "]";
  }
  return line;
}

const char kHelpText[] = "Print this help and exit";

// The help of one command, or of the program when `spec` is null, written from
// the table (the man page and the completion checks read its "Options:" and
// "Commands:" lists).
std::string HelpText(const CommandSpec* spec) {
  std::string text;
  if (!spec) {
    text = std::string(kProgramSummary) + "\nUsage: tarnxml COMMAND [options]\n\nOptions:\n";
    text += HelpRow("-h,--help", kHelpText);
    text += HelpRow("--version", "Print the versions of the program and of the library and exit");
    text += "\nCommands:\n";
    for (const CommandSpec& each : Commands()) text += HelpRow(each.name, each.summary);
    text +=
        "\nExample:\n"
        "  tarnxml build --structure --update-object-mode add-update /data/job\n"
        "  writes /data/job/TARNXML.xml and prints its path.\n"
        "\n"
        "Run 'tarnxml help COMMAND' or 'tarnxml COMMAND --help' for the options of a command.\n";
    return text;
  }
  text = std::string(spec->summary) + "\nUsage: " + UsageOf(*spec) + "\n\nArguments:\n";
  text += HelpRow(spec->arguments == Arguments::kFolders || spec->arguments == Arguments::kFiles
                      ? std::string(spec->argumentName) + "..."
                      : std::string(spec->argumentName),
                  spec->argumentHelp);
  text += "\nOptions:\n" + HelpRow("-h,--help", kHelpText);
  for (const OptionSpec& option : spec->options) {
    std::string names = option.name;
    if (option.modes) names += " " + JoinNames(*option.modes, "|");
    if (option.number) names += " N";
    if (option.path || option.list) names += std::string(" ") + option.valueName;
    text += HelpRow(names, option.help);
  }
  return text + "\n" + spec->footer + "\n";
}

}  // namespace

int ParseCommandLine(const std::vector<std::string>& args, TarnxmlCommand& command, std::string& message) {
  command = TarnxmlCommand();
  message.clear();

  Asked asked;
  if (!CheckNames(args, asked, message)) {
    command = TarnxmlCommand();
    return kUsageErrorStatus;
  }
  if (asked.version) {
    command.kind = TarnxmlCommand::Kind::kVersion;
    command.output = std::string("tarnxml " TARNXML_VERSION "\nlibtarnxml ") + tarnxml::LibraryVersion() + "\n";
    return 0;
  }
  if (asked.help) {
    command.kind = TarnxmlCommand::Kind::kHelp;
    command.output = HelpText(asked.command);
    return 0;
  }

  // CLI11 reads the values; every word was checked above, so what it can
  // still refuse is a value, told in the validators' words.
  CLI::App app(kProgramSummary, "tarnxml");
  app.require_subcommand(1);
  Values values;
  std::map<const CommandSpec*, CLI::App*> subs;
  for (const CommandSpec& spec : Commands()) subs[&spec] = AddCommand(app, spec, command, values);

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  Refusal().clear();
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError&) {
    const CommandSpec* spec = asked.command;
    message = std::string(spec->name) + ": " +
              (Refusal().empty() ? std::string("the arguments cannot be read") : Refusal()) + UsageHint(spec);
    command = TarnxmlCommand();
    return kUsageErrorStatus;
  }

  const CommandSpec* spec = asked.command;
  // A path option given an empty value names nothing (one not given is empty too).
  for (const OptionSpec& option : spec->options) {
    if (option.path && subs[spec]->count(option.name) > 0 && (command.*option.path).empty()) {
      message = std::string(spec->name) + ": an empty " + option.name + " names no file" + UsageHint(spec);
      command = TarnxmlCommand();
      return kUsageErrorStatus;
    }
  }
  if (!CheckArguments(*spec, command, message)) {
    command = TarnxmlCommand();
    return kUsageErrorStatus;
  }
  command.kind = spec->kind;

  if (spec->kind == TarnxmlCommand::Kind::kHelp) {
    const CommandSpec* topic = command.text.empty() ? nullptr : FindCommand(command.text);
    if (!command.text.empty() && !topic) {
      message = UnknownCommand(command.text);
      command = TarnxmlCommand();
      return kUsageErrorStatus;
    }
    command.output = HelpText(topic);
    return 0;
  }
  if (spec->kind == TarnxmlCommand::Kind::kBuild || spec->kind == TarnxmlCommand::Kind::kCheck) {
    command.folder = command.folders.front();
    // A switch and its --no- form say opposite things: given together, the
    // command line says nothing clear.
    const char* const switches[][2] = {{"--structure", "--no-structure"},
                                       {"--time-modified", "--no-time-modified"},
                                       {"--suffix-ids", "--no-suffix-ids"}};
    for (const auto& pair : switches) {
      if (values.flags[pair[0]] && values.flags[pair[1]]) {
        message =
            std::string(spec->name) + ": " + pair[0] + " and " + pair[1] + " exclude each other" + UsageHint(spec);
        command = TarnxmlCommand();
        return kUsageErrorStatus;
      }
    }
    command.param.structureMode = values.flags["--structure"] ? 1 : 0;
    command.param.writeTimeModified = values.flags["--time-modified"] ? 1 : 0;
    command.param.suffixIdValues = values.flags["--suffix-ids"] ? 1 : 0;
    command.given.structure = values.flags["--structure"] || values.flags["--no-structure"];
    command.given.timeModified = values.flags["--time-modified"] || values.flags["--no-time-modified"];
    command.given.suffixIds = values.flags["--suffix-ids"] || values.flags["--no-suffix-ids"];
    for (const OptionSpec& option : spec->options)
      if (option.modes) command.param.*option.field = ModeValue(*option.modes, values.modes[option.name]);
    command.given.childMode = !values.modes["--update-child-mode"].empty();
    command.given.parameterRelationMode = !values.modes["--update-parameter-relation-mode"].empty();
    command.given.documentRelationMode = !values.modes["--update-document-relation-mode"].empty();
    command.given.objectMode = !values.modes["--update-object-mode"].empty();
  }
  return 0;
}
