// The node operations on hand-made product structures: what the platform's
// finder never hands over (cycles, very deep nesting, parts inside other
// documents, failing queries) and the record of each kind of reference. The
// document is written through the real XML service and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNNodeAttr.h"
#include "platform/diag/messages.h"
#include "support/document_check.h"
#include "support/model_doubles.h"
#include "testing/fault_env.h"
#include "testing/memory_env.h"

namespace {

using tarnxml_test::FakeInstance;
using tarnxml_test::FakeModel;
using tarnxml_test::FakeReference;

// A builder on a scratch folder with its skeleton made, ready for node
// operations; the document it holds can be written and read back.
class NodeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnxml::TakeMessages();
    _builder.reset(new TARNBuilderImpl(MORUnicodeString(job.str()), StructureParam()));
    ASSERT_EQ(S_OK, builder()._InitDOM());
  }

  TARNBuilderImpl& builder() { return *_builder; }
  std::string Path(const std::string& name) const { return job.str() + "/" + name; }

  pugi::xml_document Written() {
    EXPECT_EQ(S_OK, builder()._domBuilder->write(builder()._rootElement, MORUnicodeString(job.Document().string()),
                                                 builder()._writerOptionNames, builder()._writerOptionValues));
    return ParseDocument(job.Document());
  }

  // One line per element below the two containers and the root: name and id.
  std::vector<std::string> WrittenNodes() {
    const pugi::xml_document document = Written();
    std::vector<std::string> lines;
    for (const char* container : {"ProductStructure", "MultiStructure"})
      for (const pugi::xml_node& node : document.document_element().child(container).children())
        lines.push_back(std::string(container) + "/" + node.name() + " " + node.attribute("id").value() + " " +
                        node.child("Name").text().get());
    for (const pugi::xml_node& node : document.document_element().children("File"))
      lines.push_back(std::string("File ") + node.attribute("id").value() + " " + node.child("Name").text().get());
    return lines;
  }

  std::string Errors() {
    std::string text;
    for (const tarnxml::Message& message : tarnxml::TakeMessages())
      if (message.severity == tarnxml::Severity::Error) text += tarnxml::MessageLine(message) + "\n";
    return text;
  }

  JobFolder job;
  FakeModel model;
  std::unique_ptr<TARNBuilderImpl> _builder;
};

// A structure that reaches itself fails the walk with a message that names
// every reference of the cycle, and nothing recurses without end.
TEST_F(NodeWalkTest, CycleFailsWithAMessageNamingIt) {
  FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
  FakeReference* frame = model.AddReference(Path("Frame.MORProduct"), true, "Frame");
  FakeReference* part = model.AddReference(Path("Bolt.MORPart"), true, "Bolt");
  model.AddInstance(pump, part, "Bolt.1");
  model.AddInstance(pump, frame, "Frame.1")->line = 5;
  model.AddInstance(frame, pump, "Pump.1")->line = 2;

  EXPECT_EQ(E_FAIL, builder()._AddReferenceToXML(pump));
  const std::string errors = Errors();
  EXPECT_NE(std::string::npos,
            errors.find("reaches itself through its instances: " + Path("Pump.MORProduct") + " -> " +
                        Path("Frame.MORProduct") + " -> " + Path("Pump.MORProduct") + " (instance 'Frame.1' at " +
                        Path("Pump.MORProduct") + ":5, instance 'Pump.1' at " + Path("Frame.MORProduct") + ":2)"))
      << errors;
  // Nodes built before the cycle was met stay; the cycle adds no node.
  EXPECT_EQ((std::vector<std::string>{
                "ProductStructure/Product ID_1 Pump",
                "ProductStructure/ProductInst ID_2 Bolt.1",
                "ProductStructure/Product ID_3 Bolt",
                "ProductStructure/Rep3DAggr ID_4 Bolt",
                "ProductStructure/ProductInst ID_5 Frame.1",
                "ProductStructure/Product ID_6 Frame",
                "ProductStructure/ProductInst ID_7 Pump.1",
                "File File_2 Bolt.MORPart",
            }),
            WrittenNodes());
}

