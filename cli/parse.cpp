// Command-line parsing: one pass over the words, driven by the command table
// (command_table.h). Each word is recognised and its value taken as it comes,
// so that a wrong name, a missing value or a wrong number of arguments gets
// the program's own message wherever it stands, with the nearest name as a
// hint; what the words mean together (a mode's name, empty values, options
// that exclude each other) is checked once they are all read. A parse error
// is one message line and status 2.
#include "cli/parse.h"

#include <tarnxml/version.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "cli/command_table.h"
#include "cli/help.h"
#include "cli/suggestions.h"
#include "cli/text.h"

#ifndef TARNXML_VERSION
#error "TARNXML_VERSION must be defined by the build"
#endif

namespace {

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
         (count == 0 ? std::string("no argument") : CountOf(count, "argument", "arguments")) + ")";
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

// What the words of the command line say, as they were read.
struct Words {
  const CommandSpec* command = nullptr;  // the command named, null when none
  bool help = false;                     // -h or --help
  bool version = false;                  // --version before the command
  std::vector<std::string> arguments;
  // The options given, each with its values in the order given (none for a
  // flag).
  std::map<const OptionSpec*, std::vector<std::string>> options;
};

// The words before the command: --help, --version, or the command's name.
// Returns the index of the word after the command, or args.size() with
// `words.help` or `words.version` set; false with `message` on a usage error.
bool ReadCommandName(const std::vector<std::string>& args, Words& words, size_t& next, std::string& message) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      words.help = true;
      next = args.size();
      return true;
    }
    if (arg == "--version") {
      words.version = true;
      next = args.size();
      return true;
    }
    if (!arg.empty() && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      message = name == "--version" || name == "--help" ? name + " takes no value" + UsageHint(nullptr)
                                                        : UnknownOption(name, nullptr);
      return false;
    }
    words.command = FindCommand(arg);
    if (!words.command) {
      message = UnknownCommand(arg);
      return false;
    }
    next = i + 1;
    return true;
  }
  message = "no command given" + UsageHint(nullptr);
  return false;
}

// The message for a word with one dash that names no option of `command`.
std::string UnknownShortOption(const CommandSpec& command, const std::string& arg, const std::string& name) {
  // A long option written with one dash is meant as the long option, not
  // as a short one with a value attached.
  if (const OptionSpec* meant = LongOptionMeant(command, arg))
    return std::string(command.name) + ": unknown option '" + arg.substr(0, arg.find('=')) + "' (did you mean " +
           meant->name + "?)" + UsageHint(&command);
  // A longer word with one dash reads as a long option misspelled
  // ("-strcture"): the long option near it is the one to offer.
  if (arg.size() > 2) {
    std::vector<std::string> longNames;
    for (const OptionSpec& option : command.options)
      if (option.name[1] == '-') longNames.push_back(option.name);
    const std::string word = arg.substr(0, arg.find('='));
    return std::string(command.name) + ": unknown option '" + word + "'" + Suggestion("-" + word, longNames) +
           UsageHint(&command);
  }
  return UnknownOption(name, &command);
}

// One option word at args[i] (and its value, when that follows: `i` moves
// past it). False with `message` when the word is no option of the command,
// lacks its value, or has one it takes none of.
bool ReadOption(const std::vector<std::string>& args, size_t& i, Words& words, std::string& message) {
  const CommandSpec& command = *words.command;
  const std::string& arg = args[i];
  // "-j4" is "-j" with its value attached.
  const bool shortForm = arg[1] != '-';
  const std::string name = shortForm ? arg.substr(0, 2) : arg.substr(0, arg.find('='));
  const OptionSpec* spec = shortForm && LongOptionMeant(command, arg) ? nullptr : FindOption(command, name);
  if (!spec) {
    message = shortForm ? UnknownShortOption(command, arg, name) : UnknownOption(name, &command);
    return false;
  }
  std::vector<std::string>& values = words.options[spec];
  if (!spec->TakesValue()) {
    if (name.size() == arg.size()) return true;
    message = shortForm ? UnknownOption(arg, &command)
                        : std::string(command.name) + ": " + name + " takes no value" + UsageHint(&command);
    return false;
  }
  std::string value;
  if (name.size() == arg.size()) {
    if (i + 1 == args.size()) {
      message = std::string(command.name) + ": " + name + " needs a value" + UsageHint(&command);
      return false;
    }
    value = args[++i];  // its value follows
  } else if (!shortForm && arg.size() == name.size() + 1) {
    message = std::string(command.name) + ": " + name + " needs a value" + UsageHint(&command);
    return false;
  } else {
    value = arg.substr(shortForm ? 2 : name.size() + 1);
  }
  // A number is checked here, before the arguments are counted: "-j job"
  // took the folder for the number, and that is what to say.
  if (spec->number) {
    const std::string refusal = NumberRefusal(name, value);
    if (!refusal.empty()) {
      message = std::string(command.name) + ": " + refusal + UsageHint(&command);
      return false;
    }
  }
  values.push_back(std::move(value));
  return true;
}

