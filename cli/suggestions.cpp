// The suggestions of a usage error (suggestions.h): the program's rule of
// nearness is the library's with letter case counting and the one name a
// word begins.
#include "cli/suggestions.h"

#include <string_view>

#include "tarnxml/Names.h"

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