TEST_F(NodeWalkTest, ComponentThatPlacesItselfIsACycle) {
  FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
  FakeReference* loop = model.AddReference(Path("Pump.MORProduct"), false, "Loop");
  model.AddInstance(pump, loop, "Loop.1");
  model.AddInstance(loop, loop, "Loop.2");
  EXPECT_EQ(E_FAIL, builder()._AddReferenceToXML(pump));
  const std::string errors = Errors();
  EXPECT_NE(std::string::npos, errors.find(Path("Pump.MORProduct") + " (component Loop) -> " + Path("Pump.MORProduct") +
                                           " (component Loop)"))
      << errors;
}

// The same sub-product reached along two paths is no cycle: the walk path
// is left as it was after each visit.
TEST_F(NodeWalkTest, SharedSubProductIsNoCycle) {
  FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
  FakeReference* frame = model.AddReference(Path("Frame.MORProduct"), true, "Frame");
  FakeReference* bolt = model.AddReference(Path("Bolt.MORPart"), true, "Bolt");
  model.AddInstance(pump, frame, "Frame.1");
  model.AddInstance(pump, frame, "Frame.2");
  model.AddInstance(frame, bolt, "Bolt.1");
  EXPECT_EQ(S_OK, builder()._AddReferenceToXML(pump)) << Errors();
  EXPECT_EQ(S_OK, builder()._AddReferenceToXML(frame)) << Errors();
}

// A chain of kMaxStructureDepth (2,000) nested references is written; one
// more level fails with a message instead of exhausting the stack.
TEST_F(NodeWalkTest, DepthLimitIsTwoThousandLevels) {
  for (int levels : {2000, 2001}) {
    SCOPED_TRACE(levels);
    SetUp();
    std::vector<FakeReference*> chain;
    for (int i = 1; i < levels; ++i)
      chain.push_back(model.AddReference(Path("L" + std::to_string(i) + ".MORProduct"), true, "L" + std::to_string(i)));
    chain.push_back(model.AddReference(Path("Leaf.MORPart"), true, "Leaf"));
    for (size_t i = 0; i + 1 < chain.size(); ++i) model.AddInstance(chain[i], chain[i + 1], "I");

    const HRESULT result = builder()._AddReferenceToXML(chain.front());
    const std::string errors = Errors();
    if (levels == 2000) {
      EXPECT_EQ(S_OK, result) << errors;
      // Every level: a reference node and, below the top, its instance; the
      // leaf's representation; every product's and the leaf's "File".
      const std::vector<std::string> nodes = WrittenNodes();
      EXPECT_EQ(static_cast<size_t>(2 * levels - 1 + 1 + levels), nodes.size());
      EXPECT_EQ("ProductStructure/Rep3DAggr ID_" + std::to_string(2 * levels) + " Leaf", nodes[2 * levels - 1]);
    } else {
      EXPECT_EQ(E_FAIL, result);
      EXPECT_NE(std::string::npos, errors.find("the product structure of " + Path("L1.MORProduct") +
                                               " is nested deeper than 2000 levels, at " + Path("Leaf.MORPart")))
          << errors;
    }
  }
}

// A part that is not the root of its own document cannot get a
// representation: the reference fails with a message naming it, and the
// process goes on.
TEST_F(NodeWalkTest, PartInsideAnotherDocumentFailsItsReference) {
  FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
  FakeReference* inner = model.AddReference(Path("Kit.MORPart"), false, "Inner");
  model.AddInstance(pump, inner, "Inner.1");
  EXPECT_EQ(E_FAIL, builder()._AddReferenceToXML(pump));
  EXPECT_NE(std::string::npos, Errors().find("Kit.MORPart: part \"Inner\" is not the root reference of its document"));
  EXPECT_TRUE(builder()._currentRootContUuid.IsEmpty());
  // A representation step reached with nothing handed over fails the same way.
  TARNNodeAttr record;
  record.FileName = "Kit.MORPart";
  record.Name = "Inner";
  TARNNodeAttr rep;
  EXPECT_EQ(E_FAIL, builder()._GetRepReferenceAttributes(record, rep));
}

