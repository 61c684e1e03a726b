// Helpers for tests that run whole builds on folders of design documents and
// look at the written exchange document: a scratch job folder, the build run
// with chosen environment variables, the document parsed back as a tree, and
// its validation against TARNXML.xsd by an independent validator (xmllint).
#ifndef TARNXML_TESTS_SUPPORT_DOCUMENT_CHECK_H
#define TARNXML_TESTS_SUPPORT_DOCUMENT_CHECK_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "support/design_fixtures.h"
#include "tarnxml/tarnGen_Param.h"

// A scratch job folder (a ScratchFolder) with what the build tests ask of one.
class JobFolder {
 public:
  std::filesystem::path path() const { return _folder.path(); }
  std::string str() const { return _folder.path(); }
  // Writes `text` to `name` (relative to the folder; subfolders are made).
  void Write(const std::string& name, const std::string& text) const;
  // The exchange document a build writes here.
  std::filesystem::path Document() const { return path() / "TARNXML.xml"; }
  // Every file below the folder, by relative path, with its bytes.
  std::map<std::string, std::string> Snapshot() const;

 private:
  ScratchFolder _folder;
};

// Environment variables as a build sees them: a value sets the variable
// (possibly to the empty text), std::nullopt unsets it. The variables the
// builder reads ("tarnGen_Date", "tarnGen_NoSha256", "tarnGen_CustomUuid") are
// unset unless given, whatever the test process's own environment holds.
using Variables = std::map<std::string, std::optional<std::string>>;

// "tarnGen_CustomUuid" = seed and "tarnGen_NoSha256" set: every global
// identifier reads seed + name + kind word, the same in every build.
Variables ReadableIds(const std::string& seed = "U-");

struct BuildRun {
  HRESULT result = E_FAIL;
  std::vector<tarnxml::Message> messages;
  // The builder's InstancesNotWritten() after the build.
  int64_t instancesNotWritten = -1;
  // The trace lines written, when the trace is on.
  std::vector<std::string> trace;

  bool HasMessage(tarnxml::Severity kind, const std::string& part) const;
  std::string MessagesText() const;
};

// Builds `folder` with `param` through the real platform (or `outer`, which
// should wrap tarnxml::Env::Default()), the variables in place.
// The builder's switches, set before Build().
struct BuildSwitches {
  bool checkOnly = false;
  bool strict = false;
};
BuildRun RunBuild(const std::string& folder, const tarnGen_Param& param, const Variables& variables = Variables(),
                  tarnxml::Env* outer = nullptr, const BuildSwitches& switches = BuildSwitches());

// The parameter record of structure mode, everything else 0.
tarnGen_Param StructureParam();

// The written document parsed; a failed parse fails the calling test.
pugi::xml_document ParseDocument(const std::filesystem::path& file);

// An indented outline of an element tree, one element a line: the name, its
// attributes in order, and ": text" when it holds text. Comparing outlines
// compares trees, whatever the serialiser's spacing or empty-tag form.
std::string Outline(const pugi::xml_node& node);

// xmllint's verdict on `file` against the repository's TARNXML.xsd: empty when
// valid, else what xmllint said. Not asked on Windows (always empty there):
// Wine cannot run the Linux program with the file's path and tell its answer.
std::string SchemaErrors(const std::filesystem::path& file);

#endif
