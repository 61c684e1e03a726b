// The messages of a run: every warning of a build, and the reasons it failed,
// as the builder and the engine hand them to their caller through Messages().
//
// A message is plain data: copy it, keep it, read it on any thread.
#ifndef TARNXML_MESSAGES_H
#define TARNXML_MESSAGES_H

#include <string>

namespace tarnxml {

enum class Severity { Error, Warning };

// What a message is about, set where the message is made, so that a caller
// can group or act on messages without reading their words (which may be
// reworded from one release to the next).
enum class MessageKind {
  Other,            // anything else, and every error that is none of these
  MissingDocument,  // an instance names a design document that does not exist
  OutsideFolder,    // a document node describes a file outside the build folder
  Subfolder,        // a file of a subfolder of the build folder
  LetterCase,       // a design file's extension in other letter case
  IdentityClash,    // two things of the document get one global identifier or uuid
  NoUuid,           // a design document without a uuid (the check's hint)
  NoName,           // an element without a name
  SkippedFile,      // a folder entry the listing leaves out
  CaseMismatch,     // a reference names no file, but one that differs from it only in letter case exists
  SystemFile,       // a file the system or another program makes (a lock file, a thumbnail cache), kept
  ModeChange,       // a flat build over a document that holds instances
};

struct Message {
  Severity severity;
  std::string file;  // the file the message is about, as the system spells its path; empty when none
  int line;          // 1-based line in that file; 0 when none
  std::string text;  // what happened and what was done about it, without file and line
  MessageKind kind = MessageKind::Other;
};

// The message as one text: "file:line: text", "file: text" or "text".
inline std::string MessageLine(const Message& message) {
  if (message.file.empty()) return message.text;
  std::string line = message.file;
  if (message.line > 0) line += ':' + std::to_string(message.line);
  return line + ": " + message.text;
}

// The kind's key, as the program's JSON output spells it: "other",
// "missing-document", "outside-folder", "subfolder", "letter-case",
// "identity-clash", "no-uuid", "no-name", "skipped-file", "case-mismatch",
// "system-file", "mode-change".
inline const char* MessageKindKey(MessageKind kind) {
  switch (kind) {
    case MessageKind::Other:
      return "other";
    case MessageKind::MissingDocument:
      return "missing-document";
    case MessageKind::OutsideFolder:
      return "outside-folder";
    case MessageKind::Subfolder:
      return "subfolder";
    case MessageKind::LetterCase:
      return "letter-case";
    case MessageKind::IdentityClash:
      return "identity-clash";
    case MessageKind::NoUuid:
      return "no-uuid";
    case MessageKind::NoName:
      return "no-name";
    case MessageKind::SkippedFile:
      return "skipped-file";
    case MessageKind::CaseMismatch:
      return "case-mismatch";
    case MessageKind::SystemFile:
      return "system-file";
    case MessageKind::ModeChange:
      return "mode-change";
  }
  return "other";
}

// The kind whose key (as MessageKindKey spells it) is `key`; false, and
// `kind` unchanged, when no kind has that key.
inline bool MessageKindOfKey(const std::string& key, MessageKind& kind) {
  const MessageKind kinds[] = {MessageKind::Other,        MessageKind::MissingDocument, MessageKind::OutsideFolder,
                               MessageKind::Subfolder,    MessageKind::LetterCase,      MessageKind::IdentityClash,
                               MessageKind::NoUuid,       MessageKind::NoName,          MessageKind::SkippedFile,
                               MessageKind::CaseMismatch, MessageKind::SystemFile,      MessageKind::ModeChange};
  for (MessageKind each : kinds) {
    if (key == MessageKindKey(each)) {
      kind = each;
      return true;
    }
  }
  return false;
}

// How a warning of one kind counts.
enum class WarningSeverity {
  kWarning,  // as it is: a warning (the default of every kind)
  kIgnore,   // dropped: not shown, and it fails no strict build
  kError,    // an error: the build fails and writes nothing
};

// The key of a severity, as a settings file spells it: "warning", "ignore",
// "error".
inline const char* WarningSeverityKey(WarningSeverity severity) {
  switch (severity) {
    case WarningSeverity::kIgnore:
      return "ignore";
    case WarningSeverity::kError:
      return "error";
    case WarningSeverity::kWarning:
      break;
  }
  return "warning";
}

}  // namespace tarnxml

#endif
