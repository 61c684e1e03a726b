// The document skeleton: the root element and its attributes, the two
// containers, the global update modes and the writer options, read back from
// a written file; and what a failing XML service does to it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/messages.h"
#include "support/xml_readback.h"
#include "testing/fault_env.h"

namespace {

using tarnxml_test::AttributeNames;
using tarnxml_test::Attributes;
using tarnxml_test::AttributesOf;
using tarnxml_test::ChildNames;
using tarnxml_test::ParseXmlFile;
using tarnxml_test::WriteBuilderDocument;

std::vector<std::string> Texts(const MORListValMORUnicodeString& list) {
  std::vector<std::string> out;
  for (const MORUnicodeString& text : list) out.push_back(text.str());
  return out;
}

tarnGen_Param Modes(int child, int parameter, int document) {
  tarnGen_Param param;
  param.updateChildMode = child;
  param.updateParameterRelationMode = parameter;
  param.updateDocumentRelationMode = document;
  return param;
}

class SkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override { tarnxml::TakeMessages(); }
  void TearDown() override { tarnxml::TakeMessages(); }

  // Builds the skeleton with `param`, writes it and parses it into `doc`.
  void BuildAndRead(const tarnGen_Param& param, pugi::xml_document& doc) {
    TARNBuilderImpl builder(dir.path(), param);
    ASSERT_EQ(S_OK, builder._InitDOM());
    ASSERT_EQ(S_OK, WriteBuilderDocument(builder, dir / "TARNXML.xml"));
    ASSERT_TRUE(ParseXmlFile(dir / "TARNXML.xml", doc));
  }

  ScratchFolder dir;
};

TEST_F(SkeletonTest, RootCarriesNamespaceAndSchemaThenTheTwoContainers) {
  pugi::xml_document doc;
  BuildAndRead(tarnGen_Param(), doc);
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ("TARNXML", root.name());
  const std::string ns = "http://www.tarnxml.org/xsd/TARNXML";
  EXPECT_EQ((Attributes{{"xsi:schemaLocation", ns + " TARNXML.xsd"},
                        {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                        {"schemaVersion", "2"},
                        {"xmlns", ns}}),
            AttributesOf(root));
  EXPECT_EQ((std::vector<std::string>{"ProductStructure", "MultiStructure"}), ChildNames(root));
  // An all-zero record writes no global mode.
  EXPECT_TRUE(AttributeNames(root.child("ProductStructure")).empty());
  EXPECT_TRUE(AttributeNames(root.child("MultiStructure")).empty());
}

TEST_F(SkeletonTest, WriterOptionsAreEncodingAndIndentation) {
  TARNBuilderImpl builder(dir.path(), tarnGen_Param());
  ASSERT_EQ(S_OK, builder._InitDOM());
  EXPECT_EQ((std::vector<std::string>{"MOREncoding", "MORIndentation"}), Texts(builder._writerOptionNames));
  EXPECT_EQ((std::vector<std::string>{"UTF-8", "2"}), Texts(builder._writerOptionValues));
}

TEST_F(SkeletonTest, GlobalModesFollowTheRecord) {
  struct Case {
    int child, parameter, document;
    Attributes expected;
  } cases[] = {
      {1,
       1,
       1,
       {{"updateChildMode", "RemoveExistingNotProvided"},
        {"updateParameterRelationMode", "RemoveExistingNotProvided"},
        {"updateDocumentRelationMode", "RemovExistingNotProvided"}}},
      {2,
       2,
       2,
       {{"updateChildMode", "IgnoreExistingNotProvided"},
        {"updateParameterRelationMode", "IgnoreExistingNotProvided"},
        {"updateDocumentRelationMode", "IgnoreExistingNotProvided"}}},
      {2,
       0,
       1,
       {{"updateChildMode", "IgnoreExistingNotProvided"}, {"updateDocumentRelationMode", "RemovExistingNotProvided"}}},
      {0, 1, 3, {{"updateParameterRelationMode", "RemoveExistingNotProvided"}}},
      {3, -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.child) + "," + std::to_string(c.parameter) + "," + std::to_string(c.document));
    pugi::xml_document doc;
    BuildAndRead(Modes(c.child, c.parameter, c.document), doc);
    EXPECT_EQ(c.expected, AttributesOf(doc.document_element().child("ProductStructure")));
  }
}

