// Command-line parsing with CLI11. CLI11's own error texts and exit codes stay
// inside this file: a parse error becomes one message line and status 2.
#include "cli/options.h"

#include <tarnxml/version.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#ifndef TARNXML_VERSION
#error "TARNXML_VERSION must be defined by the build"
#endif

namespace {

struct ModeName {
  const char* name;
  int32_t value;
};

// How the import treats existing links that the document does not provide.
const ModeName kRelationModes[] = {{"remove", 1}, {"ignore", 2}};
// How the import treats existing objects.
const ModeName kObjectModes[] = {{"add-update", 1}, {"add-reference", 2}, {"reference", 3}, {"update-reference", 4}};

template <size_t N>
std::string JoinNames(const ModeName (&modes)[N], const char* separator) {
  std::string text;
  for (const ModeName& mode : modes) {
    if (!text.empty()) text += separator;
    text += mode.name;
  }
  return text;
}

template <size_t N>
int32_t ModeValue(const ModeName (&modes)[N], const std::string& name) {
  for (const ModeName& mode : modes)
    if (name == mode.name) return mode.value;
  return 0;
}

// A mode option: a string checked against its names while parsing, so that a
// wrong name is a usage error before anything runs.
template <size_t N>
CLI::Option* AddModeOption(CLI::App* app, const char* flag, std::string& value, const ModeName (&modes)[N],
                           const char* description) {
  std::string names = JoinNames(modes, "|");
  std::string list = JoinNames(modes, ", ");
  CLI::Validator validator(
      [&modes, list](std::string& text) -> std::string {
        if (ModeValue(modes, text) != 0) return std::string();
        return "unknown mode '" + text + "' (one of: " + list + ")";
      },
      std::string());
  // Given twice, the last one counts, as with most programs.
  return app->add_option(flag, value, description)
      ->type_name(names)
      ->check(validator)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// One line, starting in lower case unless the first word is a name in capitals.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      (text[1] == ' ' || std::islower(static_cast<unsigned char>(text[1]))))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// CLI11's text for an option given without its value is hard to read; the
// option's name leads its message.
std::string MissingValueMessage(const CLI::ArgumentMismatch& error) {
  std::string text = error.what();
  size_t colon = text.find(':');
  if (text.rfind("-", 0) == 0 && colon != std::string::npos && text.find("missing") != std::string::npos)
    return text.substr(0, colon) + " needs a value";
  return OneLine(text);
}

// Before the subcommand only --help and --version are allowed. Checked here
// so that the message names what is wrong instead of asking for a subcommand.
bool CheckBeforeSubcommand(const std::vector<std::string>& args, const CLI::App& app, std::string& message) {
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help" || arg == "--version") return true;
    if (!arg.empty() && arg[0] == '-') {
      message = "unknown option '" + arg.substr(0, arg.find('=')) + "'";
      return false;
    }
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_name() == arg) return true;
    }
    message = "unknown command '" + arg + "'";
    return false;
  }
  return true;
}

}  // namespace

