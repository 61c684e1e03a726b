#include "support/document_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/MOREnv.h"
#include "support/run_program.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace fs = std::filesystem;

JobFolder::JobFolder() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("tarnxml-job-" + std::to_string(random()) + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      _path = candidate;
      break;
    }
  }
}

JobFolder::~JobFolder() {
  std::error_code ignored;
  fs::remove_all(_path, ignored);
}

void JobFolder::Write(const std::string& name, const std::string& text) const {
  const fs::path file = _path / name;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::map<std::string, std::string> JobFolder::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(_path)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), _path).string()] = bytes.str();
  }
  return files;
}

VariablesEnv::VariablesEnv(MOREnv* target, Variables variables)
    : MOREnvWrapper(target), _variables(std::move(variables)) {
  for (const char* name : {"tarnGen_Date", "tarnGen_NoSha256", "tarnGen_CustomUuid"})
    _variables.emplace(name, std::nullopt);
}

bool VariablesEnv::GetEnv(const std::string& name, std::string& value) {
  const auto it = _variables.find(name);
  if (it == _variables.end()) return MOREnvWrapper::GetEnv(name, value);
  if (!it->second) {
    value.clear();
    return false;
  }
  value = *it->second;
  return true;
}

Variables ReadableIds(const std::string& seed) {
  return Variables{{"tarnGen_CustomUuid", seed}, {"tarnGen_NoSha256", std::string()}};
}

bool BuildRun::HasMessage(MORMessageKind kind, const std::string& part) const {
  for (const MORMessage& message : messages)
    if (message.kind == kind && message.text.find(part) != std::string::npos) return true;
  return false;
}

std::string BuildRun::MessagesText() const {
  std::string text;
  for (const MORMessage& message : messages)
    text += (message.kind == MORMessageKind::kError ? "error: " : "warning: ") + message.text + "\n";
  return text;
}

BuildRun RunBuild(const std::string& folder, const tarnGen_Param& param, const Variables& variables,
                  MOREnv* outer) {
  VariablesEnv env(outer ? outer : MOREnv::Default(), variables);
  MORScopedEnv scope(&env);
  MORTakeMessages();
  BuildRun run;
  {
    MORConverterTARNBuilder builder(MORUnicodeString(folder), param);
    run.result = builder.Build();
  }
  run.messages = MORTakeMessages();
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
  EXPECT_TRUE(parsed) << file << ": " << parsed.description() << " at offset " << parsed.offset;
  return document;
}

namespace {

void OutlineInto(const pugi::xml_node& element, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += element.name();
  for (const pugi::xml_attribute& attribute : element.attributes())
    out += std::string(" ") + attribute.name() + "=\"" + attribute.value() + "\"";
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
  if (node.type() == pugi::node_document) {
    OutlineInto(node.document_element(), 0, out);
  } else {
    OutlineInto(node, 0, out);
  }
  return out;
}

std::string SchemaErrors(const fs::path& file) {
  const ProgramRun run =
      RunProgram("/usr/bin/xmllint", {"--noout", "--schema", std::string(TARNXML_SOURCE_DIR) + "/TARNXML.xsd",
                                      file.string()});
  if (!run.failure.empty()) return "xmllint: " + run.failure;
  if (run.status != 0) return run.err.empty() ? "xmllint exit status " + std::to_string(run.status) : run.err;
  return std::string();
}
