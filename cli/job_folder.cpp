// A job folder's settings, stamp and warnings, as the program uses them
// (cli/job_folder.h), on the library's public calls.
#include "cli/job_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/build_report.h"
#include "cli/json_output.h"
#include "cli/system.h"
#include "cli/terminal.h"
#include "cli/view_output.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/Names.h"
#include "tarnxml/Stamp.h"

using tarnxml::OneLine;

namespace {

tarnxml::Message Warning(tarnxml::MessageKind kind, const std::string& file, const std::string& text) {
  return tarnxml::Message{tarnxml::Severity::Warning, file, 0, text, kind};
}

}  // namespace

bool LoadFolderSettings(const std::string& folder, bool use, tarnxml::JobSettings& settings,
                        std::vector<tarnxml::Message>& messages) {
  settings = tarnxml::JobSettings();
  if (!use) return true;
  return tarnxml::ReadJobSettings(folder, settings, &messages);
}

std::vector<std::string> Exclusions(const tarnxml::JobSettings& settings, const std::vector<std::string>& given) {
  std::vector<std::string> globs = settings.exclude;
  globs.insert(globs.end(), given.begin(), given.end());
  return globs;
}

void ApplyToBuilder(const tarnxml::JobSettings& settings, const std::vector<std::string>& exclude,
                    MORConverterTARNBuilder& builder) {
  const std::vector<std::string> globs = Exclusions(settings, exclude);
  if (!globs.empty()) builder.SetExclusions(globs);
  for (const tarnxml::KindSeverity& each : settings.severities) builder.SetWarningSeverity(each.kind, each.severity);
}

tarnGen_Param EffectiveParam(const TarnxmlCommand& command, const tarnxml::JobSettings& settings) {
  tarnGen_Param param;
  tarnxml::ApplyJobSettings(settings, param);
  const tarnGen_Param& given = command.param;
  if (command.given.structure) param.structureMode = given.structureMode;
  if (command.given.timeModified) param.writeTimeModified = given.writeTimeModified;
  if (command.given.suffixIds) param.suffixIdValues = given.suffixIdValues;
  if (command.given.childMode) param.updateChildMode = given.updateChildMode;
  if (command.given.parameterRelationMode) param.updateParameterRelationMode = given.updateParameterRelationMode;
  if (command.given.documentRelationMode) param.updateDocumentRelationMode = given.updateDocumentRelationMode;
  if (command.given.objectMode) param.updateObjectMode = given.updateObjectMode;
  return param;
}

std::optional<tarnxml::Message> ModeChangeWarning(const std::string& folder, const std::string& document) {
  cli_system::FileFacts facts;
  if (!cli_system::LookAt(document, facts) || !facts.regular) return std::nullopt;
  std::vector<tarnxml::Message> ignored;
  const std::optional<bool> holds = tarnxml::HoldsInstances(document, &ignored);
  if (!holds || !*holds) return std::nullopt;
  return Warning(tarnxml::MessageKind::ModeChange, std::string(),
                 "the earlier " + document +
                     " holds instances; this flat build writes none (--structure keeps them, or structure = true in " +
                     tarnxml::PathInFolder(folder, tarnxml::JobSettingsFileName()) + ")");
}

std::optional<tarnxml::Message> StaleDocumentWarning(const std::string& folder, const std::string& document,
                                                     const std::vector<std::string>& exclude) {
  cli_system::FileFacts facts;
  if (!cli_system::LookAt(document, facts)) return std::nullopt;
  std::vector<tarnxml::Message> ignored;
  const std::vector<std::string> newer = tarnxml::DesignDocumentsChangedSince(folder, document, exclude, &ignored);
  if (newer.empty()) return std::nullopt;
  std::string text = newer.front();
  if (newer.size() == 2) text += " and " + newer[1];
  if (newer.size() > 2) text += " and " + std::to_string(newer.size() - 1) + " other design documents";
  text += " changed after " + document + " was written: it may not show them as they are now (tarnxml build " + folder +
          " brings it up to date)";
  return Warning(tarnxml::MessageKind::Other, std::string(), text);
}

void WarnIfStale(const std::string& given, bool useSettings, std::ostream& err) {
  cli_system::FileFacts facts;
  if (!cli_system::LookAt(given, facts) || !facts.folder) return;
  const std::string folder = DisplayFolder(given);
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> ignored;
  if (!LoadFolderSettings(folder, useSettings, settings, ignored)) settings = tarnxml::JobSettings();
  const std::optional<tarnxml::Message> stale =
      StaleDocumentWarning(folder, tarnxml::DocumentPathOf(folder), settings.exclude);
  if (stale) err << ProgramMessageLine(*stale) << '\n';
}

