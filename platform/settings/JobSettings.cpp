// Reading a job folder's settings file (tarnxml/JobSettings.h) with toml++:
// the file is read through the env, parsed, and every key checked against
// what a settings file may hold, so that a misspelt key or a wrong value is
// refused with its line and column instead of being passed over.
#include "tarnxml/JobSettings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/text/glob.h"
#include "tarnxml/Names.h"

namespace tarnxml {

namespace {

const char* const kOptionKeys[] = {"structure",
                                   "time-modified",
                                   "suffix-ids",
                                   "update-child-mode",
                                   "update-parameter-relation-mode",
                                   "update-document-relation-mode",
                                   "update-object-mode",
                                   "exclude",
                                   "severity"};

// A table's keys in the order the file gives them (a table keeps them
// sorted), so that values and faults come in the file's order.
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position& x = a.first->source().begin;
    const toml::source_position& y = b.first->source().begin;
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  return entries;
}

struct Reader {
  const std::string& path;
  std::vector<Message>* messages;
  bool ok = true;

  void Refuse(const toml::source_region& where, const std::string& text) {
    ok = false;
    if (!messages) return;
    Message message{Severity::Error, path, static_cast<int>(where.begin.line), std::string(), MessageKind::Other};
    if (where.begin.column > 0) message.text = "column " + std::to_string(where.begin.column) + ": ";
    message.text += text;
    messages->push_back(std::move(message));
  }

  static std::string TypeOf(const toml::node& node) {
    switch (node.type()) {
      case toml::node_type::table:
        return "a table";
      case toml::node_type::array:
        return "an array";
      case toml::node_type::string:
        return "a string";
      case toml::node_type::integer:
        return "an integer";
      case toml::node_type::floating_point:
        return "a number";
      case toml::node_type::boolean:
        return "a boolean";
      case toml::node_type::date:
      case toml::node_type::time:
      case toml::node_type::date_time:
        return "a date or time";
      default:
        break;
    }
    return "a value";
  }

  void Bool(const std::string& key, const toml::node& node, std::optional<bool>& out) {
    if (const auto* value = node.as_boolean()) {
      out = value->get();
      return;
    }
    Refuse(node.source(), "'" + key + "' takes true or false, not " + TypeOf(node));
  }

  // One of `words`, given as the value (from 1) of the word's place.
  void Word(const std::string& key, const toml::node& node, const std::vector<std::string>& words,
            std::optional<int32_t>& out) {
    std::string expected;
    for (size_t i = 0; i < words.size(); ++i) {
      if (i > 0) expected += i + 1 == words.size() ? " or " : ", ";
      expected += "\"" + words[i] + "\"";
    }
    if (const auto* value = node.as_string()) {
      for (size_t i = 0; i < words.size(); ++i) {
        if (value->get() == words[i]) {
          out = static_cast<int32_t>(i + 1);
          return;
        }
      }
      Refuse(node.source(), "'" + key + "' is \"" + value->get() + "\"; expected " + expected);
      return;
    }
    Refuse(node.source(), "'" + key + "' takes " + expected + ", not " + TypeOf(node));
  }

  void Exclude(const toml::node& node, std::vector<std::string>& out) {
    const auto* array = node.as_array();
    if (!array) {
      Refuse(node.source(),
             "'exclude' takes an array of globs (exclude = [\"~$*\", \"Thumbs.db\"]), not " + TypeOf(node));
      return;
    }
    for (const toml::node& each : *array) {
      const auto* glob = each.as_string();
      if (!glob) {
        Refuse(each.source(), "'exclude' holds " + TypeOf(each) + "; expected a glob in quotes");
        continue;
      }
      const std::string fault = GlobFault(glob->get());
      if (!fault.empty()) {
        Refuse(each.source(), "exclusion glob \"" + glob->get() + "\": " + fault);
        continue;
      }
      out.push_back(glob->get());
    }
  }

