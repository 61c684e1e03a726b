// A job folder's own settings: the file ".tarnxml.toml" beside its design
// documents holds how the folder is built (the options of tarnGen_Param),
// which of its files are left out of the document, and how each kind of
// warning counts. Its name begins with a dot, so a folder's listing never
// shows it and it never reaches the document.
//
// The library reads no settings by itself: a builder builds with what its
// caller gives it. A program or module that honours a folder's settings
// reads them with ReadJobSettings and applies the value: the options with
// ApplyJobSettings (an option its own user gave wins over them), the
// exclusions with MORConverterTARNBuilder::SetExclusions, the severities
// with MORConverterTARNBuilder::SetWarningSeverity.
//
//   structure = true                 # the options, each absent when not set
//   time-modified = false
//   suffix-ids = false
//   update-child-mode = "remove"     # "remove" or "ignore"
//   update-parameter-relation-mode = "ignore"
//   update-document-relation-mode = "remove"
//   update-object-mode = "add-update"  # "add-reference", "reference", "update-reference"
//   exclude = ["~$*", "Thumbs.db"]   # globs matched against the folder's file names
//
//   [severity]                       # per kind of warning (MessageKindKey)
//   no-uuid = "ignore"               # "ignore", "warning" or "error"
//   missing-document = "error"
#ifndef TARNXML_JOBSETTINGS_H
#define TARNXML_JOBSETTINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnxml/Messages.h"
#include "tarnxml/export.h"
#include "tarnxml/tarnGen_Param.h"

namespace tarnxml {

// The name of the settings file in a job folder.
inline const char* JobSettingsFileName() { return ".tarnxml.toml"; }

struct KindSeverity {
  MessageKind kind = MessageKind::Other;
  WarningSeverity severity = WarningSeverity::kWarning;
};

struct JobSettings {
  bool found = false;  // the folder has a settings file (everything below is empty when not)
  std::string path;    // the settings file, as the system spells its path
  // The build options the file sets, each as tarnGen_Param holds it (the
  // update modes: remove 1, ignore 2; add-update 1 ... update-reference 4);
  // none where the file does not set it.
  std::optional<bool> structure;
  std::optional<bool> timeModified;
  std::optional<bool> suffixIds;
  std::optional<int32_t> updateChildMode;
  std::optional<int32_t> updateParameterRelationMode;
  std::optional<int32_t> updateDocumentRelationMode;
  std::optional<int32_t> updateObjectMode;
  std::vector<std::string> exclude;      // in the file's order
  std::vector<KindSeverity> severities;  // in the file's order, each kind once
};

// Reads the settings of the job folder `folder` ("\" or "/" as the
// separator) from its ".tarnxml.toml". A folder without one gives true and
// settings that are not `found`. A file that cannot be read, that is not
// TOML, or that holds a key or a value that is not one of those above is
// refused: false, with a message for each fault naming the file and the
// line, its text starting with the column and saying what was expected.
// Never throws.
TARNXML_EXPORT bool ReadJobSettings(const std::string& folder, JobSettings& settings, std::vector<Message>* messages);

// The same for the text of a settings file; `path` is only used to name it
// in the messages.
TARNXML_EXPORT bool ParseJobSettings(const std::string& path, const std::string& text, JobSettings& settings,
                                     std::vector<Message>* messages);

// Whether the exclusion glob `glob` leaves out a file named `fileName` (a
// name, not a path), as MORConverterTARNBuilder::SetExclusions matches it;
// false for a glob that cannot be matched.
TARNXML_EXPORT bool ExclusionMatches(const std::string& glob, const std::string& fileName);

// Puts the options the settings set into `param`; the others stay as they are.
inline void ApplyJobSettings(const JobSettings& settings, tarnGen_Param& param) {
  if (settings.structure) param.structureMode = *settings.structure ? 1 : 0;
  if (settings.timeModified) param.writeTimeModified = *settings.timeModified ? 1 : 0;
  if (settings.suffixIds) param.suffixIdValues = *settings.suffixIds ? 1 : 0;
  if (settings.updateChildMode) param.updateChildMode = *settings.updateChildMode;
  if (settings.updateParameterRelationMode) param.updateParameterRelationMode = *settings.updateParameterRelationMode;
  if (settings.updateDocumentRelationMode) param.updateDocumentRelationMode = *settings.updateDocumentRelationMode;
  if (settings.updateObjectMode) param.updateObjectMode = *settings.updateObjectMode;
}

// How the settings count a kind of warning: the severity they give it, a
// warning where they give none (as MORConverterTARNBuilder counts it once
// SetWarningSeverity has the settings' severities).
inline WarningSeverity SeverityOf(const JobSettings& settings, MessageKind kind) {
  WarningSeverity severity = WarningSeverity::kWarning;
  for (const KindSeverity& each : settings.severities)
    if (each.kind == kind) severity = each.severity;
  return severity;
}

}  // namespace tarnxml

#endif
