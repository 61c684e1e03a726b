// The manual page of the design documents, tarnxml-design(5), describes
// every element the reader accepts in a section of its own, and there every
// attribute the reader accepts on it. A new element or attribute therefore
// fails here until the page has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/design/design_document.h"
#include "support/ScratchFolder.h"

namespace {

// The lines of subsection "## NAME" of an scdoc source, up to the next
// heading; empty when there is none.
std::string Section(const std::string& page, const std::string& name) {
  const std::string heading = "\n## " + name + "\n";
  const size_t start = page.find(heading);
  if (start == std::string::npos) return std::string();
  const size_t end = page.find("\n#", start + heading.size());
  return page.substr(start + heading.size(), end == std::string::npos ? std::string::npos : end - start);
}

TEST(DesignPageTest, DocumentsEveryElementAndAttributeTheReaderAccepts) {
  const std::string page = ReadWholeFile(std::filesystem::path(TARNXML_SOURCE_DIR) / "doc" / "tarnxml-design.5.scd");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(tarnxml::DesignDocumentForms().empty());
  for (const tarnxml::DesignElementForm& form : tarnxml::DesignDocumentForms()) {
    SCOPED_TRACE(form.element);
    const std::string section = Section(page, form.element);
    ASSERT_FALSE(section.empty()) << "the page has no section for the element " << form.element;
    for (const char* attribute : form.attributes) {
      EXPECT_NE(std::string::npos, section.find(std::string("*") + attribute + "*"))
          << "the section of " << form.element << " does not document its attribute " << attribute;
    }
    if (form.required) {
      EXPECT_NE(std::string::npos, section.find("Required")) << form.element << " does not say what it requires";
    }
  }
}

}  // namespace