// A part whose own node cannot be added still gets its representation step:
// the representation takes the UUID the part handed over, draws its numbers
// and is built with its "File" node, while the part's call keeps the failure.
TEST_F(NodeWalkTest, PartWhoseNodeCannotBeAddedStillGetsItsRepresentation) {
  FakeReference* seal = model.AddReference(Path("Seal.MORPart"), true, "Seal");

  // The appends that fill the part's node (if any go through appendChild)
  // come before the node's own append.
  long itemAppends = 0;
  {
    TARNBuilderImpl other(MORUnicodeString(job.str()), StructureParam());
    ASSERT_EQ(S_OK, other._InitDOM());
    TARNNodeAttr record;
    ASSERT_EQ(S_OK, other._GetReferenceAttributes(seal, record));
    tarnxml::FaultEnv counting(tarnxml::Env::Default());
    tarnxml::ScopedEnv scope(&counting);
    MORIDOMElement_var element;
    ASSERT_EQ(S_OK, other._NewPSNode(record, element));
    itemAppends = counting.calls(tarnxml::Call::kXmlAppendChild);
  }

  tarnxml::FaultEnv fault(tarnxml::Env::Default());
  fault.FailCallAt(tarnxml::Call::kXmlAppendChild, itemAppends + 1);
  HRESULT result;
  {
    tarnxml::ScopedEnv scope(&fault);
    result = builder()._AddReferenceToXML(seal);
  }
  ASSERT_TRUE(fault.fired());
  EXPECT_TRUE(FAILED(result));
  EXPECT_NE(std::string::npos, Errors().find("cannot be added to the document"));
  EXPECT_TRUE(builder()._currentRootContUuid.IsEmpty());
  EXPECT_EQ(2, builder()._nodeCounter);
  EXPECT_EQ(1, builder()._fileCounter);
  EXPECT_EQ((std::vector<std::string>{"ProductStructure/Rep3DAggr ID_2 Seal", "File File_1 Seal.MORPart"}),
            WrittenNodes());
}

// A child that fails ends its parent's walk at that child: the later children
// get no node and the parent no "File" node; what was built before stays.
TEST_F(NodeWalkTest, FailingChildEndsTheWalk) {
  FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
  FakeReference* housing = model.AddReference(Path("Housing.MORPart"), true, "Housing");
  FakeReference* impeller = model.AddReference(Path("Impeller.MORPart"), true, "Impeller");
  FakeReference* seal = model.AddReference(Path("Seal.MORPart"), true, "Seal");
  model.AddInstance(pump, housing, "Housing.1");
  FakeInstance* failing = model.AddInstance(pump, impeller, "Impeller.1");
  FakeInstance* never = model.AddInstance(pump, seal, "Seal.1");
  impeller->FailQuery(tarnxml::Call::kRefUuid);

  EXPECT_EQ(E_FAIL, builder()._AddReferenceToXML(pump));
  EXPECT_NE(std::string::npos, Errors().find(Path("Impeller.MORPart") + ": cannot read the UUID of a reference"));
  EXPECT_EQ(1, failing->referenceQueries);
  EXPECT_EQ(0, never->referenceQueries);
  EXPECT_EQ((std::vector<std::string>{
                "ProductStructure/Product ID_1 Pump",
                "ProductStructure/ProductInst ID_2 Housing.1",
                "ProductStructure/Product ID_3 Housing",
                "ProductStructure/Rep3DAggr ID_4 Housing",
                "ProductStructure/ProductInst ID_5 Impeller.1",
                "File File_2 Housing.MORPart",
            }),
            WrittenNodes());
}

// Null entries and instances without a reference are skipped without a
// number; a failed question for the reference is a failure.
TEST_F(NodeWalkTest, InstancesWithoutAReference) {
  FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
  FakeReference* seal = model.AddReference(Path("Seal.MORPart"), true, "Seal");
  model.AddNullInstance(pump);
  FakeInstance* unresolved = model.AddInstance(pump, nullptr, "Motor.1");
  model.AddInstance(pump, seal, "Seal.1");

  TARNNodeAttr parent;
  parent.NodeId = "ID_1";
  EXPECT_EQ(E_FAIL, builder()._AddInstanceToXML(nullptr, parent));
  EXPECT_EQ(S_FALSE, builder()._AddInstanceToXML(unresolved, parent));
  EXPECT_EQ(0, builder()._nodeCounter);
  unresolved->FailQuery(tarnxml::Call::kInstReference);
  EXPECT_EQ(E_FAIL, builder()._AddInstanceToXML(unresolved, parent));
  EXPECT_EQ(0, builder()._nodeCounter);
  EXPECT_NE(std::string::npos, Errors().find("cannot read the reference of an instance"));
  unresolved->ClearFaults();

  EXPECT_EQ(S_OK, builder()._AddReferenceToXML(pump));
  EXPECT_EQ((std::vector<std::string>{
                "ProductStructure/Product ID_1 Pump",
                "ProductStructure/ProductInst ID_2 Seal.1",
                "ProductStructure/Product ID_3 Seal",
                "ProductStructure/Rep3DAggr ID_4 Seal",
                "File File_2 Seal.MORPart",
                "File File_1 Pump.MORProduct",
            }),
            WrittenNodes());
}

