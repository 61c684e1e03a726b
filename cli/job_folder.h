// What the program does with a job folder beyond building it: its settings
// file (read, applied to a builder, written by `tarnxml init`), the stamp of
// its design documents (`tarnxml stamp`), the warning of a flat build over a
// document that holds instances, and the warning of a document older than
// the design documents it was built from.
#ifndef TARNXML_CLI_JOB_FOLDER_H
#define TARNXML_CLI_JOB_FOLDER_H

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "tarnxml/JobSettings.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/Messages.h"

// Reads the settings of `folder` into `settings`, unless `use` is false (the
// settings then are empty). False, with the reasons in `messages`, when the
// folder has a settings file that is refused.
bool LoadFolderSettings(const std::string& folder, bool use, tarnxml::JobSettings& settings,
                        std::vector<tarnxml::Message>& messages);

// The exclusions of a build: the settings' globs, then those of the command line.
std::vector<std::string> Exclusions(const tarnxml::JobSettings& settings, const std::vector<std::string>& given);

// Gives `builder` the exclusions and the severities of the settings, and
// the globs given on the command line besides.
void ApplyToBuilder(const tarnxml::JobSettings& settings, const std::vector<std::string>& exclude,
                    MORConverterTARNBuilder& builder);

// The build's parameter record: what the command line gave, and for the
// options it left out what the settings give (0 where they give nothing).
tarnGen_Param EffectiveParam(const TarnxmlCommand& command, const tarnxml::JobSettings& settings);

// The warning of a flat build over `document` when it holds instances: the
// build would replace a structure document with one that holds none. None
// when the document is not there, cannot be read, or holds no instance.
std::optional<tarnxml::Message> ModeChangeWarning(const std::string& folder, const std::string& document);

// One warning for the design documents of `folder` (its own files, not
// excluded) changed after `document` was written; none when none was, or
// when the document is not there.
std::optional<tarnxml::Message> StaleDocumentWarning(const std::string& folder, const std::string& document,
                                                     const std::vector<std::string>& exclude);

// For a view of `given` when it is a folder: the warning of its design
// documents changed after its document, on `err`, with the exclusions of
// the folder's settings (none when `useSettings` is false or they are
// refused). Nothing for a file or when nothing changed.
void WarnIfStale(const std::string& given, bool useSettings, std::ostream& err);

// The text `tarnxml init` writes: every key, the mode set to `structure`,
// each line explained. `why` says where the mode came from.
std::string SettingsFileText(bool structure, const std::string& why);

// tarnxml init FOLDER: writes FOLDER/.tarnxml.toml, taking the mode from
// the folder's document, and never over an existing one.
int RunInit(const std::string& folder, std::ostream& out, std::ostream& err);

// tarnxml stamp FOLDER [--dry-run]: with the exclusions of the settings
// and of the command line.
int RunStamp(const std::string& folder, bool dryRun, bool json, const std::vector<std::string>& exclude,
             std::ostream& out, std::ostream& err);

#endif
