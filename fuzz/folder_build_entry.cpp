// A whole build of a small folder made from arbitrary bytes.
//
// The input is text: an options line, then files, each introduced by a line
// "--- NAME" and holding every byte up to the next such line:
//
//   s
//   --- Bike.MORProduct
//   <DesignDocument name="Bike"><Instance reference="Frame.MORPart"/></DesignDocument>
//   --- Frame.MORPart
//   <DesignDocument name="Frame"/>
//   --- notes.txt
//   hello
//
// Options (letters anywhere in the first line): s structure mode, t
// modification times, x identifier suffix on "ID", n fingerprints off, u no
// custom UUID seed (identifiers then vary between runs), 1-4 object update
// mode, r/i child update mode, p/q parameter relation mode, e/f document
// relation mode, #N makes the N-th platform call of the build fail. A NAME
// may hold one "/" (a file in a subfolder). The folder also holds an earlier
// TARNXML.xml unless the input gives one.
//
// The build runs in memory (MemoryEnv). Whatever the bytes, it must not
// crash, and:
// - a failure carries an error message and leaves every file as it was;
// - a success leaves the other files as they were, adds no file but
//   TARNXML.xml, writes a document that the exchange-document reader accepts
//   (every tie resolved, no cycle), holds one document node per kept other
//   file and a "File" entry for each of them and for each design document of
//   the folder, and is written again byte for byte by a second build of the
//   same folder;
// - with a planned fault, a build that still succeeds writes the very
//   document of the build without the fault;
// - without one, a check of the folder changes nothing and agrees with the
//   build on the result and the messages (beside its hints).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "platform/design/design_document.h"
#include "platform/diag/messages.h"
#include "platform/text/utf8.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"
#include "views/exchange_reader.h"