  void Severities(const toml::node& node, std::vector<KindSeverity>& out) {
    const auto* table = node.as_table();
    if (!table) {
      Refuse(node.source(),
             "'severity' is a table of message kinds ([severity] no-uuid = \"ignore\"), not " + TypeOf(node));
      return;
    }
    for (const auto& [key, valuePointer] : InFileOrder(*table)) {
      const toml::node& value = *valuePointer;
      const std::string name(key->str());
      MessageKind kind;
      if (!MessageKindOfKey(name, kind)) {
        Refuse(key->source(),
               "unknown message kind '" + name +
                   "'; expected missing-document, outside-folder, subfolder, letter-case, "
                   "identity-clash, no-uuid, no-name, skipped-file, case-mismatch, system-file, mode-change or "
                   "other");
        continue;
      }
      const auto* word = value.as_string();
      const WarningSeverity severities[] = {WarningSeverity::kIgnore, WarningSeverity::kWarning,
                                            WarningSeverity::kError};
      bool known = false;
      if (word) {
        for (WarningSeverity severity : severities) {
          if (word->get() == WarningSeverityKey(severity)) {
            out.push_back(KindSeverity{kind, severity});
            known = true;
          }
        }
      }
      if (!known)
        Refuse(value.source(), "the severity of '" + name + "' is " +
                                   (word ? "\"" + word->get() + "\"" : TypeOf(value)) +
                                   "; expected \"ignore\", \"warning\" or \"error\"");
    }
  }

  void Read(const toml::table& table, JobSettings& settings) {
    for (const auto& [key, nodePointer] : InFileOrder(table)) {
      const toml::node& node = *nodePointer;
      const std::string name(key->str());
      if (name == "structure") {
        Bool(name, node, settings.structure);
      } else if (name == "time-modified") {
        Bool(name, node, settings.timeModified);
      } else if (name == "suffix-ids") {
        Bool(name, node, settings.suffixIds);
      } else if (name == "update-child-mode") {
        Word(name, node, RelationModeNames(), settings.updateChildMode);
      } else if (name == "update-parameter-relation-mode") {
        Word(name, node, RelationModeNames(), settings.updateParameterRelationMode);
      } else if (name == "update-document-relation-mode") {
        Word(name, node, RelationModeNames(), settings.updateDocumentRelationMode);
      } else if (name == "update-object-mode") {
        Word(name, node, ObjectModeNames(), settings.updateObjectMode);
      } else if (name == "exclude") {
        Exclude(node, settings.exclude);
      } else if (name == "severity") {
        Severities(node, settings.severities);
      } else {
        std::string expected;
        for (const char* each : kOptionKeys) expected += std::string(expected.empty() ? "" : ", ") + each;
        Refuse(key->source(), "unknown key '" + name + "'; expected one of " + expected);
      }
    }
  }
};

void Report(std::vector<Message>* messages, const std::string& file, const std::string& text) {
  if (messages) messages->push_back(Message{Severity::Error, file, 0, text, MessageKind::Other});
}

}  // namespace

bool ParseJobSettings(const std::string& path, const std::string& text, JobSettings& settings,
                      std::vector<Message>* messages) {
  try {
    settings = JobSettings();
    settings.found = true;
    settings.path = path;
    Reader reader{path, messages};
    toml::table table;
    try {
      table = toml::parse(std::string_view(text), std::string_view(path));
    } catch (const toml::parse_error& error) {
      reader.Refuse(error.source(), "not a settings file: " + std::string(error.description()));
      return false;
    }
    reader.Read(table, settings);
    if (!reader.ok) {
      const std::string kept = settings.path;
      settings = JobSettings();
      settings.path = kept;
    }
    return reader.ok;
  } catch (const std::bad_alloc&) {
    Report(messages, path, "out of memory while reading the settings");
  } catch (const std::exception& error) {
    Report(messages, path, std::string("the settings cannot be read: ") + error.what());
  }
  settings = JobSettings();
  return false;
}

bool ExclusionMatches(const std::string& glob, const std::string& fileName) {
  try {
    return GlobMatches(glob, fileName, FileNamesIgnoreCase());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ReadJobSettings(const std::string& folder, JobSettings& settings, std::vector<Message>* messages) {
  try {
    settings = JobSettings();
    std::string path = ToSystemPath(MORUnicodeString(folder));
    if (!path.empty() && path.back() != '/') path += '/';
    path += JobSettingsFileName();
    std::string text;
    FileInfo info;
    const Status status = CurrentEnv()->ReadFileAndInfo(path, text, info);
    if (!status.ok()) {
      Report(messages, path, status.message.empty() ? "cannot be read" : status.message);
      return false;
    }
    if (!info.exists) {
      settings.path = path;
      return true;
    }
    if (!info.regular) {
      Report(messages, path, "is not a file: a folder's settings are a file of that name");
      return false;
    }
    return ParseJobSettings(path, text, settings, messages);
  } catch (const std::bad_alloc&) {
    Report(messages, folder, "out of memory while reading the folder's settings");
  }
  settings = JobSettings();
  return false;
}

}  // namespace tarnxml
