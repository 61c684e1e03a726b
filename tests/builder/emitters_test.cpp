// The element emitters: item order and shapes, empty values, the identifier
// suffix, "File" nodes, product-node parameters, and failing XML calls. Every
// node is read back from a written file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/messages.h"
#include "support/xml_readback.h"
#include "testing/fault_env.h"

namespace {

using tarnxml_test::Attributes;
using tarnxml_test::AttributesOf;
using tarnxml_test::ChildNames;
using tarnxml_test::ParseXmlFile;
using tarnxml_test::WriteBuilderDocument;

// Item name and value of every child: the "External" attribute for
// "UniqueID", the text for the others.
Attributes ItemsOf(const pugi::xml_node& node) {
  Attributes out;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Skips text and other non-element children, so that only items are compared.
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    // pugixml gives an empty string for a missing attribute or missing text. An item written empty
    // therefore shows up as a name with "", while an item not written is absent from the list; the
    // tests rely on that difference.
    out.emplace_back(name, name == "UniqueID" ? child.attribute("External").value() : child.text().get());
  }
  return out;
}

// Every field is filled, so each optional item has something to write. Tests blank or replace the
// fields whose absence they want to see.
TARNNodeAttr FullRecord() {
  TARNNodeAttr r;
  r.Tag = "Product";
  r.NodeId = "ID_7";
  r.UniqueID = "G";
  r.ID = "Bike";
  r.Name = "Bike";
  r.Description = "City bike";
  r.Maturity = "M";
  r.Lifecycle = "HOXA_SMB_Definition";
  r.RevisionIndex = "1";
  r.RevisionFamily = "fam_G";
  r.RevisionName = "---";
  r.TimeModified = "2021-03-04T06:07:05";
  r.Owned = "ID_3";
  r.Instancing = "ID_8";
  r.SecurityLevel = "0";
  r.FileRef = "File_2";
  r.FileName = "Bike.MORProduct";
  r.Format = "MORProduct";
  return r;
}

bool SameRecord(const TARNNodeAttr& a, const TARNNodeAttr& b) {
  // Pointers to members let one loop compare all the listed fields. The list is kept by hand: a
  // field added to TARNNodeAttr must be added here too, or a change to it goes unnoticed.
  const MORUnicodeString TARNNodeAttr::*fields[] = {&TARNNodeAttr::Tag,           &TARNNodeAttr::NodeId,
                                                    &TARNNodeAttr::UniqueID,      &TARNNodeAttr::ID,
                                                    &TARNNodeAttr::Name,          &TARNNodeAttr::Description,
                                                    &TARNNodeAttr::Maturity,      &TARNNodeAttr::Lifecycle,
                                                    &TARNNodeAttr::RevisionIndex, &TARNNodeAttr::RevisionFamily,
                                                    &TARNNodeAttr::RevisionName,  &TARNNodeAttr::TimeModified,
                                                    &TARNNodeAttr::Owned,         &TARNNodeAttr::Instancing,
                                                    &TARNNodeAttr::SecurityLevel, &TARNNodeAttr::FileRef,
                                                    &TARNNodeAttr::FileName,      &TARNNodeAttr::Format};
  for (auto field : fields)
    if (a.*field != b.*field) return false;
  return true;
}

class EmitterTest : public ::testing::Test {
 protected:
  // Tests here provoke errors on purpose; emptying the messages on both sides keeps one test's
  // errors out of the next test's counts.
  void SetUp() override { tarnxml::TakeMessages(); }
  void TearDown() override { tarnxml::TakeMessages(); }

  // A builder with its skeleton standing.
  std::unique_ptr<TARNBuilderImpl> Builder(const tarnGen_Param& param = tarnGen_Param()) {
    auto builder = std::make_unique<TARNBuilderImpl>(dir.path(), param);
    // _InitDOM makes the document and the "ProductStructure" element that ReadBack appends to, so
    // it has to run before any emitter. EXPECT is used because ASSERT cannot return from a
    // function that gives back a value.
    EXPECT_EQ(S_OK, builder->_InitDOM());
    return builder;
  }

