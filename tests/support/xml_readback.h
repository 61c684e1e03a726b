// Helpers to look at what the builder wrote: a temporary folder, and reading
// a written document back with a real XML parser.
//
//   tarnxml_test::TempFolder dir;
//   ... build into dir.path() ...
//   pugi::xml_document doc;
//   ASSERT_TRUE(tarnxml_test::ParseXmlFile(dir.file("TARNXML.xml"), doc));
//
// WriteBuilderDocument() writes the builder's in-memory document (after
// _InitDOM) through its own document builder, so emitter tests can read back
// the elements they made without running a whole build.
#ifndef TARNXML_TESTS_SUPPORT_XML_READBACK_H
#define TARNXML_TESTS_SUPPORT_XML_READBACK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "support/builder_access.h"

namespace tarnxml_test {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    static const unsigned long long run = std::random_device()();
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      std::filesystem::path candidate =
          base / ("tarnxml-test-" + std::to_string(run) + "-" + std::to_string(counter++));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        _path = candidate.string();
        break;
      }
    }
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }
  // Creates (or replaces) a file with `contents`; returns its path.
  std::string Write(const std::string& name, const std::string& contents = std::string()) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << contents;
    return file(name);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  // Names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(_path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string _path;
};

inline ::testing::AssertionResult ParseXmlFile(const std::string& path, pugi::xml_document& doc) {
  pugi::xml_parse_result result = doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_declaration);
  if (!result) return ::testing::AssertionFailure() << path << ": " << result.description() << " at " << result.offset;
  return ::testing::AssertionSuccess();
}

// Writes the builder's document tree (root element and below) to `path` with
// the builder's own writer options.
inline HRESULT WriteBuilderDocument(MORConverterTARNBuilder& builder, const std::string& path) {
  using A = MORConverterTARNBuilderTestAccess;
  if (!A::domBuilder(builder) || !A::rootElement(builder)) return E_FAIL;
  return A::domBuilder(builder)->write(A::rootElement(builder), MORUnicodeString(path), A::writerOptionNames(builder),
                                       A::writerOptionValues(builder));
}

// Names of the element children of `node`, in order.
inline std::vector<std::string> ChildNames(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) names.push_back(child.name());
  return names;
}

// Names of the attributes of `node`, in order.
inline std::vector<std::string> AttributeNames(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute())
    names.push_back(attr.name());
  return names;
}

}  // namespace tarnxml_test

#endif
