// Helpers to look at what the builder wrote, reading a written document back
// with a real XML parser.
//
//   ScratchFolder dir;                     // ScratchFolder.h
//   ... build into dir.path() ...
//   pugi::xml_document doc;
//   ASSERT_TRUE(tarnxml_test::ParseXmlFile(dir / "TARNXML.xml", doc));
//
// WriteBuilderDocument() writes the builder's in-memory document (after
// _InitDOM) through its own document builder, so emitter tests can read back
// the elements they made without running a whole build.
#ifndef TARNXML_TESTS_SUPPORT_XML_READBACK_H
#define TARNXML_TESTS_SUPPORT_XML_READBACK_H

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "support/design_fixtures.h"

namespace tarnxml_test {

inline ::testing::AssertionResult ParseXmlFile(const std::string& path, pugi::xml_document& doc) {
  pugi::xml_parse_result result = doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_declaration);
  if (!result) return ::testing::AssertionFailure() << path << ": " << result.description() << " at " << result.offset;
  return ::testing::AssertionSuccess();
}

// Writes the builder's document tree (root element and below) to `path` with
// the builder's own writer options.
inline HRESULT WriteBuilderDocument(TARNBuilderImpl& builder, const std::string& path) {
  if (!builder._domBuilder || !builder._rootElement) return E_FAIL;
  return builder._domBuilder->write(builder._rootElement, MORUnicodeString(path), builder._writerOptionNames,
                                    builder._writerOptionValues);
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

// Name and value of every attribute of `node`, in document order.
typedef std::vector<std::pair<std::string, std::string>> Attributes;
inline Attributes AttributesOf(const pugi::xml_node& node) {
  Attributes out;
  for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute())
    out.emplace_back(attr.name(), attr.value());
  return out;
}

}  // namespace tarnxml_test

#endif