// Reads the words of the command line against the table: the command, each
// option's name and value, the arguments ("--" ends the options), and their
// number. The command named is `named` from the moment its word is read.
bool ReadWords(const std::vector<std::string>& args, Words& words, TarnxmlCommand::Kind& named, std::string& message) {
  size_t i = 0;
  if (!ReadCommandName(args, words, i, message)) return false;
  if (words.command) named = words.command->kind;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      words.arguments.insert(words.arguments.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      words.arguments.push_back(arg);
      continue;
    }
    // -h or --help asks for the command's help, with what follows it or
    // attached ("-hx", "--help=x") alike.
    const std::string name = arg[1] != '-' ? arg.substr(0, 2) : arg.substr(0, arg.find('='));
    if (name == "-h" || name == "--help") {
      words.help = true;
      return true;
    }
    if (!ReadOption(args, i, words, message)) return false;
  }
  if (words.command && !CountFits(*words.command, words.arguments.size())) {
    message = WrongCount(*words.command, words.arguments.size());
    return false;
  }
  return true;
}

// The names of the modes given, each checked against its option's names, in
// the order of the table: false with the first that is none of them.
bool CheckModes(const Words& words, std::string& message) {
  const CommandSpec& spec = *words.command;
  for (const OptionSpec& option : spec.options) {
    if (!option.modes) continue;
    auto given = words.options.find(&option);
    if (given == words.options.end()) continue;
    for (const std::string& name : given->second) {
      if (ModeValue(*option.modes, name) != 0) continue;
      message = std::string(spec.name) + ": " + option.name + ": unknown mode '" + name +
                "' (one of: " + JoinNames(*option.modes, ", ") + ")" + UsageHint(&spec);
      return false;
    }
  }
  return true;
}

// What the parse takes besides the command's own fields.
struct Values {
  std::map<std::string, std::string> modes;  // by option name
  std::map<std::string, bool> flags;         // flags of the parameter record, by option name
};

// The words' values in the command: the last of an option given more than
// once counts, each of a list is added. False with `message` for a path
// option whose value is empty.
bool TakeValues(const Words& words, TarnxmlCommand& command, Values& values, std::string& message) {
  const CommandSpec& spec = *words.command;
  for (const auto& given : words.options) {
    const OptionSpec& option = *given.first;
    const std::vector<std::string>& texts = given.second;
    if (option.list) {
      (command.*option.list).insert((command.*option.list).end(), texts.begin(), texts.end());
    } else if (option.modes) {
      values.modes[option.name] = texts.back();
    } else if (option.number) {
      command.*option.number = std::stoi(texts.back());
    } else if (option.path) {
      command.*option.path = texts.back();
    } else if (option.flag) {
      command.*option.flag = true;
    } else {
      values.flags[option.name] = true;
    }
  }
  // A path option given an empty value names nothing (one not given is empty too).
  for (const OptionSpec& option : spec.options) {
    if (option.path && words.options.count(&option) > 0 && (command.*option.path).empty()) {
      message = std::string(spec.name) + ": an empty " + option.name + " names no file" + UsageHint(&spec);
      return false;
    }
  }
  std::vector<std::string> arguments = words.arguments;
  switch (spec.arguments) {
    case Arguments::kFolders:
      command.folders = std::move(arguments);
      break;
    case Arguments::kText:
    case Arguments::kTopic:
      if (!arguments.empty()) command.text = arguments.front();
      break;
    case Arguments::kFiles:
    case Arguments::kTwo:
      command.files = std::move(arguments);
      break;
  }
  return true;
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

// A usage error: nothing of the command stays but the command the line
// names.
int Refused(TarnxmlCommand& command) {
  const TarnxmlCommand::Kind named = command.named;
  command = TarnxmlCommand();
  command.named = named;
  return kUsageErrorStatus;
}

}  // namespace

int ParseCommandLine(const std::vector<std::string>& args, TarnxmlCommand& command, std::string& message) {
  command = TarnxmlCommand();
  message.clear();

  Words words;
  if (!ReadWords(args, words, command.named, message)) return Refused(command);
  if (words.version) {
    command.kind = TarnxmlCommand::Kind::kVersion;
    command.output = std::string("tarnxml " TARNXML_VERSION "\nlibtarnxml ") + tarnxml::LibraryVersion() + "\n";
    return 0;
  }
  if (words.help) {
    command.kind = TarnxmlCommand::Kind::kHelp;
    command.output = HelpText(words.command);
    return 0;
  }

  const CommandSpec* spec = words.command;
  Values values;
  if (!CheckModes(words, message) || !TakeValues(words, command, values, message) ||
      !CheckArguments(*spec, command, message))
    return Refused(command);
  command.kind = spec->kind;

  if (spec->kind == TarnxmlCommand::Kind::kHelp) {
    const CommandSpec* topic = command.text.empty() ? nullptr : FindCommand(command.text);
    if (!command.text.empty() && !topic) {
      message = UnknownCommand(command.text);
      return Refused(command);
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
        return Refused(command);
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