namespace tarnxml_fuzz {
namespace {

const char kRoot[] = "/job";
const size_t kMaxFiles = 24;
const size_t kMaxNameLength = 100;

struct FolderInput {
  tarnGen_Param param;
  std::map<std::string, std::string> variables;
  bool reproducible = true;
  long failAt = 0;                           // the platform call to fail, 0 for none
  std::map<std::string, std::string> files;  // by name below the root
};

std::string SafeName(std::string name) {
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  for (char& c : name)
    if (c == '\0' || c == '\r') c = '_';
  auto bad = [](const std::string& part) { return part.empty() || part == "." || part == ".."; };
  size_t slash = name.find('/');
  if (slash != std::string::npos) {
    std::string folder = name.substr(0, slash), file = name.substr(slash + 1);
    if (bad(folder) || bad(file) || file.find('/') != std::string::npos) {
      for (char& c : name)
        if (c == '/') c = '_';
    }
  }
  if (name.empty() || name == "." || name == "..") name = "_";
  return name;
}

FolderInput ReadInput(const std::string& text) {
  FolderInput input;
  input.variables["tarnGen_CustomUuid"] = "F-";
  input.variables["tarnGen_Date"] = "2024-01-02T03:04:05";

  // Start offsets of the marker lines.
  std::vector<size_t> markers;
  if (text.compare(0, 4, "--- ") == 0) markers.push_back(0);
  for (size_t at = text.find("\n--- "); at != std::string::npos; at = text.find("\n--- ", at + 1))
    markers.push_back(at + 1);

  const std::string options = text.substr(0, markers.empty() ? text.find('\n') : markers.front());
  const std::string line = options.substr(0, options.find('\n'));
  const size_t hash = line.find('#');
  if (hash != std::string::npos) {
    for (size_t i = hash + 1; i < line.size() && i < hash + 6 && line[i] >= '0' && line[i] <= '9'; ++i)
      input.failAt = input.failAt * 10 + (line[i] - '0');
  }
  for (char c : line.substr(0, hash)) {
    switch (c) {
      case 's':
        input.param.structureMode = 1;
        break;
      case 't':
        input.param.writeTimeModified = 1;
        break;
      case 'x':
        input.param.suffixIdValues = 1;
        break;
      case 'n':
        input.variables["tarnGen_NoSha256"] = "";
        break;
      case 'u':
        input.variables.erase("tarnGen_CustomUuid");
        input.reproducible = false;
        break;
      case '1':
      case '2':
      case '3':
      case '4':
        input.param.updateObjectMode = c - '0';
        break;
      case 'r':
        input.param.updateChildMode = 1;
        break;
      case 'i':
        input.param.updateChildMode = 2;
        break;
      case 'p':
        input.param.updateParameterRelationMode = 1;
        break;
      case 'q':
        input.param.updateParameterRelationMode = 2;
        break;
      case 'e':
        input.param.updateDocumentRelationMode = 1;
        break;
      case 'f':
        input.param.updateDocumentRelationMode = 2;
        break;
      default:
        break;
    }
  }

  for (size_t i = 0; i < markers.size() && input.files.size() < kMaxFiles; ++i) {
    const size_t nameStart = markers[i] + 4;
    size_t lineEnd = text.find('\n', nameStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const size_t end = i + 1 < markers.size() ? markers[i + 1] - 1 : text.size();
    std::string contents = lineEnd < end ? text.substr(lineEnd + 1, end - lineEnd - 1) : std::string();
    input.files[SafeName(text.substr(nameStart, lineEnd - nameStart))] = std::move(contents);
  }
  if (!input.files.count("TARNXML.xml")) input.files["TARNXML.xml"] = "<earlier/>\n";
  // No name may be a file and a folder at once, which no file system holds:
  // a file in a subfolder whose name is also a file of the root gets "_"
  // for its "/".
  std::map<std::string, std::string> files;
  for (auto& file : input.files) {
    std::string name = file.first;
    size_t slash = name.find('/');
    if (slash != std::string::npos && input.files.count(name.substr(0, slash))) name[slash] = '_';
    files[name] = std::move(file.second);
  }
  input.files = std::move(files);
  return input;
}

struct Outcome {
  HRESULT result = E_FAIL;
  std::vector<tarnxml::Message> messages;
  std::map<std::string, std::string> files;
};

Outcome Build(const FolderInput& input, long failAt = 0, bool checkOnly = false) {
  // Nothing of the real system is seen: no other path, no variable.
  tarnxml::MemoryEnv env;
  env.Seal();
  env.AddFolder(kRoot);
  env.fileTime = 1700000000;
  for (const auto& variable : input.variables) env.SetVar(variable.first, variable.second);
  // The names as they are (a "\" stays part of the name, as on disk).
  for (const auto& file : input.files) env.files[std::string(kRoot) + "/" + file.first] = file.second;
  tarnxml::FaultEnv faults(&env);
  faults.FailAt(failAt);
  Outcome outcome;
  {
    tarnxml::ScopedEnv scope(&faults);
    MORConverterTARNBuilder builder(MORUnicodeString(kRoot), input.param);
    builder.SetCheckOnly(checkOnly);
    outcome.result = builder.Build();
    outcome.messages = builder.Messages();
  }
  outcome.files = std::move(env.files);
  return outcome;
}

std::string ExtensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The files of the root folder that the listing hands to the build.
bool Listed(const std::string& name) {
  return name.find('/') == std::string::npos && name[0] != '.' && name.find('\\') == std::string::npos &&
         tarnxml::IsXmlText(name);
}

bool HeldBack(const std::string& extension) {
  for (const char* part : {"xml", "cgr", "cgm"})
    if (extension.find(part) != std::string::npos) return true;
  return false;
}

std::string MessagesText(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages)
    text += (m.severity == tarnxml::Severity::Error ? " error: " : " warning: ") + tarnxml::MessageLine(m);
  return text.substr(0, 600);
}

}  // namespace

std::string CheckFolderBuild(const uint8_t* data, size_t size) {
  const FolderInput input = ReadInput(std::string(reinterpret_cast<const char*>(data), size));
  std::map<std::string, std::string> initial;
  for (const auto& file : input.files) initial[std::string(kRoot) + "/" + file.first] = file.second;

  const Outcome outcome = Build(input, input.failAt);
  if (input.failAt == 0) {
    // A check is the build but the write: nothing changes, and the result
    // and the messages are the build's, beside the check's own hints.
    const Outcome check = Build(input, 0, true);
    if (check.files != initial) return "a check changed the folder";
    if (SUCCEEDED(check.result) != SUCCEEDED(outcome.result))
      return std::string("a check ") + (SUCCEEDED(check.result) ? "succeeded" : "failed") + " where the build " +
             (SUCCEEDED(outcome.result) ? "succeeded" : "failed") + ":" + MessagesText(check.messages);
    std::vector<std::string> built, checked;
    for (const tarnxml::Message& m : outcome.messages) built.push_back(tarnxml::MessageLine(m));
    const std::string hint =
        "has no uuid: its identity hangs on its file name (renamed or copied, it is another document to the "
        "import); give it a uuid attribute to keep it (tarnxml stamp writes the uuid the build derives into every "
        "element without one)";
    for (const tarnxml::Message& m : check.messages)
      if (m.severity != tarnxml::Severity::Warning || m.text != hint) checked.push_back(tarnxml::MessageLine(m));
    if (built != checked) return "a check gave other messages than the build:" + MessagesText(check.messages);
  }
  if (FAILED(outcome.result)) {
    bool error = false;
    for (const tarnxml::Message& m : outcome.messages) error = error || m.severity == tarnxml::Severity::Error;
    if (!error) return "the build failed without an error message";
    if (outcome.files != initial) return "a failed build changed the folder";
    return "";
  }

  const std::string documentPath = std::string(kRoot) + "/TARNXML.xml";
  std::map<std::string, std::string> others = outcome.files, initialOthers = initial;
  auto written = others.find(documentPath);
  if (written == others.end()) return "a successful build wrote no document";
  const std::string document = written->second;
  others.erase(documentPath);
  initialOthers.erase(documentPath);
  if (others != initialOthers) return "a successful build changed or added another file";

  tarnxml::ExchangeData exchange;
  const tarnxml::ViewStatus parsed = tarnxml::ParseExchangeDocument(document, documentPath, exchange);
  if (!parsed.ok()) return "the written document is refused by its reader: " + parsed.AsLine();

  // What the folder's listing gives, sorted by kind.
  size_t keptOthers = 0;
  std::vector<std::string> described;
  for (const auto& file : input.files) {
    if (!Listed(file.first)) continue;
    const std::string extension = ExtensionOf(file.first);
    if (extension == "MORAnalysis") return "a folder with an analysis document was built";
    if (tarnxml::DesignTypeOfPath(file.first, nullptr)) {
      described.push_back(file.first);
    } else if (!HeldBack(extension)) {
      ++keptOthers;
      described.push_back(file.first);
    }
  }
  size_t documentNodes = 0;
  for (const tarnxml::ExchangeNode& node : exchange.nodes)
    if (node.kind == tarnxml::ExchangeNodeKind::kDefinitionDocument ||
        node.kind == tarnxml::ExchangeNodeKind::kClassificationDocument ||
        node.kind == tarnxml::ExchangeNodeKind::kDocument)
      ++documentNodes;
  if (documentNodes != keptOthers)
    return std::to_string(documentNodes) + " document nodes for " + std::to_string(keptOthers) + " other files";
  for (const std::string& name : described) {
    bool found = false;
    for (const tarnxml::ExchangeFile& file : exchange.files) found = found || exchange.Text(file.name) == name;
    if (!found) return "no \"File\" entry describes " + name + ";" + MessagesText(outcome.messages);
  }

  if (input.reproducible) {
    // Without the fault, when there was one: the same document either way.
    const Outcome again = Build(input);
    if (FAILED(again.result)) return "a second build of the same folder failed:" + MessagesText(again.messages);
    auto second = again.files.find(documentPath);
    if (second == again.files.end() || second->second != document)
      return input.failAt ? "the fault at call " + std::to_string(input.failAt) + " changed the document"
                          : "a second build wrote another document";
  }
  return "";
}

}  // namespace tarnxml_fuzz
