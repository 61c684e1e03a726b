// The command table (command_table.h): the commands, their arguments and
// options, their help texts and examples.
#include "cli/command_table.h"

#include "tarnxml/Names.h"

namespace {

// How the import treats existing links that the document does not provide.
const ModeNames kRelationModes = tarnxml::RelationModeNames();
// How the import treats existing objects.
const ModeNames kObjectModes = tarnxml::ObjectModeNames();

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

}  // namespace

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

const OptionSpec* FindOption(const CommandSpec& command, const std::string& name) {
  for (const OptionSpec& option : command.options)
    if (name == option.name) return &option;
  return nullptr;
}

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