// Every failed query of the model fails the node it was asked for, with a
// message naming the document.
TEST_F(NodeWalkTest, FailedQueriesFailTheNode) {
  for (tarnxml::Call call : {tarnxml::Call::kRefDocumentPath, tarnxml::Call::kRefIsRoot, tarnxml::Call::kRefName,
                             tarnxml::Call::kRefUuid, tarnxml::Call::kRefDescription, tarnxml::Call::kRefInstances,
                             tarnxml::Call::kInstName, tarnxml::Call::kInstUuid, tarnxml::Call::kInstDescription}) {
    SCOPED_TRACE(tarnxml::CallName(call));
    SetUp();
    FakeReference* pump = model.AddReference(Path("Pump.MORProduct"), true, "Pump");
    FakeReference* seal = model.AddReference(Path("Seal.MORPart"), true, "Seal");
    FakeInstance* instance = model.AddInstance(pump, seal, "Seal.1");
    pump->FailQuery(call);
    instance->FailQuery(call);
    EXPECT_EQ(E_FAIL, builder()._AddReferenceToXML(pump));
    const std::string errors = Errors();
    EXPECT_NE(std::string::npos,
              errors.find(call == tarnxml::Call::kRefDocumentPath ? "a reference" : "Pump.MORProduct"))
        << errors;
  }
}

// The record of a reference, by the format of its document and whether it
// is that document's root.
TEST_F(NodeWalkTest, ReferenceRecordByKind) {
  struct Case {
    const char* file;
    bool root;
    const char* name;
    const char* tag;
    const char* fileRef;
    const char* nodeId;
    const char* uniqueSeedTail;  // name part the global identifier is made from
    bool remembersPartUuid;
  };
  const Case cases[] = {
      {"Pump.MORProduct", true, "Pump", "Product", "File_1", "ID_1", "Pump.MORProductref", false},
      {"Pump.MORProduct", false, "Frame", "Product", "", "ID_1", "Frameref", false},
      {"Pump.MORProduct", false, "", "Product", "", "ID_1", "Pump.MORProductref", false},
      {"Seal.MORPart", true, "", "Product", "", "ID_1", "Seal.MORPartref", true},
      {"Pump.MORDrawing", true, "Sheet", "Drawing", "File_1", "ID_1", "Pump.MORDrawingref", false},
      {"Pump.MORDrawing", false, "Detail", "Drawing", "File_1", "ID_1", "Detailref", false},
      {"Line.MORProcess", true, "Line", "ManufacturingContext", "File_1", "ID_1", "Line.MORProcessref", false},
      {"Line.MORProcess", false, "Step", "ManufacturingContext", "", "ID_1", "Stepref", false},
      {"Bracket.step", true, "Bracket", "Product", "", "ID_1", "Bracket.stepref", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.root ? " root" : " component"));
    SetUp();
    FakeReference* reference = model.AddReference(Path(c.file), c.root, c.name, "what it is");
    char uuid[MOR_UUID_TEXT_SIZE];
    reference->uuid.UUID_to_chaine(uuid, 0);
    TARNNodeAttr record;
    tarnxml::MemoryEnv env;
    env.SetVar("tarnGen_NoSha256", "");
    env.UnsetVar("tarnGen_CustomUuid");
    env.SetVar("tarnGen_Date", "D");
    tarnxml::ScopedEnv scope(&env);
    ASSERT_EQ(S_OK, builder()._GetReferenceAttributes(reference, record));
    const std::string name = *c.name ? c.name : c.file;
    EXPECT_EQ(c.tag, record.Tag.str());
    EXPECT_EQ(c.nodeId, record.NodeId.str());
    EXPECT_EQ(c.fileRef, record.FileRef.str());
    EXPECT_EQ(name, record.Name.str());
    EXPECT_EQ(name, record.ID.str());
    EXPECT_EQ(std::string(uuid) + c.uniqueSeedTail, record.UniqueID.str());
    EXPECT_EQ("fam_" + record.UniqueID.str(), record.RevisionFamily.str());
    EXPECT_EQ("what it is", record.Description.str());
    EXPECT_EQ("", record.Maturity.str());
    EXPECT_EQ("HOXA_SMB_Definition", record.Lifecycle.str());
    EXPECT_EQ("1", record.RevisionIndex.str());
    EXPECT_EQ("---", record.RevisionName.str());
    EXPECT_EQ("0", record.SecurityLevel.str());
    EXPECT_EQ("D", record.TimeModified.str());
    EXPECT_EQ("", record.Owned.str());
    EXPECT_EQ("", record.Instancing.str());
    EXPECT_EQ(c.file, record.FileName.str());
    EXPECT_EQ(std::string(c.file).substr(std::string(c.file).rfind('.') + 1), record.Format.str());
    EXPECT_EQ(c.remembersPartUuid ? std::string(uuid) : std::string(), builder()._currentRootContUuid.str());
  }
  TARNNodeAttr record;
  EXPECT_EQ(E_FAIL, builder()._GetReferenceAttributes(nullptr, record));
}

