// The command table: every command of tarnxml with its arguments and its
// options, the one place that knows the command line's words. The parse,
// the help, the suggestions, the man page test and the completion all read
// it.
#ifndef TARNXML_CLI_COMMAND_TABLE_H
#define TARNXML_CLI_COMMAND_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "tarnxml/tarnGen_Param.h"

// The names of a mode option's values, in the order of their values (from 1).
using ModeNames = std::vector<std::string>;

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

// Every command, in the order the help lists them.
const std::vector<CommandSpec>& Commands();

// The command named `name`, or null.
const CommandSpec* FindCommand(const std::string& name);

// The option of `command` named `name` ("--json", "-j"), or null.
const OptionSpec* FindOption(const CommandSpec& command, const std::string& name);

// The names joined with `separator`: "remove, ignore", "remove|ignore".
std::string JoinNames(const ModeNames& modes, const char* separator);

// The value of the mode `name`: its place among the names, from 1; 0 for
// no mode.
int32_t ModeValue(const ModeNames& modes, const std::string& name);

#endif
