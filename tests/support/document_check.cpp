#include "support/document_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/env/env.h"
#include "support/run_program.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "testing/memory_env.h"

namespace fs = std::filesystem;

void JobFolder::Write(const std::string& name, const std::string& text) const { _folder.Write(name, text); }

std::map<std::string, std::string> JobFolder::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(path())) {
    // Folders have no bytes to compare, so an empty subfolder does not show in the snapshot.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Relative keys let snapshots of two different job folders be compared with each other.
    files[fs::relative(entry.path(), path()).string()] = bytes.str();
  }
  return files;
}

Variables ReadableIds(const std::string& seed) {
  return Variables{{"tarnGen_CustomUuid", seed}, {"tarnGen_NoSha256", std::string()}};
}

// Searches the MessageLine form, which MessagesText also prints after its "error: " or "warning: "
// label. An empty `part` matches the first message of the wanted kind.
bool BuildRun::HasMessage(tarnxml::Severity kind, const std::string& part) const {
  for (const tarnxml::Message& message : messages)
    if (message.severity == kind && tarnxml::MessageLine(message).find(part) != std::string::npos) return true;
  return false;
}

std::string BuildRun::MessagesText() const {
  std::string text;
  for (const tarnxml::Message& message : messages)
    text +=
        (message.severity == tarnxml::Severity::Error ? "error: " : "warning: ") + tarnxml::MessageLine(message) + "\n";
  return text;
}

BuildRun RunBuild(const std::string& folder, const tarnGen_Param& param, const Variables& variables,
                  tarnxml::Env* outer, const BuildSwitches& switches) {
  tarnxml::MemoryEnv env(outer ? outer : tarnxml::Env::Default());
  // Cleared before the caller's variables are applied, so a name the caller leaves out stays
  // unset.
  for (const char* name : {"tarnGen_Date", "tarnGen_NoSha256", "tarnGen_CustomUuid"}) env.UnsetVar(name);
  for (const auto& variable : variables) {
    if (variable.second)
      env.SetVar(variable.first, *variable.second);
    else
      env.UnsetVar(variable.first);
  }
  // Declared after `env`, so it is destroyed before the environment it points to.
  tarnxml::ScopedEnv scope(&env);
  BuildRun run;
  {
    MORConverterTARNBuilder builder(MORUnicodeString(folder), param);
    builder.SetCheckOnly(switches.checkOnly);
    builder.SetStrict(switches.strict);
    run.result = builder.Build();
    run.messages = builder.Messages();
    run.instancesNotWritten = builder.InstancesNotWritten();
  }
  // Read after the builder's block has closed, so trace lines from its destruction would be
  // included.
  run.trace = env.traceLines;
  return run;
}

tarnGen_Param StructureParam() {
  tarnGen_Param param;
  param.structureMode = 1;
  return param;
}

pugi::xml_document ParseDocument(const fs::path& file) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(file.c_str());
  // The expectation records a failure without stopping, so the caller still receives a document,
  // perhaps empty or partial.
  EXPECT_TRUE(parsed) << file << ": " << parsed.description() << " at offset " << parsed.offset;
  return document;
}

namespace {

// Writes one element's line, then recurses into its child elements in document order. An Owned
// element at depth 2 that holds T becomes four spaces and "Owned: T".
void OutlineInto(const pugi::xml_node& element, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += element.name();
  for (const pugi::xml_attribute& attribute : element.attributes())
    out += std::string(" ") + attribute.name() + "=\"" + attribute.value() + "\"";
  // Joins the direct text and CDATA children, so both spellings of a text give the same line.
  // Where the pieces stood between child elements is lost.
  std::string text;
  for (const pugi::xml_node& child : element.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  if (!text.empty()) out += ": " + text;
  out += '\n';
  for (const pugi::xml_node& child : element.children())
    if (child.type() == pugi::node_element) OutlineInto(child, depth + 1, out);
}

}  // namespace

std::string Outline(const pugi::xml_node& node) {
  std::string out;
  // A document node has no name or attributes to print, so its child elements start at depth 0 and
  // other top-level nodes, such as comments, are skipped.
  if (node.type() == pugi::node_document) {
    for (const pugi::xml_node& child : node.children())
      if (child.type() == pugi::node_element) OutlineInto(child, 0, out);
  } else {
    OutlineInto(node, 0, out);
  }
  return out;
}

std::string SchemaErrors(const fs::path& file) {
#if defined(_WIN32)
  // xmllint is a Linux program: Wine starts it with neither the Windows
  // path, nor its output, nor its exit status. The Linux suite validates the
  // documents, which are the same bytes on both systems.
  (void)file;
  return std::string();
#endif
  const ProgramRun run = RunProgram(
      "/usr/bin/xmllint", {"--noout", "--schema", std::string(TARNXML_SOURCE_DIR) + "/TARNXML.xsd", file.string()});
  if (!run.failure.empty()) return "xmllint: " + run.failure;
  if (run.status != 0) return run.err.empty() ? "xmllint exit status " + std::to_string(run.status) : run.err;
  return std::string();
}
