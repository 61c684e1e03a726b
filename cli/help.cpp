// The help (help.h), laid out as the man page shows it: the usage line, the
// arguments, the options in two columns, the example.
#include "cli/help.h"

const char kProgramSummary[] = "Writes the XML exchange document TARNXML.xml for a folder of design files.";

namespace {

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

}  // namespace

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