int ParseCommandLine(const std::vector<std::string>& args, TarnxmlCommand& command, std::string& message) {
  command = TarnxmlCommand();
  message.clear();

  CLI::App app("Writes the XML exchange document TARNXML.xml for a folder of design files.", "tarnxml");
  // The program's version, then the version of the library it runs with.
  app.set_version_flag("--version", std::string("tarnxml " TARNXML_VERSION "\nlibtarnxml ") + tarnxml::LibraryVersion(),
                       "Print the versions of the program and of the library and exit");
  app.require_subcommand(1);
  app.footer(
      "Example:\n"
      "  tarnxml build --structure --update-object-mode add-update /data/job\n"
      "  writes /data/job/TARNXML.xml and prints its path.\n"
      "\n"
      "Run 'tarnxml SUBCOMMAND --help' for the options of a subcommand.");

  bool structure = false;
  bool timeModified = false;
  bool suffixIds = false;
  std::string childMode;
  std::string parameterRelationMode;
  std::string documentRelationMode;
  std::string objectMode;
  CLI::App* build = app.add_subcommand("build", "Write FOLDER/TARNXML.xml and print its path");
  build->add_option("FOLDER", command.folder, "The folder of design files")->required()->type_name("");
  build->footer(
      "Example:\n"
      "  $ tarnxml build --structure --update-object-mode add-update /data/job\n"
      "  /data/job/TARNXML.xml\n"
      "  tarnxml: wrote /data/job/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings, 0 processes,\n"
      "  1 document, 4 files, 0 warnings\n"
      "The path goes to standard output, everything else to standard error: warnings, then the\n"
      "summary line (one line). A run that lasts more than a second shows its progress on standard\n"
      "error when that is a terminal. With --quiet only errors are printed besides the path.\n"
      "Exit status: 0 written, 1 failed, 2 usage error.");
  build->add_flag("--structure", structure, "Write the product structure (instances), not only the references");
  build->add_flag("--time-modified", timeModified, "Give each node the modification time of its file");
  build->add_flag("--suffix-ids", suffixIds, "Add the identifier suffix to the ID items too");
  AddModeOption(build, "--update-child-mode", childMode, kRelationModes,
                "What the import does with existing children that the document does not list");
  AddModeOption(build, "--update-parameter-relation-mode", parameterRelationMode, kRelationModes,
                "What the import does with existing parameter relations that the document does not list");
  AddModeOption(build, "--update-document-relation-mode", documentRelationMode, kRelationModes,
                "What the import does with existing document relations that the document does not list");
  AddModeOption(build, "--update-object-mode", objectMode, kObjectModes,
                "How the import treats objects that already exist");
  build->add_flag("--quiet", command.quiet, "Print only errors: no warnings, no summary, no progress");
  build->add_flag("--trace", command.trace, "Trace the library's operations on standard error for this run");

  CLI::App* links = app.add_subcommand("links", "Print FILE... and the documents they point to, one a line");
  links->add_option("FILE", command.files, "Design files or other files")->required()->type_name("");
  links->add_flag("--quiet", command.quiet, "Print only errors, no warnings");
  links->add_flag("--trace", command.trace, "Trace the library's operations on standard error for this run");
  links->footer(
      "Example:\n"
      "  $ tarnxml links job/Bike.MORProduct job/Bike.MORDrawing\n"
      "  job/Bike.MORProduct\n"
      "  job/Bike.MORDrawing\n"
      "  job/Frame.MORPart\n"
      "The files given come first, then the documents they point to, each once.");

  CLI::App* sha256 = app.add_subcommand("sha256", "Print the fingerprint of TEXT");
  sha256->add_option("TEXT", command.text, "The text to fingerprint")->required()->type_name("");
  sha256->footer("Example:\n  tarnxml sha256 abc\n  Put '--' before a TEXT that begins with '-': tarnxml sha256 -- -x");

  CLI::App* tree = app.add_subcommand("tree", "Show the product structure of a written document as a tree");
  tree->add_option("PATH", command.text, "A TARNXML.xml document, or the folder holding it")->required()->type_name("");
  tree->add_flag("--ascii", command.ascii, "Draw with |-- and `-- even on a UTF-8 terminal");
  tree->footer(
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
      "A document that is malformed or names an id it does not hold is an error (exit 1).");

  if (!CheckBeforeSubcommand(args, app, message)) {
    message += " (run 'tarnxml --help' for usage)";
    command = TarnxmlCommand();
    return kUsageErrorStatus;
  }

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    command.kind = TarnxmlCommand::Kind::kHelp;
    command.output = app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    command.kind = TarnxmlCommand::Kind::kHelp;
    command.output = app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    command.kind = TarnxmlCommand::Kind::kVersion;
    command.output = std::string(version.what()) + "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    std::vector<CLI::App*> chosen = app.get_subcommands();
    const auto* mismatch = dynamic_cast<const CLI::ArgumentMismatch*>(&error);
    message = mismatch ? MissingValueMessage(*mismatch) : OneLine(error.what());
    if (!chosen.empty()) {
      std::string name = chosen.front()->get_name();
      message = name + ": " + message + " (run 'tarnxml " + name + " --help' for usage)";
    } else {
      message += " (run 'tarnxml --help' for usage)";
    }
    command = TarnxmlCommand();
    return kUsageErrorStatus;
  }

  if (build->parsed()) {
    command.kind = TarnxmlCommand::Kind::kBuild;
    command.param.structureMode = structure ? 1 : 0;
    command.param.writeTimeModified = timeModified ? 1 : 0;
    command.param.suffixIdValues = suffixIds ? 1 : 0;
    command.param.updateChildMode = ModeValue(kRelationModes, childMode);
    command.param.updateParameterRelationMode = ModeValue(kRelationModes, parameterRelationMode);
    command.param.updateDocumentRelationMode = ModeValue(kRelationModes, documentRelationMode);
    command.param.updateObjectMode = ModeValue(kObjectModes, objectMode);
  } else if (links->parsed()) {
    command.kind = TarnxmlCommand::Kind::kLinks;
  } else if (sha256->parsed()) {
    command.kind = TarnxmlCommand::Kind::kSha256;
  } else if (tree->parsed()) {
    command.kind = TarnxmlCommand::Kind::kTree;
  }
  return 0;
}
