// The parse of a written document into the reader's values: texts read as
// written.
#include "views/exchange_parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/exchange_fixtures.h"
#include "views/exchange_reader.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

// A file may be named with white space only; the document holds that name
// as its text and the reader must not take it for indentation.
TEST(ExchangeDocumentTest, NamesOfOnlyWhiteSpaceAreReadAsWritten) {
  tarnxml::ExchangeData document =
      ExchangeDataOf(Document(Node("Document", "ID_1", "   ", "", "", "File_1"), FileEntry("File_1", "\t \t", "")));
  ASSERT_EQ(1u, document.nodes.size());
  ASSERT_EQ(1u, document.files.size());
  EXPECT_EQ("   ", document.Str(document.nodes[0].name));
  EXPECT_EQ("\t \t", document.Str(document.files[0].name));
  EXPECT_EQ("\t \t", document.Str(document.files[0].location));
}

}  // namespace
