// The subcommands of tarnxml, on top of the library's two classes. The
// messages of a run come from the platform's message log, which is why the
// program links the static core rather than the shared library.
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/tree.h"
#include "platform/MORExchangeDocument.h"
#include "platform/MORMessages.h"
#include "platform/MORSystem.h"
#include "platform/MORTerminal.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"

namespace {

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// Prints the messages recorded since the last call, one line each; returns
// whether one of them was an error.
bool PrintMessages(std::ostream& err) {
  bool anyError = false;
  for (const MORMessage& message : MORTakeMessages()) {
    bool error = message.kind == MORMessageKind::kError;
    anyError = anyError || error;
    err << "tarnxml: " << (error ? "error: " : "warning: ") << OneLine(message.text) << '\n';
  }
  return anyError;
}

int RunBuild(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  MORTakeMessages();
  MORUnicodeString folder(command.folder);
  HRESULT result;
  {
    // A progress line only where someone watches it; it is gone before
    // anything else is printed.
    std::unique_ptr<ProgressLine> progress;
    if (ProgressWanted()) progress.reset(new ProgressLine(stderr));
    MORScopedProgressSink sink(progress.get());
    MORConverterTARNBuilder builder(folder, command.param);
    result = builder.Build();
    if (progress) progress->Erase();
  }
  bool reported = PrintMessages(err);
  if (FAILED(result)) {
    if (!reported) err << "tarnxml: error: build of " << OneLine(command.folder) << " failed\n";
    return 1;
  }
  // The builder writes to FOLDER\TARNXML.xml; show it as the system sees it.
  out << MORToSystemPath(folder + "\\TARNXML.xml") << '\n';
  return 0;
}

int RunLinks(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  MORTakeMessages();
  MORListValMORUnicodeString files;
  for (const std::string& file : command.files) files.Append(MORUnicodeString(file));
  MORConverterXWOLDEngine engine;
  engine.Init(files);
  PrintMessages(err);
  for (const MORUnicodeString& file : engine.FileList()) out << file.str() << '\n';
  return 0;
}

int RunSha256(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  MORTakeMessages();
  MORUnicodeString fingerprint;
  HRESULT result = MORConverterXWOLDEngine::Sha256(MORUnicodeString(command.text), fingerprint);
  bool reported = PrintMessages(err);
  if (FAILED(result)) {
    if (!reported) err << "tarnxml: error: the fingerprint could not be computed\n";
    return 1;
  }
  out << fingerprint.str() << '\n';
  return 0;
}

int RunTree(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  MORTakeMessages();
  MORExchangeDocument document;
  std::string readPath;
  MORStatus status = MORReadExchangeDocument(MORUnicodeString(command.text), document, &readPath);
  bool reported = PrintMessages(err);
  if (!status.ok()) {
    if (!status.message.empty()) {
      err << "tarnxml: error: " << OneLine(status.message) << '\n';
    } else if (!reported) {
      err << "tarnxml: error: cannot read the document " << OneLine(command.text) << '\n';
    }
    return 1;
  }
  TreeGlyphs glyphs =
      MORIsTerminal(MORStandardStream::kOutput) && MORLocaleIsUtf8() ? TreeGlyphs::kUnicode : TreeGlyphs::kAscii;
  out << RenderTree(document, readPath, glyphs);
  return 0;
}

}  // namespace

int RunCommand(const TarnxmlCommand& command, std::ostream& out, std::ostream& err) {
  switch (command.kind) {
    case TarnxmlCommand::Kind::kHelp:
    case TarnxmlCommand::Kind::kVersion:
      out << command.output;
      return 0;
    case TarnxmlCommand::Kind::kBuild:
      return RunBuild(command, out, err);
    case TarnxmlCommand::Kind::kLinks:
      return RunLinks(command, out, err);
    case TarnxmlCommand::Kind::kSha256:
      return RunSha256(command, out, err);
    case TarnxmlCommand::Kind::kTree:
      return RunTree(command, out, err);
  }
  return 1;
}