// The skeleton's own calls to the XML service, in kinds and numbers: one
// builder, one document, three elements, the root's four attributes and the
// three global modes, two appends.
TEST_F(SkeletonTest, MakesExactlyTheCallsItNeeds) {
  tarnxml::FaultEnv counter(tarnxml::Env::Default());
  tarnxml::ScopedEnv scope(&counter);
  TARNBuilderImpl builder(dir.path(), Modes(1, 1, 1));
  ASSERT_EQ(S_OK, builder._InitDOM());
  EXPECT_EQ(1, counter.calls(tarnxml::Call::kXmlCreateBuilder));
  EXPECT_EQ(1, counter.calls(tarnxml::Call::kXmlCreateDocument));
  EXPECT_EQ(3, counter.calls(tarnxml::Call::kXmlCreateElement));
  EXPECT_EQ(7, counter.calls(tarnxml::Call::kXmlSetAttribute));
  EXPECT_EQ(2, counter.calls(tarnxml::Call::kXmlAppendChild));
  EXPECT_EQ(14, counter.calls());
}

// Failing each call in turn: every failure is seen. A failure of a step of
// the frame ends the skeleton there with E_FAIL (no later call is made); a
// global mode that cannot be set leaves the frame standing but marks the
// build as one that must not be written.
TEST_F(SkeletonTest, EveryFailingCallIsSeen) {
  const long total = 14;
  for (long k = 1; k <= total; ++k) {
    SCOPED_TRACE(k);
    tarnxml::FaultEnv faults(tarnxml::Env::Default());
    faults.FailAt(k);
    HRESULT hr;
    TARNBuilderImpl builder(dir.path(), Modes(1, 1, 1));
    {
      tarnxml::ScopedEnv scope(&faults);
      hr = builder._InitDOM();
    }
    ASSERT_TRUE(faults.fired());
    // Calls 9 to 11 set the three global modes on "ProductStructure".
    const bool globalMode = k >= 9 && k <= 11;
    if (globalMode) {
      EXPECT_EQ(tarnxml::Call::kXmlSetAttribute, faults.firedCall());
      EXPECT_EQ(S_OK, hr);
      EXPECT_TRUE(builder._attributeLost);
      EXPECT_EQ(total, faults.calls());
      EXPECT_NE(0u, tarnxml::TakeMessages().size());
    } else {
      EXPECT_EQ(E_FAIL, hr);
      EXPECT_EQ(k, faults.calls()) << "calls after the failure";
      EXPECT_FALSE(builder._attributeLost);
    }
  }
}

// A failure after some handles were set leaves them on the builder, which
// releases them when it goes; nothing is half-attached to a later node.
TEST_F(SkeletonTest, FailureKeepsWhatWasMade) {
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  faults.FailCallAt(tarnxml::Call::kXmlCreateElement, 3);  // "MultiStructure"
  TARNBuilderImpl builder(dir.path(), tarnGen_Param());
  {
    tarnxml::ScopedEnv scope(&faults);
    EXPECT_EQ(E_FAIL, builder._InitDOM());
  }
  ASSERT_TRUE(faults.fired());
  EXPECT_TRUE(builder._domBuilder);
  EXPECT_TRUE(builder._rootElement);
  EXPECT_TRUE(builder._productStructureElement);
  EXPECT_FALSE(builder._multiStructureElement);
  EXPECT_EQ(2, builder._writerOptionNames.Size());
}

}  // namespace