  // Appends `element` to "ProductStructure", writes the document and gives
  // the elements of "ProductStructure" back.
  pugi::xml_node ReadBack(TARNBuilderImpl& builder, MORIDOMElement_var& element) {
    if (element) {
      EXPECT_EQ(S_OK, builder._productStructureElement->appendChild(element));
    }
    EXPECT_EQ(S_OK, WriteBuilderDocument(builder, dir / "TARNXML.xml"));
    EXPECT_TRUE(ParseXmlFile(dir / "TARNXML.xml", doc));
    return doc.document_element().child("ProductStructure");
  }

  ScratchFolder dir;
  // Owns the tree that the nodes returned by ReadBack point into. The next ReadBack parses into
  // the same document, so nodes from an earlier call must not be used after it.
  pugi::xml_document doc;
};

// ---------------------------------------------------------------------------
// Product-structure nodes

TEST_F(EmitterTest, NodeCarriesItsItemsInOrderWithSuffixedIdentifiers) {
  tarnGen_Param param;
  // Without this switch "TimeModified" is left out even though the record has a time.
  param.writeTimeModified = 1;
  auto builder = Builder(param);
  const TARNNodeAttr record = FullRecord();
  // Emitters add the suffix to what they write. This copy is compared at the end to show that the
  // record itself was not changed on the way.
  const TARNNodeAttr before = record;
  MORIDOMElement_var element;
  ASSERT_EQ(S_OK, builder->_NewPSNode(record, element));
  pugi::xml_node node = ReadBack(*builder, element).child("Product");
  EXPECT_EQ((Attributes{{"id", "ID_7"}}), AttributesOf(node));
  // "G" is written as "G_BRV_KSQ_UUID" and "fam_G" gets the same ending, while "ID" stays bare
  // because suffixIdValues is not set. FileName and Format are in the record but give no item
  // here; they belong to the "File" node.
  EXPECT_EQ((Attributes{{"UniqueID", "G_BRV_KSQ_UUID"},
                        {"ID", "Bike"},
                        {"Name", "Bike"},
                        {"Description", "City bike"},
                        {"Maturity", "M"},
                        {"Lifecycle", "HOXA_SMB_Definition"},
                        {"RevisionIndex", "1"},
                        {"RevisionFamily", "fam_G_BRV_KSQ_UUID"},
                        {"RevisionName", "---"},
                        {"TimeModified", "2021-03-04T06:07:05"},
                        {"SecurityLevel", "0"},
                        {"Owned", "ID_3"},
                        {"Instancing", "ID_8"},
                        {"FileRef", "File_2"}}),
            ItemsOf(node));
  // The record keeps the bare values.
  EXPECT_TRUE(SameRecord(before, record));
}