std::string SettingsFileText(bool structure, const std::string& why) {
  std::string text =
      "# How tarnxml builds this folder; see tarnxml-config(5). An option given on\n"
      "# the command line wins over this file, and --no-config leaves it unread.\n"
      "\n"
      "# Structure mode: the instances are walked and written (--structure);\n"
      "# false: a flat document, one node for each design document.\n";
  text += "# " + why + "\n";
  text += std::string("structure = ") + (structure ? "true" : "false") + "\n";
  text +=
      "# Nodes carry their TimeModified item (--time-modified).\n"
      "time-modified = false\n"
      "# \"ID\" items also carry the identifier suffix (--suffix-ids).\n"
      "suffix-ids = false\n"
      "\n"
      "# The import's update modes, unset unless given:\n"
      "# \"remove\" or \"ignore\" for the first three;\n"
      "# \"add-update\", \"add-reference\", \"reference\" or \"update-reference\" for the last.\n"
      "# update-child-mode = \"remove\"\n"
      "# update-parameter-relation-mode = \"remove\"\n"
      "# update-document-relation-mode = \"remove\"\n"
      "# update-object-mode = \"add-update\"\n"
      "\n"
      "# Files of the folder to leave out of the document: globs matched against\n"
      "# the file names (* any characters, ? one, [abc] one of a set).\n"
      "# Files the system or other programs make are warned about (system-file):\n"
      "# exclude = [\"~$*\", \"Thumbs.db\", \"desktop.ini\", \"*.tmp\", \"*~\", \"*.bak\"]\n"
      "exclude = []\n"
      "\n"
      "# How each kind of warning counts: \"ignore\", \"warning\" or \"error\".\n"
      "[severity]\n"
      "# no-uuid = \"ignore\"\n"
      "# missing-document = \"error\"\n"
      "# mode-change = \"error\"\n";
  return text;
}

int RunInit(const std::string& given, std::ostream& out, std::ostream& err) {
  const std::string folder = DisplayFolder(given);
  cli_system::FileFacts facts;
  if (!cli_system::LookAt(folder, facts) || !facts.folder) {
    bool known = false;
    const bool exists = cli_system::EntryExists(folder, known);
    err << OneLine("tarnxml: error: " + folder + ": " +
                   (exists ? std::string("is not a folder") : std::string("no such folder")))
        << '\n';
    return 1;
  }
  const std::string target = tarnxml::PathInFolder(folder, tarnxml::JobSettingsFileName());
  bool known = false;
  if (cli_system::EntryExists(target, known)) {
    err << OneLine("tarnxml: error: " + target +
                   " exists already; init leaves it as it is (edit it, or remove it to write a new one)")
        << '\n';
    return 1;
  }
  const std::string document = tarnxml::DocumentPathOf(folder);
  std::vector<tarnxml::Message> problems;
  bool structure = false;
  std::string why;
  if (!cli_system::EntryExists(document, known)) {
    why = "there was no " + document + " when this file was written: flat, the default.";
  } else {
    const std::optional<bool> holds = tarnxml::HoldsInstances(document, &problems);
    if (!holds) {
      PrintMessages(problems, err);
      err << OneLine("tarnxml: error: the mode cannot be taken from " + document + "; nothing was written") << '\n';
      return 1;
    }
    structure = *holds;
    why = document + (structure ? " held instances when this file was written: a structure build."
                                : " held no instances when this file was written: a flat build.");
  }
  const std::string text = SettingsFileText(structure, why);
  // An existing file is never replaced, one that appeared meanwhile neither.
  if (!cli_system::PutNewFile(target, text)) {
    const int failure = errno;
    err << OneLine("tarnxml: error: cannot write " + target + ": " +
                   (failure == EEXIST ? std::string("it exists already") : std::string(std::strerror(failure))))
        << '\n';
    return 1;
  }
  out << target << '\n';
  err << OneLine("tarnxml: wrote " + target + " (structure = " + (structure ? "true" : "false") + ")") << '\n';
  return 0;
}

int RunStamp(const std::string& given, bool dryRun, bool json, const std::vector<std::string>& exclude,
             std::ostream& out, std::ostream& err) {
  const std::string folder = DisplayFolder(given);
  tarnxml::StampOptions options;
  options.dryRun = dryRun;
  options.exclude = exclude;
  const tarnxml::StampResult result = tarnxml::StampFolder(folder, options);
  uint64_t uuids = 0;
  for (const tarnxml::StampedDocument& each : result.stamped) uuids += each.elements;
  if (json) {
    JsonValue document;
    document["version"] = kJsonVersion;
    document["ok"] = result.ok;
    document["folder"] = folder;
    document["dry_run"] = dryRun;
    JsonValue& stamped = document["stamped"] = JsonValue::array();
    for (const tarnxml::StampedDocument& each : result.stamped)
      stamped.push_back({{"file", each.file}, {"uuids", each.elements}});
    document["complete"] = result.complete;
    document["messages"] = MessagesJson(result.messages);
    out << DumpJson(document) << '\n';
    PrintMessages(result.messages, err, true);
    return result.ok ? 0 : 1;
  }
  PrintMessages(result.messages, err);
  for (const tarnxml::StampedDocument& each : result.stamped)
    out << OneLine(each.file + ": " + CountOf(static_cast<size_t>(each.elements), "uuid", "uuids") +
                   (dryRun ? " to write" : " written"))
        << '\n';
  std::string line = "tarnxml: " + folder + ": ";
  if (dryRun)
    line += CountOf(result.stamped.size(), "design document", "design documents") + " would get " +
            CountOf(static_cast<size_t>(uuids), "uuid", "uuids") + "; nothing was written (a dry run)";
  else
    line += CountOf(static_cast<size_t>(uuids), "uuid", "uuids") + " written into " +
            CountOf(result.stamped.size(), "design document", "design documents");
  line += ", " + std::to_string(result.complete) + " had every uuid already";
  if (!result.ok) line += "; some documents were left as they are (see above)";
  err << OneLine(line) << '\n';
  return result.ok ? 0 : 1;
}