// Where each kind of reference goes, and which get a "File" node.
TEST_F(NodeWalkTest, ReferenceNodesByKind) {
  for (const char* file : {"Pump.MORProduct", "Pump.MORDrawing", "Line.MORProcess", "Bracket.step"})
    ASSERT_EQ(S_OK, builder()._AddReferenceToXML(model.AddReference(Path(file), true, file)));
  ASSERT_EQ(S_OK, builder()._AddReferenceToXML(model.AddReference(Path("Pump.MORProduct"), false, "Frame")));
  EXPECT_EQ((std::vector<std::string>{
                "ProductStructure/Product ID_1 Pump.MORProduct",
                "ProductStructure/Drawing ID_2 Pump.MORDrawing",
                "ProductStructure/Product ID_4 Bracket.step",
                "ProductStructure/Product ID_5 Frame",
                "MultiStructure/ManufacturingContext ID_3 Line.MORProcess",
                "File File_1 Pump.MORProduct",
                "File File_2 Pump.MORDrawing",
                "File File_3 Line.MORProcess",
            }),
            WrittenNodes());
}

TEST_F(NodeWalkTest, RemoveExtensionCutsBeforeTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"report.xlsx", "report"}, {"archive.tar.gz", "archive.tar"},
      {"README", "README"},      {"trailing.", "trailing"},
      {".profile", ""},          {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, builder()._RemoveExtension(c.first).str()) << c.first;
}

// Without the skeleton nothing is drawn; a UUID that cannot be made fails the
// document node.
TEST_F(NodeWalkTest, DocumentNodeFailures) {
  MORIDOMElement_var multi = builder()._multiStructureElement;
  builder()._multiStructureElement = nullptr;
  EXPECT_EQ(E_FAIL, builder()._AddNonVemraFileToXML(Path("notes.pdf")));
  EXPECT_EQ(0, builder()._nodeCounter);
  EXPECT_EQ(0, builder()._fileCounter);
  builder()._multiStructureElement = multi;

  tarnxml::FaultEnv fault(tarnxml::Env::Default());
  fault.FailCallAt(tarnxml::Call::kNewUuid, 1);
  {
    tarnxml::ScopedEnv scope(&fault);
    EXPECT_EQ(E_FAIL, builder()._AddNonVemraFileToXML(Path("notes.pdf")));
  }
  EXPECT_TRUE(fault.fired());
  EXPECT_NE(std::string::npos, Errors().find("notes.pdf"));
  EXPECT_EQ(S_OK, builder()._AddNonVemraFileToXML(Path("notes.pdf")));
}

// The document node is built also when the "File" node before it could not
// be; the call fails all the same.
TEST_F(NodeWalkTest, DocumentNodeIsBuiltAfterAFailedFileNode) {
  tarnxml::FaultEnv fault(tarnxml::Env::Default());
  fault.FailCallAt(tarnxml::Call::kXmlCreateElement, 1);  // the "File" element
  HRESULT result;
  {
    tarnxml::ScopedEnv scope(&fault);
    result = builder()._AddNonVemraFileToXML(Path("report.xlsx"));
  }
  ASSERT_TRUE(fault.fired());
  EXPECT_TRUE(FAILED(result));
  EXPECT_NE(std::string::npos, Errors().find("report.xlsx: the \"File\" node File_1 cannot be built"));
  EXPECT_EQ((std::vector<std::string>{"ProductStructure/DefinitionForCADDoc ID_1 report"}), WrittenNodes());
}

}  // namespace