// "TimeModified" needs both the switch and a time that is not empty. "Owned", "Instancing" and
// "FileRef" need only a value of their own. In the second row the switch is on but all four values
// are empty, so only "SecurityLevel" follows "RevisionName".
TEST_F(EmitterTest, OptionalItemsAppearOnlyUnderTheirCondition) {
  struct Case {
    const char* what;
    bool writeTime;
    const char* time;
    const char* owned;
    const char* instancing;
    const char* fileRef;
    std::vector<std::string> tail;  // children after "RevisionName"
  } cases[] = {
      {"time not asked for", false, "T", "ID_1", "ID_2", "File_1", {"SecurityLevel", "Owned", "Instancing", "FileRef"}},
      {"no time to write", true, "", "", "", "", {"SecurityLevel"}},
      {"time, owner only", true, "T", "ID_1", "", "", {"TimeModified", "SecurityLevel", "Owned"}},
      {"instancing and file", false, "", "", "ID_2", "File_1", {"SecurityLevel", "Instancing", "FileRef"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarnGen_Param param;
    param.writeTimeModified = c.writeTime ? 1 : 0;
    auto builder = Builder(param);
    TARNNodeAttr record = FullRecord();
    record.TimeModified = c.time;
    record.Owned = c.owned;
    record.Instancing = c.instancing;
    record.FileRef = c.fileRef;
    MORIDOMElement_var element;
    ASSERT_EQ(S_OK, builder->_NewPSNode(record, element));
    // These nine come first in every case. "SecurityLevel" is written every time as well, but it
    // stands after the optional "TimeModified", so it is listed in each tail instead.
    std::vector<std::string> expected = {"UniqueID",    "ID",        "Name",          "Description",
                                         "Maturity",    "Lifecycle", "RevisionIndex", "RevisionFamily",
                                         "RevisionName"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(expected, ChildNames(ReadBack(*builder, element).child("Product")));
  }
}

TEST_F(EmitterTest, EmptyRecordStillGivesEveryAlwaysWrittenItem) {
  auto builder = Builder();
  // Only the tag and the node id are set. Empty values must still give their items, and the two
  // identifiers become the bare suffix: "" plus "_BRV_KSQ_UUID". The optional items, empty too,
  // stay out.
  TARNNodeAttr record;
  record.Tag = "DefinitionForCADDoc";
  record.NodeId = "ID_1";
  MORIDOMElement_var element;
  ASSERT_EQ(S_OK, builder->_NewPSNode(record, element));
  pugi::xml_node node = ReadBack(*builder, element).child("DefinitionForCADDoc");
  EXPECT_EQ((Attributes{{"UniqueID", "_BRV_KSQ_UUID"},
                        {"ID", ""},
                        {"Name", ""},
                        {"Description", ""},
                        {"Maturity", ""},
                        {"Lifecycle", ""},
                        {"RevisionIndex", ""},
                        {"RevisionFamily", "_BRV_KSQ_UUID"},
                        {"RevisionName", ""},
                        {"SecurityLevel", ""}}),
            ItemsOf(node));
}

TEST_F(EmitterTest, SuffixGoesOnIdentifierItemsOnly) {
  // "UniqueID" and "RevisionFamily" get the suffix whatever the setting, "ID" only when
  // suffixIdValues is on. Item names compare exactly, so "id" and "Uniqueid" are ordinary items
  // and keep "X".
  struct Case {
    const char* item;
    unsigned char suffixIds;
    const char* expected;
  } cases[] = {
      {"ID", 0, "X"},
      {"ID", 1, "X_BRV_KSQ_UUID"},
      {"UniqueID", 0, "X_BRV_KSQ_UUID"},
      {"RevisionFamily", 0, "X_BRV_KSQ_UUID"},
      {"RevisionFamily", 1, "X_BRV_KSQ_UUID"},
      {"Name", 1, "X"},
      {"id", 1, "X"},
      {"Uniqueid", 1, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.suffixIds ? " with" : " without") + " suffixed ids");
    tarnGen_Param param;
    param.suffixIdValues = c.suffixIds;
    auto builder = Builder(param);
    // The items go directly on the skeleton's element, so the two operations are tested without
    // _NewPSNode around them.
    MORIDOMElement_var& parent = builder->_productStructureElement;
    // Both calls make an element with the same name, so the result is told apart by order: the
    // text form is the first child, the attribute form its next sibling.
    EXPECT_EQ(1, builder->_AddXMLSubAttr_TXT(parent, c.item, "X"));
    EXPECT_EQ(1, builder->_AddXMLAttr_TXT(parent, c.item, "Value", "X"));
    MORIDOMElement_var none;
    pugi::xml_node ps = ReadBack(*builder, none);
    pugi::xml_node text = ps.first_child();
    pugi::xml_node attr = text.next_sibling();
    EXPECT_STREQ(c.item, text.name());
    EXPECT_EQ(c.expected, std::string(text.text().get()));
    EXPECT_STREQ(c.item, attr.name());
    EXPECT_EQ(c.expected, std::string(attr.attribute("Value").value()));
    // The attribute form holds its value in the attribute alone, with no text inside the element.
    EXPECT_FALSE(attr.first_child());
  }
}

// What each item operation reports, and that it writes nothing when it
// reports there was nothing to write or that it failed.
TEST_F(EmitterTest, ItemOperationsReportMissingPiecesAndEmptyValues) {
  // For both operations 1 means nothing went wrong and 0 means failure. The attribute form treats
  // an empty value as nothing to write and reports 1 before it looks at parent or names, which is
  // why "no parent, empty value" gives 1. The text form needs a parent and an item name even then,
  // and writes an empty element for an empty value.
  struct Case {
    const char* what;
    bool withParent;
    const char* item;
    const char* attr;
    const char* value;
    int attrResult;
    int textResult;
    // Traced for two rows: "empty value" gets no child from the attribute form and one from the
    // text form, so 1. An empty "UniqueID" is no longer empty once the suffix is on, so both forms
    // write and the count is 2.
    int written;  // children of the parent afterwards (attribute case, then text case)
  } cases[] = {
      {"all there", true, "Other", "A", "v", 1, 1, 2},
      {"empty value", true, "Other", "A", "", 1, 1, 1},
      {"empty identifier becomes the suffix", true, "UniqueID", "A", "", 1, 1, 2},
      {"no parent", false, "Other", "A", "v", 0, 0, 0},
      {"no parent, empty value", false, "Other", "A", "", 1, 0, 0},
      {"empty item name", true, "", "A", "v", 0, 0, 0},
      {"empty item name, empty value", true, "", "A", "", 1, 0, 0},
      {"empty attribute name", true, "Other", "", "v", 0, 1, 1},
      {"empty attribute name, empty value", true, "Other", "", "", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto builder = Builder();
    MORIDOMElement_var missing;
    // Both branches are lvalues of the same type, so the reference binds to the builder's own
    // handle, not to a copy.
    MORIDOMElement_var& parent = c.withParent ? builder->_productStructureElement : missing;
    EXPECT_EQ(c.attrResult, builder->_AddXMLAttr_TXT(parent, c.item, c.attr, c.value));
    EXPECT_EQ(c.textResult, builder->_AddXMLSubAttr_TXT(parent, c.item, c.value));
    MORIDOMElement_var none;
    EXPECT_EQ(c.written, static_cast<int>(ChildNames(ReadBack(*builder, none)).size()));
  }
}

TEST_F(EmitterTest, NothingIsMadeWithoutADocument) {
  // _InitDOM is left out on purpose, so there is no document to create elements from. The emitters
  // must report this by their results: an empty attribute value still counts as nothing to write
  // and gives 1, everything else fails.
  TARNBuilderImpl builder(dir.path(), tarnGen_Param());  // no skeleton
  MORIDOMElement_var parent;
  EXPECT_EQ(1, builder._AddXMLAttr_TXT(parent, "Other", "A", ""));
  EXPECT_EQ(0, builder._AddXMLAttr_TXT(parent, "Other", "A", "v"));
  EXPECT_EQ(0, builder._AddXMLSubAttr_TXT(parent, "Other", ""));
  TARNNodeAttr record = FullRecord();
  MORIDOMElement_var element;
  EXPECT_EQ(E_FAIL, builder._NewPSNode(record, element));
  // A failed creation leaves the handle null, which lets a caller tell it from a node that exists
  // but lost an item.
  EXPECT_FALSE(element);
  EXPECT_EQ(E_FAIL, builder._NewFileNode(record, element));
  EXPECT_FALSE(element);
}

// ---------------------------------------------------------------------------
// "File" nodes

TEST_F(EmitterTest, FileNodeNamesItsFileTwiceAndItsFormat) {
  auto builder = Builder();
  // The "id" of a "File" node comes from FileRef ("File_2"), not from NodeId ("ID_7"). It is the
  // same value a product node writes in its "FileRef" item, and that is what ties the two
  // together.
  TARNNodeAttr record = FullRecord();
  record.FileName = "report.xlsx";
  record.Format = "xlsx";
  MORIDOMElement_var element;
  ASSERT_EQ(S_OK, builder->_NewFileNode(record, element));
  pugi::xml_node file = ReadBack(*builder, element).child("File");
  EXPECT_EQ((Attributes{{"id", "File_2"}}), AttributesOf(file));
  EXPECT_EQ((Attributes{{"Name", "report.xlsx"}, {"Location", "report.xlsx"}, {"Format", "xlsx"}}), ItemsOf(file));

  // A file without extension still gets its (empty) "Format".
  auto second = Builder();
  // This part uses a builder of its own: in the first document child("File") would find the
  // report.xlsx node again, since it returns the first match.
  record.FileName = "README";
  record.Format = "";
  MORIDOMElement_var bare;
  ASSERT_EQ(S_OK, second->_NewFileNode(record, bare));
  EXPECT_EQ((Attributes{{"Name", "README"}, {"Location", "README"}, {"Format", ""}}),
            ItemsOf(ReadBack(*second, bare).child("File")));
}

// ---------------------------------------------------------------------------
// Product-node parameters

TEST_F(EmitterTest, ProductNodeParametersFollowModeKindAndFormat) {
  // "VemraV5ComponentName" depends on structure mode 1 alone and goes on parts, instances and
  // drawings too. The other attributes need the tag "Product" together with the format
  // "MORProduct". "ReconciliationMode" also needs structure mode 1 and a file reference, whereas
  // the two update modes apply in flat mode and without a file as well.
  struct Case {
    const char* what;
    // Object modes 1 to 4 give "AddUpdate", "AddReference", "Reference" and "UpdateReference";
    // child modes 1 and 2 give "RemoveExistingNotProvided" and "IgnoreExistingNotProvided". Zero
    // and values past the range, such as 5 and 3, write no attribute. Structure mode is compared
    // with exactly 1, so 2 behaves like 0.
    int structure, objectMode, childMode;
    const char* tag;
    const char* format;
    const char* fileRef;
    Attributes expected;  // after "id"
  } cases[] = {
      {"engine defaults", 0, 0, 0, "Product", "MORProduct", "File_1", {}},
      {"structure, product with file",
       1,
       0,
       0,
       "Product",
       "MORProduct",
       "File_1",
       {{"VemraV5ComponentName", "Bike"}, {"ReconciliationMode", "tarnMaster"}}},
      {"structure, product without file", 1, 0, 0, "Product", "MORProduct", "", {{"VemraV5ComponentName", "Bike"}}},
      {"flat, object mode 2", 0, 2, 0, "Product", "MORProduct", "File_1", {{"updateObjectMode", "AddReference"}}},
      {"everything",
       1,
       4,
       1,
       "Product",
       "MORProduct",
       "File_1",
       {{"VemraV5ComponentName", "Bike"},
        {"ReconciliationMode", "tarnMaster"},
        {"updateObjectMode", "UpdateReference"},
        {"updateChildMode", "RemoveExistingNotProvided"}}},
      {"object 1, child 2",
       0,
       1,
       2,
       "Product",
       "MORProduct",
       "",
       {{"updateObjectMode", "AddUpdate"}, {"updateChildMode", "IgnoreExistingNotProvided"}}},
      {"object 3", 0, 3, 0, "Product", "MORProduct", "", {{"updateObjectMode", "Reference"}}},
      {"out-of-range modes", 0, 5, 3, "Product", "MORProduct", "File_1", {}},
      {"structure 2 is flat", 2, 0, 0, "Product", "MORProduct", "File_1", {}},
      {"part never gets the product's", 1, 1, 1, "Product", "MORPart", "File_1", {{"VemraV5ComponentName", "Bike"}}},
      {"instance gets the name only",
       1,
       1,
       1,
       "ProductInst",
       "MORProduct",
       "File_1",
       {{"VemraV5ComponentName", "Bike"}}},
      {"drawing", 1, 1, 1, "Drawing", "MORDrawing", "File_1", {{"VemraV5ComponentName", "Bike"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarnGen_Param param;
    param.structureMode = c.structure;
    param.updateObjectMode = c.objectMode;
    param.updateChildMode = c.childMode;
    auto builder = Builder(param);
    TARNNodeAttr record = FullRecord();
    record.Tag = c.tag;
    record.Format = c.format;
    record.FileRef = c.fileRef;
    MORIDOMElement_var element;
    ASSERT_EQ(S_OK, builder->_NewPSNode(record, element));
    // Runs on the element _NewPSNode has made, which already carries its "id". That is why "id"
    // leads the expected list: attributes are compared in the order they were set.
    builder->_setProductNodeParam(element, record);
    Attributes expected = {{"id", "ID_7"}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(expected, AttributesOf(ReadBack(*builder, element).child(c.tag)));
  }
}

TEST_F(EmitterTest, ProductNodeParametersLeaveANullElementAlone) {
  tarnGen_Param param;
  // These modes would set attributes on a real product element, so a count of zero is due to the
  // null handle and not to the settings.
  param.structureMode = 1;
  param.updateObjectMode = 1;
  auto builder = Builder(param);
  tarnxml::FaultEnv counter(tarnxml::Env::Default());
  // Installed after the skeleton is built, so that only calls made by _setProductNodeParam are
  // counted. No failure is set; the FaultEnv serves as a counter here.
  tarnxml::ScopedEnv scope(&counter);
  MORIDOMElement_var none;
  builder->_setProductNodeParam(none, FullRecord());
  EXPECT_EQ(0, counter.calls());
}

// An attribute that cannot be set does not stop the others, and the builder
// remembers it so that the document is not written without it.
TEST_F(EmitterTest, LostProductNodeParameterIsRemembered) {
  tarnGen_Param param;
  param.structureMode = 1;
  param.updateObjectMode = 1;
  auto builder = Builder(param);
  TARNNodeAttr record = FullRecord();
  MORIDOMElement_var element;
  ASSERT_EQ(S_OK, builder->_NewPSNode(record, element));
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  // With these modes three attributes are due: the component name, the reconciliation mode and the
  // object mode. The first set call fails, so "VemraV5ComponentName" is the one lost. The "id" was
  // set before this environment was installed and does not count.
  faults.FailCallAt(tarnxml::Call::kXmlSetAttribute, 1);
  {
    // The scope covers the tested call only. ReadBack then works through the normal environment,
    // and its own calls do not change the counts checked below.
    tarnxml::ScopedEnv scope(&faults);
    builder->_setProductNodeParam(element, record);
  }
  ASSERT_TRUE(faults.fired());
  EXPECT_TRUE(builder->_attributeLost);
  // Three calls although the first failed: the method went on to the remaining attributes.
  EXPECT_EQ(3, faults.calls(tarnxml::Call::kXmlSetAttribute));
  EXPECT_EQ((Attributes{{"id", "ID_7"}, {"ReconciliationMode", "tarnMaster"}, {"updateObjectMode", "AddUpdate"}}),
            AttributesOf(ReadBack(*builder, element).child("Product")));
  EXPECT_NE(0u, tarnxml::TakeMessages().size());
}

// ---------------------------------------------------------------------------
// Failing XML calls

// Each call of a node fails in turn. The element itself or its "id" failing
// gives E_FAIL and no items; an item failing gives E_FAIL with every other
// item written.
TEST_F(EmitterTest, EveryFailingCallOfANodeIsSeen) {
  struct Kind {
    const char* what;
    bool file;
    size_t items;
  } kinds[] = {{"product-structure node", false, 14}, {"file node", true, 3}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    tarnGen_Param param;
    param.writeTimeModified = 1;
    const TARNNodeAttr record = FullRecord();
    long total = 0;
    {
      auto builder = Builder(param);
      tarnxml::FaultEnv counter(tarnxml::Env::Default());
      tarnxml::ScopedEnv scope(&counter);
      MORIDOMElement_var element;
      ASSERT_EQ(S_OK, kind.file ? builder->_NewFileNode(record, element) : builder->_NewPSNode(record, element));
      total = counter.calls();
    }
    // element + id, then one call per item.
    EXPECT_EQ(kind.file ? 2 + 3 : 2 + 14, total);
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE(k);
      auto builder = Builder(param);
      tarnxml::FaultEnv faults(tarnxml::Env::Default());
      faults.FailAt(k);
      MORIDOMElement_var element;
      HRESULT hr;
      {
        tarnxml::ScopedEnv scope(&faults);
        hr = kind.file ? builder->_NewFileNode(record, element) : builder->_NewPSNode(record, element);
      }
      ASSERT_TRUE(faults.fired());
      EXPECT_EQ(E_FAIL, hr);
      if (k == 1) {
        EXPECT_FALSE(element);
        continue;
      }
      ASSERT_TRUE(element);
      size_t expectedItems = k == 2 ? 0 : kind.items - 1;
      EXPECT_EQ(expectedItems, ChildNames(ReadBack(*builder, element).first_child()).size());
    }
  }
}

// The third item ("Name") failing: the others are all there.
TEST_F(EmitterTest, FailedItemLeavesTheOthersInPlace) {
  auto builder = Builder();
  tarnxml::FaultEnv faults(tarnxml::Env::Default());
  faults.FailCallAt(tarnxml::Call::kXmlAppendItem, 3);  // UniqueID, ID, then Name
  MORIDOMElement_var element;
  {
    tarnxml::ScopedEnv scope(&faults);
    EXPECT_EQ(E_FAIL, builder->_NewPSNode(FullRecord(), element));
  }
  ASSERT_TRUE(faults.fired());
  EXPECT_EQ(
      (std::vector<std::string>{"UniqueID", "ID", "Description", "Maturity", "Lifecycle", "RevisionIndex",
                                "RevisionFamily", "RevisionName", "SecurityLevel", "Owned", "Instancing", "FileRef"}),
      ChildNames(ReadBack(*builder, element).child("Product")));
}

}  // namespace
