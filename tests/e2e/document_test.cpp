// Whole builds through the real platform on small folders of design documents
// made here. The written document is parsed back and compared as a tree, and
// every document written is validated against TARNXML.xsd by xmllint.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "support/ScratchFolder.h"
#include "support/document_check.h"
#include "support/file_times.h"
#include "support/run_program.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/MORConverterXWOLDEngine.h"
#include "testing/fault_env.h"

namespace fs = std::filesystem;

namespace {

const char kPumpUuid[] = "11111111-1111-4111-8111-111111111111";
const char kHousingInstUuid[] = "22222222-2222-4222-8222-222222222222";
const char kHousingUuid[] = "33333333-3333-4333-8333-333333333333";
const char kImpellerInstUuid[] = "44444444-4444-4444-8444-444444444444";
const char kImpellerUuid[] = "55555555-5555-4555-8555-555555555555";

// The typical job: a product with two part children, and a spreadsheet.
void WritePump(const JobFolder& job) {
  job.Write("Pump.MORProduct", std::string("<DesignDocument uuid=\"") + kPumpUuid +
                                   "\" name=\"Pump\" description=\"Centrifugal pump\">\n"
                                   "  <Instance name=\"Housing.1\" reference=\"Housing.MORPart\" uuid=\"" +
                                   kHousingInstUuid +
                                   "\"/>\n"
                                   "  <Instance name=\"Impeller.1\" reference=\"Impeller.MORPart\" uuid=\"" +
                                   kImpellerInstUuid + "\" description=\"Closed impeller\"/>\n</DesignDocument>\n");
  job.Write("Housing.MORPart", std::string("<DesignDocument uuid=\"") + kHousingUuid +
                                   "\" name=\"Housing\" description=\"Cast housing\"/>\n");
  job.Write("Impeller.MORPart", std::string("<DesignDocument uuid=\"") + kImpellerUuid + "\" name=\"Impeller\"/>\n");
  job.Write("costs.xlsx", "PK\x03\x04 not really a workbook");
}

std::vector<pugi::xml_node> Children(const pugi::xml_document& document, const char* container) {
  std::vector<pugi::xml_node> nodes;
  for (const pugi::xml_node& node : document.document_element().child(container).children())
    if (node.type() == pugi::node_element) nodes.push_back(node);
  return nodes;
}

std::vector<pugi::xml_node> Files(const pugi::xml_document& document) {
  std::vector<pugi::xml_node> files;
  for (const pugi::xml_node& node : document.document_element().children("File")) files.push_back(node);
  return files;
}

std::string Text(const pugi::xml_node& node, const char* child) { return node.child(child).text().get(); }

// Whether `text` is `count` characters of `alphabet` followed by `tail`.
bool Matches(const std::string& text, size_t count, const std::string& alphabet, const std::string& tail) {
  if (text.size() != count + tail.size() || text.compare(count, std::string::npos, tail) != 0) return false;
  return text.find_first_not_of(alphabet) >= count;
}

// A lower-case UUID text followed by `tail`.
bool IsUuidThen(const std::string& text, const std::string& tail) {
  if (text.size() != 36 + tail.size() || text.compare(36, std::string::npos, tail) != 0) return false;
  for (size_t i = 0; i < 36; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : std::string("0123456789abcdef").find(text[i]) == std::string::npos) return false;
  }
  return true;
}

// One line per node: tag, id, the attributes after "id", and the identifier
// items that tie nodes together.
std::string NodeSummary(const pugi::xml_node& node) {
  std::string line = std::string(node.name()) + " " + node.attribute("id").value();
  for (const pugi::xml_attribute& attribute : node.attributes())
    if (std::string(attribute.name()) != "id") line += std::string(" @") + attribute.name() + "=" + attribute.value();
  line += " name=" + Text(node, "Name");
  for (const char* item : {"Owned", "Instancing", "FileRef"})
    if (node.child(item)) line += std::string(" ") + item + "=" + Text(node, item);
  line += " uid=" + std::string(node.child("UniqueID").attribute("External").value());
  return line;
}

std::vector<std::string> Summaries(const std::vector<pugi::xml_node>& nodes) {
  std::vector<std::string> lines;
  for (const pugi::xml_node& node : nodes) lines.push_back(NodeSummary(node));
  return lines;
}

std::vector<std::string> FileSummaries(const pugi::xml_document& document) {
  std::vector<std::string> lines;
  for (const pugi::xml_node& file : Files(document))
    lines.push_back(std::string(file.attribute("id").value()) + " " + Text(file, "Name") + " " +
                    Text(file, "Location") + " " + Text(file, "Format"));
  return lines;
}

// Builds, expects success and a document valid against the schema, and
// returns it parsed.
pugi::xml_document BuildValid(const JobFolder& job, const tarnGen_Param& param,
                              const Variables& variables = Variables(), BuildRun* runOut = nullptr) {
  const BuildRun run = RunBuild(job.str(), param, variables);
  EXPECT_EQ(S_OK, run.result) << run.MessagesText();
  EXPECT_EQ("", SchemaErrors(job.Document()));
  if (runOut) *runOut = run;
  return ParseDocument(job.Document());
}

void SetModificationTime(const fs::path& file, std::time_t seconds) {
  ASSERT_TRUE(SetModificationSeconds(file.u8string(), static_cast<int64_t>(seconds))) << file;
}

// 2021-03-04T06:07:05 UTC.
const std::time_t kMarch2021 = 1614838025;
// 2022-11-30T23:59:58 UTC.
const std::time_t kNovember2022 = 1669852798;

}  // namespace

// The typical run in structure mode, as a whole tree: the product's node, each
// child's instance followed by the child's node and representation, the
// spreadsheet's node, and the "File" nodes with the product's after its
// children's.
TEST(DocumentTest, TypicalRunWritesTheWholeTree) {
  JobFolder job;
  WritePump(job);
  tarnGen_Param param = StructureParam();
  param.writeTimeModified = 1;
  Variables variables = ReadableIds("U-");
  variables["tarnGen_Date"] = std::string("2024-05-06T07:08:09");
  const pugi::xml_document document = BuildValid(job, param, variables);

  const char* expected =
      R"(TARNXML xsi:schemaLocation="http://www.tarnxml.org/xsd/TARNXML TARNXML.xsd" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" schemaVersion="2" xmlns="http://www.tarnxml.org/xsd/TARNXML"
  ProductStructure
    Product id="ID_1" VemraV5ComponentName="Pump" ReconciliationMode="tarnMaster"
      UniqueID External="U-Pump.MORProductref_BRV_KSQ_UUID"
      ID: Pump
      Name: Pump
      Description: Centrifugal pump
      Maturity
      Lifecycle: HOXA_SMB_Definition
      RevisionIndex: 1
      RevisionFamily: fam_U-Pump.MORProductref_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
      FileRef: File_1
    ProductInst id="ID_2" VemraV5ComponentName="Housing.1"
      UniqueID External="U-Housing.1inst_BRV_KSQ_UUID"
      ID: Housing.1
      Name: Housing.1
      Description
      Maturity
      Lifecycle
      RevisionIndex: 1
      RevisionFamily: fam_U-Housing.1inst_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
      Owned: ID_1
      Instancing: ID_3
    Product id="ID_3" VemraV5ComponentName="Housing"
      UniqueID External="U-Housing.MORPartref_BRV_KSQ_UUID"
      ID: Housing
      Name: Housing
      Description: Cast housing
      Maturity
      Lifecycle: HOXA_SMB_Definition
      RevisionIndex: 1
      RevisionFamily: fam_U-Housing.MORPartref_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
    Rep3DAggr id="ID_4"
      UniqueID External="U-Housing.MORPartrep_BRV_KSQ_UUID"
      ID: Housing
      Name: Housing
      Description: Cast housing
      Maturity
      Lifecycle: HOXA_SMB_Definition
      RevisionIndex: 1
      RevisionFamily: fam_U-Housing.MORPartrep_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
      Owned: ID_3
      FileRef: File_2
    ProductInst id="ID_5" VemraV5ComponentName="Impeller.1"
      UniqueID External="U-Impeller.1inst_BRV_KSQ_UUID"
      ID: Impeller.1
      Name: Impeller.1
      Description: Closed impeller
      Maturity
      Lifecycle
      RevisionIndex: 1
      RevisionFamily: fam_U-Impeller.1inst_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
      Owned: ID_1
      Instancing: ID_6
    Product id="ID_6" VemraV5ComponentName="Impeller"
      UniqueID External="U-Impeller.MORPartref_BRV_KSQ_UUID"
      ID: Impeller
      Name: Impeller
      Description
      Maturity
      Lifecycle: HOXA_SMB_Definition
      RevisionIndex: 1
      RevisionFamily: fam_U-Impeller.MORPartref_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
    Rep3DAggr id="ID_7"
      UniqueID External="U-Impeller.MORPartrep_BRV_KSQ_UUID"
      ID: Impeller
      Name: Impeller
      Description
      Maturity
      Lifecycle: HOXA_SMB_Definition
      RevisionIndex: 1
      RevisionFamily: fam_U-Impeller.MORPartrep_BRV_KSQ_UUID
      RevisionName: ---
      TimeModified: 2024-05-06T07:08:09
      SecurityLevel: 0
      Owned: ID_6
      FileRef: File_3
    DefinitionForCADDoc id="ID_8" VemraV5ComponentName="costs"
      UniqueID External="U-costs.xlsxrep_BRV_KSQ_UUID"
      ID: costs
      Name: costs
      Description
      Maturity
      Lifecycle: HOXA_SMB_Definition
      RevisionIndex: 1
      RevisionFamily: fam_U-costs.xlsxrep_BRV_KSQ_UUID
      RevisionName
      SecurityLevel: 0
      FileRef: File_4
  MultiStructure
  File id="File_2"
    Name: Housing.MORPart
    Location: Housing.MORPart
    Format: MORPart
  File id="File_3"
    Name: Impeller.MORPart
    Location: Impeller.MORPart
    Format: MORPart
  File id="File_1"
    Name: Pump.MORProduct
    Location: Pump.MORProduct
    Format: MORProduct
  File id="File_4"
    Name: costs.xlsx
    Location: costs.xlsx
    Format: xlsx
)";
  EXPECT_EQ(expected, Outline(document));
}

// Global identifiers are seeded with the UUID of what the node stands for:
// the reference's, the instance's, the part's for its representation, a new
// one for each document node. Fingerprinting turns each seed text into 64
// upper-case hex digits, the same in "UniqueID" and "RevisionFamily".
TEST(DocumentTest, GlobalIdentifiersAreSeededByWhatEachNodeStandsFor) {
  JobFolder job;
  WritePump(job);
  const pugi::xml_document readable = BuildValid(job, StructureParam(), Variables{{"tarnGen_NoSha256", std::string()}});
  const std::string suffix = "_BRV_KSQ_UUID";
  const std::vector<std::string> expected = {
      std::string(kPumpUuid) + "Pump.MORProductref",     std::string(kHousingInstUuid) + "Housing.1inst",
      std::string(kHousingUuid) + "Housing.MORPartref",  std::string(kHousingUuid) + "Housing.MORPartrep",
      std::string(kImpellerInstUuid) + "Impeller.1inst", std::string(kImpellerUuid) + "Impeller.MORPartref",
      std::string(kImpellerUuid) + "Impeller.MORPartrep"};
  const std::vector<pugi::xml_node> nodes = Children(readable, "ProductStructure");
  ASSERT_EQ(expected.size() + 1, nodes.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i] + suffix, nodes[i].child("UniqueID").attribute("External").value()) << i;
  EXPECT_TRUE(IsUuidThen(nodes.back().child("UniqueID").attribute("External").value(), "costs.xlsxrep" + suffix))
      << nodes.back().child("UniqueID").attribute("External").value();

  const pugi::xml_document hashed = BuildValid(job, StructureParam());
  const std::vector<pugi::xml_node> hashedNodes = Children(hashed, "ProductStructure");
  ASSERT_EQ(nodes.size(), hashedNodes.size());
  for (size_t i = 0; i < hashedNodes.size(); ++i) {
    const std::string unique = hashedNodes[i].child("UniqueID").attribute("External").value();
    EXPECT_TRUE(Matches(unique, 64, "0123456789ABCDEF", suffix)) << unique;
    EXPECT_EQ("fam_" + unique, Text(hashedNodes[i], "RevisionFamily"));
    if (i < expected.size()) {
      MORUnicodeString digest;
      MORConverterXWOLDEngine::Sha256(MORUnicodeString(expected[i]), digest);
      EXPECT_EQ(digest.str() + suffix, unique) << i;
    }
  }
}

// Node and file numbers of the typical run, without readable identifiers:
// "Owned" names the parent's node, "Instancing" the node that follows, and
// the product's "File" node comes after its children's.
TEST(DocumentTest, NumbersTieInstancesToTheirNodes) {
  JobFolder job;
  WritePump(job);
  const pugi::xml_document document = BuildValid(job, StructureParam());
  std::vector<std::string> rows;
  for (const pugi::xml_node& node : Children(document, "ProductStructure")) {
    std::string row = std::string(node.name()) + " " + node.attribute("id").value();
    for (const char* item : {"Owned", "Instancing", "FileRef"})
      if (node.child(item)) row += std::string(" ") + item + "=" + Text(node, item);
    rows.push_back(row);
  }
  EXPECT_EQ((std::vector<std::string>{
                "Product ID_1 FileRef=File_1",
                "ProductInst ID_2 Owned=ID_1 Instancing=ID_3",
                "Product ID_3",
                "Rep3DAggr ID_4 Owned=ID_3 FileRef=File_2",
                "ProductInst ID_5 Owned=ID_1 Instancing=ID_6",
                "Product ID_6",
                "Rep3DAggr ID_7 Owned=ID_6 FileRef=File_3",
                "DefinitionForCADDoc ID_8 FileRef=File_4",
            }),
            rows);
  std::vector<std::string> fileIds;
  for (const pugi::xml_node& file : Files(document)) fileIds.push_back(file.attribute("id").value());
  EXPECT_EQ((std::vector<std::string>{"File_2", "File_3", "File_1", "File_4"}), fileIds);
}

// A sub-product used twice is written twice with its whole subtree, each copy
// numbered anew and carrying the same global identifiers; a component
// defined in place gets no "File" node but its children.
TEST(DocumentTest, SubProductUsedTwiceAndComponentDefinedInPlace) {
  JobFolder job;
  job.Write("Bike.MORProduct", R"(<DesignDocument name="Bike">
  <Instance name="Front" reference="Wheel.MORProduct"/>
  <Instance name="Rear" reference="Wheel.MORProduct"/>
  <Instance name="Saddle.1" reference="#saddle"/>
  <Component id="saddle" name="Saddle">
    <Instance name="Post.1" reference="Post.MORPart"/>
  </Component>
</DesignDocument>
)");
  job.Write("Wheel.MORProduct",
            R"(<DesignDocument name="Wheel"><Instance name="Rim.1" reference="Rim.MORPart"/></DesignDocument>)");
  job.Write("Rim.MORPart", R"(<DesignDocument name="Rim"/>)");
  job.Write("Post.MORPart", R"(<DesignDocument name="Post"/>)");
  const pugi::xml_document document = BuildValid(job, StructureParam(), ReadableIds("U-"));

  EXPECT_EQ((std::vector<std::string>{
                "Product ID_1 @VemraV5ComponentName=Bike @ReconciliationMode=tarnMaster name=Bike FileRef=File_1 "
                "uid=U-Bike.MORProductref_BRV_KSQ_UUID",
                "ProductInst ID_2 @VemraV5ComponentName=Front name=Front Owned=ID_1 Instancing=ID_3 "
                "uid=U-Frontinst_BRV_KSQ_UUID",
                "Product ID_3 @VemraV5ComponentName=Wheel @ReconciliationMode=tarnMaster name=Wheel FileRef=File_2 "
                "uid=U-Wheel.MORProductref_BRV_KSQ_UUID",
                "ProductInst ID_4 @VemraV5ComponentName=Rim.1 name=Rim.1 Owned=ID_3 Instancing=ID_5 "
                "uid=U-Rim.1inst_BRV_KSQ_UUID",
                "Product ID_5 @VemraV5ComponentName=Rim name=Rim uid=U-Rim.MORPartref_BRV_KSQ_UUID",
                "Rep3DAggr ID_6 name=Rim Owned=ID_5 FileRef=File_3 uid=U-Rim.MORPartrep_BRV_KSQ_UUID",
                "ProductInst ID_7 @VemraV5ComponentName=Rear name=Rear Owned=ID_1 Instancing=ID_8 "
                "uid=U-Rearinst_BRV_KSQ_UUID",
                "Product ID_8 @VemraV5ComponentName=Wheel @ReconciliationMode=tarnMaster name=Wheel FileRef=File_4 "
                "uid=U-Wheel.MORProductref_BRV_KSQ_UUID",
                "ProductInst ID_9 @VemraV5ComponentName=Rim.1 name=Rim.1 Owned=ID_8 Instancing=ID_10 "
                "uid=U-Rim.1inst_BRV_KSQ_UUID",
                "Product ID_10 @VemraV5ComponentName=Rim name=Rim uid=U-Rim.MORPartref_BRV_KSQ_UUID",
                "Rep3DAggr ID_11 name=Rim Owned=ID_10 FileRef=File_5 uid=U-Rim.MORPartrep_BRV_KSQ_UUID",
                "ProductInst ID_12 @VemraV5ComponentName=Saddle.1 name=Saddle.1 Owned=ID_1 Instancing=ID_13 "
                "uid=U-Saddle.1inst_BRV_KSQ_UUID",
                // A component: no "File" node, so no ReconciliationMode; its global
                // identifier is made from its name.
                "Product ID_13 @VemraV5ComponentName=Saddle name=Saddle uid=U-Saddleref_BRV_KSQ_UUID",
                "ProductInst ID_14 @VemraV5ComponentName=Post.1 name=Post.1 Owned=ID_13 Instancing=ID_15 "
                "uid=U-Post.1inst_BRV_KSQ_UUID",
                "Product ID_15 @VemraV5ComponentName=Post name=Post uid=U-Post.MORPartref_BRV_KSQ_UUID",
                "Rep3DAggr ID_16 name=Post Owned=ID_15 FileRef=File_6 uid=U-Post.MORPartrep_BRV_KSQ_UUID",
            }),
            Summaries(Children(document, "ProductStructure")));
  EXPECT_EQ((std::vector<std::string>{
                "File_3 Rim.MORPart Rim.MORPart MORPart",
                "File_2 Wheel.MORProduct Wheel.MORProduct MORProduct",
                "File_5 Rim.MORPart Rim.MORPart MORPart",
                "File_4 Wheel.MORProduct Wheel.MORProduct MORProduct",
                "File_6 Post.MORPart Post.MORPart MORPart",
                "File_1 Bike.MORProduct Bike.MORProduct MORProduct",
            }),
            FileSummaries(document));
}

// Flat mode writes every root reference of the folder on its own, without
// instances or component names; structure mode writes what a product uses
// below it. Drawings and processes get their "File" nodes in both; processes
// go under "MultiStructure".
TEST(DocumentTest, FlatAndStructureMode) {
  JobFolder job;
  job.Write("Pump.MORProduct",
            R"(<DesignDocument name="Pump"><Instance name="Housing.1" reference="Housing.MORPart"/></DesignDocument>)");
  job.Write("Housing.MORPart", R"(<DesignDocument name="Housing"/>)");
  job.Write("Pump.MORDrawing",
            R"(<DesignDocument name="PumpDrawing"><Link document="Housing.MORPart"/></DesignDocument>)");
  job.Write("Assembly.MORProcess",
            R"(<DesignDocument name="Assembly"><Link document="Pump.MORProduct"/></DesignDocument>)");

  const pugi::xml_document flat = BuildValid(job, tarnGen_Param(), ReadableIds("U-"));
  EXPECT_EQ((std::vector<std::string>{
                "Product ID_2 name=Housing uid=U-Housing.MORPartref_BRV_KSQ_UUID",
                "Rep3DAggr ID_3 name=Housing Owned=ID_2 FileRef=File_2 uid=U-Housing.MORPartrep_BRV_KSQ_UUID",
                "Drawing ID_4 name=PumpDrawing FileRef=File_3 uid=U-Pump.MORDrawingref_BRV_KSQ_UUID",
                "Product ID_5 name=Pump FileRef=File_4 uid=U-Pump.MORProductref_BRV_KSQ_UUID",
            }),
            Summaries(Children(flat, "ProductStructure")));
  EXPECT_EQ((std::vector<std::string>{
                "ManufacturingContext ID_1 name=Assembly FileRef=File_1 uid=U-Assembly.MORProcessref_BRV_KSQ_UUID"}),
            Summaries(Children(flat, "MultiStructure")));
  EXPECT_EQ((std::vector<std::string>{
                "File_1 Assembly.MORProcess Assembly.MORProcess MORProcess",
                "File_2 Housing.MORPart Housing.MORPart MORPart",
                "File_3 Pump.MORDrawing Pump.MORDrawing MORDrawing",
                "File_4 Pump.MORProduct Pump.MORProduct MORProduct",
            }),
            FileSummaries(flat));

  const pugi::xml_document structure = BuildValid(job, StructureParam(), ReadableIds("U-"));
  EXPECT_EQ((std::vector<std::string>{
                "Drawing ID_2 @VemraV5ComponentName=PumpDrawing name=PumpDrawing FileRef=File_2 "
                "uid=U-Pump.MORDrawingref_BRV_KSQ_UUID",
                "Product ID_3 @VemraV5ComponentName=Pump @ReconciliationMode=tarnMaster name=Pump FileRef=File_3 "
                "uid=U-Pump.MORProductref_BRV_KSQ_UUID",
                "ProductInst ID_4 @VemraV5ComponentName=Housing.1 name=Housing.1 Owned=ID_3 Instancing=ID_5 "
                "uid=U-Housing.1inst_BRV_KSQ_UUID",
                "Product ID_5 @VemraV5ComponentName=Housing name=Housing uid=U-Housing.MORPartref_BRV_KSQ_UUID",
                "Rep3DAggr ID_6 name=Housing Owned=ID_5 FileRef=File_4 uid=U-Housing.MORPartrep_BRV_KSQ_UUID",
            }),
            Summaries(Children(structure, "ProductStructure")));
  EXPECT_EQ((std::vector<std::string>{"ManufacturingContext ID_1 @VemraV5ComponentName=Assembly name=Assembly "
                                      "FileRef=File_1 uid=U-Assembly.MORProcessref_BRV_KSQ_UUID"}),
            Summaries(Children(structure, "MultiStructure")));
  EXPECT_EQ((std::vector<std::string>{
                "File_1 Assembly.MORProcess Assembly.MORProcess MORProcess",
                "File_2 Pump.MORDrawing Pump.MORDrawing MORDrawing",
                "File_4 Housing.MORPart Housing.MORPart MORPart",
                "File_3 Pump.MORProduct Pump.MORProduct MORProduct",
            }),
            FileSummaries(structure));
}

// Every other file becomes a document node whose kind and container follow
// from its extension (compared exactly), named without its extension, with a
// "File" node written just before it.
TEST(DocumentTest, OtherFilesBecomeDocumentNodesByExtension) {
  struct Case {
    const char* file;
    const char* tag;
    const char* container;
    const char* name;
    const char* format;
  };
  const Case cases[] = {
      {"a.xls", "DefinitionForCADDoc", "ProductStructure", "a", "xls"},
      {"archive.tar.gz", "Document", "MultiStructure", "archive.tar", "gz"},
      {"b.xlsm", "DefinitionForCADDoc", "ProductStructure", "b", "xlsm"},
      {"c.XLSX", "Document", "MultiStructure", "c", "XLSX"},
      {"fasteners.Catalog", "Document", "MultiStructure", "fasteners", "Catalog"},
      {"frame.MORMaterial", "DefinitionForCADDoc", "ProductStructure", "frame", "MORMaterial"},
      {"notes.pdf", "Document", "MultiStructure", "notes", "pdf"},
      {"notes.txt", "DefinitionForCADDoc", "ProductStructure", "notes", "txt"},
      {"parts.catalog", "ClassificationForCADDoc", "ProductStructure", "parts", "catalog"},
      {"README", "Document", "MultiStructure", "README", ""},
      {"report.xlsx", "DefinitionForCADDoc", "ProductStructure", "report", "xlsx"},
      {"values.csv", "Document", "MultiStructure", "values", "csv"},
  };
  JobFolder job;
  job.Write("Gasket.MORPart", R"(<DesignDocument name="Gasket"/>)");
  for (const Case& c : cases) job.Write(c.file, "content");
  const pugi::xml_document document = BuildValid(job, tarnGen_Param());

  // The part took ID_1, ID_2 and File_1; the documents follow in listing
  // order, each drawing a file number and then a node number.
  std::map<std::string, pugi::xml_node> nodesById;
  for (const char* container : {"ProductStructure", "MultiStructure"})
    for (const pugi::xml_node& node : Children(document, container)) nodesById[node.attribute("id").value()] = node;
  const std::vector<pugi::xml_node> files = Files(document);
  ASSERT_EQ(std::size(cases) + 1, files.size());
  std::vector<std::string> listed;
  for (const Case& c : cases) listed.push_back(c.file);
  std::sort(listed.begin(), listed.end());
  for (size_t i = 0; i < listed.size(); ++i) {
    const Case& c =
        *std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return listed[i] == k.file; });
    SCOPED_TRACE(c.file);
    const pugi::xml_node file = files[i + 1];
    const std::string fileId = "File_" + std::to_string(i + 2);
    const std::string nodeId = "ID_" + std::to_string(i + 3);
    EXPECT_EQ(fileId, file.attribute("id").value());
    EXPECT_EQ(c.file, Text(file, "Name"));
    EXPECT_EQ(c.file, Text(file, "Location"));
    EXPECT_EQ(c.format, Text(file, "Format"));
    ASSERT_TRUE(nodesById.count(nodeId));
    const pugi::xml_node node = nodesById[nodeId];
    EXPECT_EQ(c.tag, std::string(node.name()));
    EXPECT_EQ(c.container, std::string(node.parent().name()));
    EXPECT_EQ(c.name, Text(node, "Name"));
    EXPECT_EQ(c.name, Text(node, "ID"));
    EXPECT_EQ(fileId, Text(node, "FileRef"));
  }
}

// The update modes of the parameter record: three attributes on
// "ProductStructure", two more on the nodes of product documents only.
TEST(DocumentTest, UpdateModeAttributes) {
  struct Case {
    int32_t childMode, parameterMode, documentMode, objectMode, structureMode;
    const char* productStructure;
    const char* product;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 0,
       "ProductStructure updateChildMode=\"RemoveExistingNotProvided\" "
       "updateParameterRelationMode=\"RemoveExistingNotProvided\" "
       "updateDocumentRelationMode=\"RemovExistingNotProvided\"",
       "Product id=\"ID_1\" updateObjectMode=\"AddUpdate\" updateChildMode=\"RemoveExistingNotProvided\""},
      {2, 2, 2, 2, 1,
       "ProductStructure updateChildMode=\"IgnoreExistingNotProvided\" "
       "updateParameterRelationMode=\"IgnoreExistingNotProvided\" "
       "updateDocumentRelationMode=\"IgnoreExistingNotProvided\"",
       "Product id=\"ID_1\" VemraV5ComponentName=\"Pump\" ReconciliationMode=\"tarnMaster\" "
       "updateObjectMode=\"AddReference\" updateChildMode=\"IgnoreExistingNotProvided\""},
      {2, 0, 1, 3, 0,
       "ProductStructure updateChildMode=\"IgnoreExistingNotProvided\" "
       "updateDocumentRelationMode=\"RemovExistingNotProvided\"",
       "Product id=\"ID_1\" updateObjectMode=\"Reference\" updateChildMode=\"IgnoreExistingNotProvided\""},
      {3, -1, 5, 4, 0, "ProductStructure", "Product id=\"ID_1\" updateObjectMode=\"UpdateReference\""},
      {0, 0, 0, 5, 1, "ProductStructure",
       "Product id=\"ID_1\" VemraV5ComponentName=\"Pump\" ReconciliationMode=\"tarnMaster\""},
  };
  JobFolder job;
  // "Pump" sorts before "Seal": the product's node is ID_1 in both modes.
  job.Write("Pump.MORProduct",
            R"(<DesignDocument name="Pump"><Instance name="Seal.1" reference="Seal.MORPart"/></DesignDocument>)");
  job.Write("Seal.MORPart", R"(<DesignDocument name="Seal"/>)");
  job.Write("notes.txt", "n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productStructure);
    tarnGen_Param param;
    param.updateChildMode = c.childMode;
    param.updateParameterRelationMode = c.parameterMode;
    param.updateDocumentRelationMode = c.documentMode;
    param.updateObjectMode = c.objectMode;
    param.structureMode = c.structureMode;
    const pugi::xml_document document = BuildValid(job, param);
    const pugi::xml_node productStructure = document.document_element().child("ProductStructure");
    const std::string outline = Outline(productStructure);
    EXPECT_EQ(c.productStructure, outline.substr(0, outline.find('\n')));
    std::string productLine = Outline(productStructure.child("Product"));
    EXPECT_EQ(c.product, productLine.substr(0, productLine.find('\n')));
    // Nodes that are not product documents' never carry the update modes.
    for (const pugi::xml_node& node : Children(document, "ProductStructure")) {
      if (node == productStructure.child("Product")) continue;
      EXPECT_FALSE(node.attribute("updateObjectMode")) << node.name() << " " << node.attribute("id").value();
      EXPECT_FALSE(node.attribute("updateChildMode")) << node.name() << " " << node.attribute("id").value();
    }
  }
}

// "TimeModified" is written only when asked for; an instance carries its
// parent product's time, a representation its part's, a document node none.
TEST(DocumentTest, TimeModifiedOnAndOff) {
  JobFolder job;
  WritePump(job);
  SetModificationTime(job.path() / "Pump.MORProduct", kMarch2021);
  SetModificationTime(job.path() / "Housing.MORPart", kNovember2022);
  SetModificationTime(job.path() / "Impeller.MORPart", kNovember2022);

  auto times = [](const pugi::xml_document& document) {
    std::vector<std::string> lines;
    for (const char* container : {"ProductStructure", "MultiStructure"})
      for (const pugi::xml_node& node : Children(document, container))
        lines.push_back(std::string(node.name()) + " " + Text(node, "TimeModified") +
                        (node.child("TimeModified") ? "" : "(none)"));
    return lines;
  };

  tarnGen_Param param = StructureParam();
  param.writeTimeModified = 1;
  EXPECT_EQ((std::vector<std::string>{
                "Product 2021-03-04T06:07:05",
                "ProductInst 2021-03-04T06:07:05",
                "Product 2022-11-30T23:59:58",
                "Rep3DAggr 2022-11-30T23:59:58",
                "ProductInst 2021-03-04T06:07:05",
                "Product 2022-11-30T23:59:58",
                "Rep3DAggr 2022-11-30T23:59:58",
                "DefinitionForCADDoc (none)",
            }),
            times(BuildValid(job, param)));

  const Variables fixedDate{{"tarnGen_Date", std::string("fixed")}};
  const std::vector<std::string> fixed = times(BuildValid(job, param, fixedDate));
  EXPECT_EQ(8u, fixed.size());
  for (size_t i = 0; i + 1 < fixed.size(); ++i) EXPECT_EQ(" fixed", fixed[i].substr(fixed[i].find(' '))) << i;
  EXPECT_EQ("DefinitionForCADDoc (none)", fixed.back());

  param.writeTimeModified = 0;
  for (const std::string& line : times(BuildValid(job, param, fixedDate)))
    EXPECT_NE(std::string::npos, line.find("(none)")) << line;
}

// With "tarnGen_CustomUuid" set, two builds give the same document byte for
// byte, also from two folders in different places, with fingerprints on or
// off. Without it, the document nodes get new identifiers every time.
TEST(DocumentTest, CustomUuidMakesBuildsRepeatable) {
  auto bytes = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const Variables& variables : {ReadableIds("U-"), Variables{{"tarnGen_CustomUuid", std::string("seed")}}}) {
    JobFolder first;
    JobFolder second;
    WritePump(first);
    WritePump(second);
    BuildValid(first, StructureParam(), variables);
    const std::string once = bytes(first.Document());
    BuildValid(first, StructureParam(), variables);
    EXPECT_EQ(once, bytes(first.Document()));
    BuildValid(second, StructureParam(), variables);
    EXPECT_EQ(once, bytes(second.Document()));
  }

  JobFolder job;
  WritePump(job);
  const pugi::xml_document one = BuildValid(job, StructureParam());
  const pugi::xml_document two = BuildValid(job, StructureParam());
  const std::vector<pugi::xml_node> a = Children(one, "ProductStructure");
  const std::vector<pugi::xml_node> b = Children(two, "ProductStructure");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i + 1 < a.size(); ++i) EXPECT_EQ(NodeSummary(a[i]), NodeSummary(b[i]));
  EXPECT_NE(NodeSummary(a.back()), NodeSummary(b.back())) << "a document node's UUID is new in every build";
}

// An env whose variables change while the build runs: the seed is "A-" when
// first read and "B-" afterwards. It counts every read of each variable.
class ChangingVariablesEnv : public tarnxml::EnvWrapper {
 public:
  ChangingVariablesEnv() : EnvWrapper(tarnxml::Env::Default()) {}
  bool GetEnv(const std::string& name, std::string& value) override {
    const int read = ++reads[name];
    if (name == "tarnGen_CustomUuid") {
      value = read == 1 ? "A-" : "B-";
      return true;
    }
    if (name == "tarnGen_NoSha256") {
      value.clear();
      return read == 1;  // set, then unset
    }
    if (name == "tarnGen_Date") {
      value = read == 1 ? "2001-02-03T04:05:06" : "2009-09-09T09:09:09";
      return true;
    }
    return EnvWrapper::GetEnv(name, value);
  }
  std::map<std::string, int> reads;
};

// The variables that shape the document are read once, when the build
// starts: every identifier and time of one build sees the same values,
// however the environment changes while it runs.
TEST(DocumentTest, TheVariablesAreReadOnceWhenTheBuildStarts) {
  JobFolder job;
  WritePump(job);
  ChangingVariablesEnv env;
  {
    tarnxml::ScopedEnv scope(&env);
    tarnGen_Param param = StructureParam();
    param.writeTimeModified = 1;
    MORConverterTARNBuilder builder(MORUnicodeString(job.str()), param);
    ASSERT_EQ(S_OK, builder.Build());
  }
  for (const char* name : {"tarnGen_CustomUuid", "tarnGen_NoSha256", "tarnGen_Date"})
    EXPECT_EQ(1, env.reads[name]) << name;
  const std::string text = ReadWholeFile(job.Document());
  EXPECT_NE(std::string::npos, text.find("A-")) << "identifiers seeded by the first value, fingerprints off";
  EXPECT_EQ(std::string::npos, text.find("B-"));
  EXPECT_NE(std::string::npos, text.find("2001-02-03T04:05:06"));
  EXPECT_EQ(std::string::npos, text.find("2009-09-09"));
}

// An instance whose target document is missing gets no node and draws no
// number: the numbers of the next instance follow without a gap, and the
// product's "File" node still comes, also when the last instance is the
// missing one.
TEST(DocumentTest, UnresolvedInstanceIsSkipped) {
  JobFolder job;
  job.Write("Pump.MORProduct", R"(<DesignDocument name="Pump">
  <Instance name="Motor.1" reference="Motor.MORPart"/>
  <Instance name="Housing.1" reference="Housing.MORPart"/>
  <Instance name="Seal.1" reference="Seal.MORPart"/>
</DesignDocument>)");
  job.Write("Housing.MORPart", R"(<DesignDocument name="Housing"/>)");
  BuildRun run;
  const pugi::xml_document document = BuildValid(job, StructureParam(), ReadableIds("U-"), &run);
  EXPECT_EQ((std::vector<std::string>{
                "Product ID_1 @VemraV5ComponentName=Pump @ReconciliationMode=tarnMaster name=Pump FileRef=File_1 "
                "uid=U-Pump.MORProductref_BRV_KSQ_UUID",
                "ProductInst ID_2 @VemraV5ComponentName=Housing.1 name=Housing.1 Owned=ID_1 Instancing=ID_3 "
                "uid=U-Housing.1inst_BRV_KSQ_UUID",
                "Product ID_3 @VemraV5ComponentName=Housing name=Housing uid=U-Housing.MORPartref_BRV_KSQ_UUID",
                "Rep3DAggr ID_4 name=Housing Owned=ID_3 FileRef=File_2 uid=U-Housing.MORPartrep_BRV_KSQ_UUID",
            }),
            Summaries(Children(document, "ProductStructure")));
  EXPECT_EQ((std::vector<std::string>{"File_2 Housing.MORPart Housing.MORPart MORPart",
                                      "File_1 Pump.MORProduct Pump.MORProduct MORProduct"}),
            FileSummaries(document));
  EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Warning, "Motor.MORPart")) << run.MessagesText();
  EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Warning, "Seal.MORPart")) << run.MessagesText();
}

// A "File" node for a document outside the build folder, or in a subfolder
// of it, is written, with a warning (once per document) that the import will
// look for it by its bare name in the folder.
TEST(DocumentTest, WarnsAboutFilesOutsideTheBuildFolder) {
  JobFolder root;
  root.Write("job/Pump.MORProduct", R"(<DesignDocument name="Pump">
  <Instance name="Bolt.1" reference="../shared/Bolt.MORPart"/>
  <Instance name="Bolt.2" reference="../shared/Bolt.MORPart"/>
  <Instance name="Seal.1" reference="parts/Seal.MORPart"/>
  <Instance name="Housing.1" reference="Housing.MORPart"/>
</DesignDocument>)");
  root.Write("job/Housing.MORPart", R"(<DesignDocument name="Housing"/>)");
  root.Write("job/parts/Seal.MORPart", R"(<DesignDocument name="Seal"/>)");
  root.Write("shared/Bolt.MORPart", R"(<DesignDocument name="Bolt"/>)");
  const std::string folder = (root.path() / "job").generic_string();
  const BuildRun run = RunBuild(folder, StructureParam());
  ASSERT_EQ(S_OK, run.result) << run.MessagesText();
  EXPECT_EQ("", SchemaErrors(root.path() / "job" / "TARNXML.xml"));

  // One warning per document, each in its own words: outside the folder, or
  // in a subfolder of it (which the import does not look into either).
  std::vector<std::string> warnings;
  for (const tarnxml::Message& message : run.messages)
    if (message.severity == tarnxml::Severity::Warning &&
        tarnxml::MessageLine(message).find("the build folder") != std::string::npos)
      warnings.push_back(tarnxml::MessageLine(message));
  ASSERT_EQ(2u, warnings.size()) << run.MessagesText();
  EXPECT_EQ((root.path() / "shared" / "Bolt.MORPart").generic_string() + ": lies outside the build folder " + folder +
                "; the import will look for it in the build folder as \"Bolt.MORPart\"",
            warnings[0]);
  EXPECT_EQ((root.path() / "job" / "parts" / "Seal.MORPart").generic_string() +
                ": lies in the subfolder parts/ of the build folder; the import looks for it in the build folder as "
                "\"Seal.MORPart\"",
            warnings[1]);
  const pugi::xml_document document = ParseDocument(root.path() / "job" / "TARNXML.xml");
  EXPECT_EQ(5u, Files(document).size());
}

namespace {

// The calls a fault may hit without failing the build, because the build
// goes on without what they give: a modification time (the node then has
// none), a reference whose file cannot be checked (left out like one that is
// gone), and the folder sync after the document is in place.
bool FaultMayBeTolerated(tarnxml::Call call) {
  return call == tarnxml::Call::kCreateDescriptor || call == tarnxml::Call::kDescriptorModTime ||
         call == tarnxml::Call::kStat || call == tarnxml::Call::kFileAccess || call == tarnxml::Call::kDirSync;
}

}  // namespace

// A fault at any platform call either fails the build and leaves the folder
// exactly as it was (an earlier document included), or lets the build go on
// to a document that is still valid. A node or attribute that cannot be made
// is never left out: every failed element, text, attribute or append fails
// the build.
TEST(DocumentFaultTest, EveryFaultFailsCleanlyOrLeavesAValidDocument) {
  JobFolder job;
  WritePump(job);
  job.Write("TARNXML.xml", "<earlier/>\n");
  const std::map<std::string, std::string> before = job.Snapshot();
  const Variables variables = ReadableIds("U-");

  tarnxml::FaultEnv counting(tarnxml::Env::Default());
  ASSERT_EQ(S_OK, RunBuild(job.str(), StructureParam(), variables, &counting).result);
  const long total = counting.calls();
  ASSERT_GT(total, 100);
  for (tarnxml::Call call : {tarnxml::Call::kXmlCreateElement, tarnxml::Call::kXmlSetAttribute,
                             tarnxml::Call::kXmlAppendItem, tarnxml::Call::kXmlAppendChild, tarnxml::Call::kFileWrite,
                             tarnxml::Call::kRefName, tarnxml::Call::kInstReference})
    ASSERT_GT(counting.calls(call), 0) << tarnxml::CallName(call);

  for (long k = 1; k <= total; ++k) {
    job.Write("TARNXML.xml", "<earlier/>\n");
    tarnxml::FaultEnv fault(tarnxml::Env::Default());
    fault.FailAt(k);
    const BuildRun run = RunBuild(job.str(), StructureParam(), variables, &fault);
    ASSERT_TRUE(fault.fired()) << "call " << k;
    const std::string where = "call " + std::to_string(k) + " (" + tarnxml::CallName(fault.firedCall()) + ")";
    if (FAILED(run.result)) {
      EXPECT_EQ(before, job.Snapshot()) << where;
    } else {
      EXPECT_TRUE(FaultMayBeTolerated(fault.firedCall())) << where << " was ignored";
      EXPECT_EQ("", SchemaErrors(job.Document())) << where;
    }
  }
}

// A child that fails ends its parent's walk: its later siblings are not
// visited, and the failure is the build's result.
TEST(DocumentFaultTest, FailingChildEndsItsParentsWalk) {
  JobFolder job;
  job.Write("Pump.MORProduct", R"(<DesignDocument name="Pump">
  <Instance name="Housing.1" reference="Housing.MORPart"/>
  <Instance name="Impeller.1" reference="Impeller.MORPart"/>
  <Instance name="Seal.1" reference="Seal.MORPart"/>
</DesignDocument>)");
  for (const char* part : {"Housing", "Impeller", "Seal"})
    job.Write(std::string(part) + ".MORPart", std::string("<DesignDocument name=\"") + part + "\"/>");
  const std::map<std::string, std::string> before = job.Snapshot();

  tarnxml::FaultEnv counting(tarnxml::Env::Default());
  ASSERT_EQ(S_OK, RunBuild(job.str(), StructureParam(), Variables(), &counting).result);
  fs::remove(job.Document());
  const long names = counting.calls(tarnxml::Call::kRefName);
  const long instanceQueries = counting.calls(tarnxml::Call::kInstReference);
  ASSERT_EQ(4, names) << "one name per reference node";

  // The third name asked is Impeller's, the second child's.
  tarnxml::FaultEnv fault(tarnxml::Env::Default());
  fault.FailCallAt(tarnxml::Call::kRefName, 3);
  const BuildRun run = RunBuild(job.str(), StructureParam(), Variables(), &fault);
  ASSERT_TRUE(fault.fired());
  EXPECT_EQ(E_FAIL, run.result);
  EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, "Impeller.MORPart")) << run.MessagesText();
  EXPECT_EQ(before, job.Snapshot());
  // Seal's instance was never asked for its reference, nor Seal for its name.
  EXPECT_EQ(instanceQueries - 1, fault.calls(tarnxml::Call::kInstReference));
  EXPECT_EQ(3, fault.calls(tarnxml::Call::kRefName));
}

// A failed query for an instance's reference is a failure, not an instance
// without a reference.
TEST(DocumentFaultTest, FailedReferenceQueryIsNotASkip) {
  JobFolder job;
  WritePump(job);
  tarnxml::FaultEnv counting(tarnxml::Env::Default());
  ASSERT_EQ(S_OK, RunBuild(job.str(), StructureParam(), Variables(), &counting).result);
  // The node walk asks last, once per instance; fail its first question.
  tarnxml::FaultEnv fault(tarnxml::Env::Default());
  fault.FailCallAt(tarnxml::Call::kInstReference, counting.calls(tarnxml::Call::kInstReference) - 1);
  job.Write("TARNXML.xml", "<earlier/>");
  const BuildRun run = RunBuild(job.str(), StructureParam(), Variables(), &fault);
  ASSERT_TRUE(fault.fired());
  EXPECT_TRUE(FAILED(run.result));
  EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Error, "Pump.MORProduct")) << run.MessagesText();
  EXPECT_EQ("<earlier/>", job.Snapshot()["TARNXML.xml"]);
}

namespace {

// Checks that the entry and exit records of the node operations nest like
// calls; returns the exit records of `operation`.
std::vector<std::string> CheckNesting(const std::vector<std::string>& lines, const std::string& operation) {
  std::vector<std::string> open;
  std::vector<std::string> exits;
  for (const std::string& line : lines) {
    const std::string prefix = "tarnxml-trace: ";
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string record = line.substr(prefix.size());
    if (record.compare(0, 2, "> ") == 0) {
      open.push_back(record.substr(2));
    } else if (record.compare(0, 2, "< ") == 0) {
      const std::string rest = record.substr(2);
      const std::string name = rest.substr(0, rest.find(' '));
      EXPECT_FALSE(open.empty()) << "exit without entry: " << line;
      if (open.empty()) break;
      EXPECT_EQ(open.back(), name) << line;
      open.pop_back();
      if (name == operation) exits.push_back(rest.substr(rest.find(' ') + 1));
    }
  }
  EXPECT_TRUE(open.empty()) << "entries without exit, the last: " << (open.empty() ? "" : open.back());
  return exits;
}

}  // namespace

// Every way out of the node operations passes through their exit record: the
// instance without a reference (S_FALSE), the failing child and every caller
// above it (E_FAIL), and success.
TEST(DocumentTraceTest, EveryWayOutIsTraced) {
  JobFolder job;
  job.Write("Pump.MORProduct", R"(<DesignDocument name="Pump">
  <Instance name="Motor.1" reference="Motor.MORPart"/>
  <Instance name="Housing.1" reference="Housing.MORPart"/>
</DesignDocument>)");
  job.Write("Housing.MORPart", R"(<DesignDocument name="Housing"/>)");

  tarnxml::SetTraceEnabled(true);
  const BuildRun run = RunBuild(job.str(), StructureParam());
  ASSERT_EQ(S_OK, run.result);
  EXPECT_EQ((std::vector<std::string>{"0x00000001", "0x00000000"}),
            CheckNesting(run.trace, "MORConverterTARNBuilder::_AddInstanceToXML"));
  EXPECT_EQ((std::vector<std::string>{"0x00000000", "0x00000000"}),
            CheckNesting(run.trace, "MORConverterTARNBuilder::_AddReferenceToXML"));

  // Housing's description fails: its reference call, the instance above it
  // and the product's call all leave with E_FAIL.
  tarnxml::FaultEnv fault(tarnxml::Env::Default());
  fault.FailCallAt(tarnxml::Call::kRefDescription, 2);
  const BuildRun failing = RunBuild(job.str(), StructureParam(), Variables(), &fault);
  tarnxml::SetTraceEnabled(false);
  EXPECT_EQ(E_FAIL, failing.result);
  ASSERT_TRUE(fault.fired());
  EXPECT_EQ((std::vector<std::string>{"0x00000001", "0x80004005"}),
            CheckNesting(failing.trace, "MORConverterTARNBuilder::_AddInstanceToXML"));
  EXPECT_EQ((std::vector<std::string>{"0x80004005", "0x80004005"}),
            CheckNesting(failing.trace, "MORConverterTARNBuilder::_AddReferenceToXML"));
}

// The example job folder of the repository builds in structure mode into a
// valid document that holds every kind of node, and replaces the earlier
// document it holds without reading it.
TEST(DocumentExampleTest, CityBikeBuildsInStructureMode) {
  JobFolder job;
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", job.path(), fs::copy_options::recursive);
  BuildRun run;
  const pugi::xml_document document = BuildValid(job, StructureParam(), ReadableIds("U-"), &run);
  EXPECT_TRUE(run.HasMessage(tarnxml::Severity::Warning, "DynamoLight.MORPart")) << run.MessagesText();

  std::map<std::string, std::vector<std::string>> byTag;
  for (const char* container : {"ProductStructure", "MultiStructure"})
    for (const pugi::xml_node& node : Children(document, container))
      byTag[std::string(container) + "/" + node.name()].push_back(Text(node, "Name"));
  // The wheel is used twice, with its parts; the saddle is a component.
  EXPECT_EQ((std::vector<std::string>{"CityBike", "Frame", "Wheel", "Rim", "Hub", "Wheel", "Rim", "Hub", "Drivetrain",
                                      "Crankset", "Chain", "SaddleAssembly", "SeatPost"}),
            byTag["ProductStructure/Product"]);
  EXPECT_EQ((std::vector<std::string>{"FrameDrawing"}), byTag["ProductStructure/Drawing"]);
  EXPECT_EQ((std::vector<std::string>{"FinalAssembly"}), byTag["MultiStructure/ManufacturingContext"]);
  EXPECT_EQ((std::vector<std::string>{"BillOfMaterials", "assembly_notes", "frame_alloys"}),
            byTag["ProductStructure/DefinitionForCADDoc"]);
  EXPECT_EQ((std::vector<std::string>{"fasteners"}), byTag["ProductStructure/ClassificationForCADDoc"]);
  EXPECT_EQ((std::vector<std::string>{"README", "owner_manual"}), byTag["MultiStructure/Document"]);
  EXPECT_EQ((std::vector<std::string>{"Frame", "Rim", "Hub", "Rim", "Hub", "Crankset", "Chain", "SeatPost"}),
            byTag["ProductStructure/Rep3DAggr"]);
  EXPECT_EQ(12u, byTag["ProductStructure/ProductInst"].size());
}

// The command on the example job: the document's path on standard output,
// the unresolved instance as a warning on standard error, a valid document.
// On a structure that reaches itself: exit status 1, the cycle named in an
// error line, and the earlier document left as it was.
TEST(DocumentCommandTest, BuildOfTheExampleAndOfACycle) {
  JobFolder job;
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", job.path(), fs::copy_options::recursive);
  ProgramRun run = Tarnxml({"build", job.str(), "--structure"});
  ASSERT_EQ("", run.failure);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(job.Document().generic_string() + "\n", run.out);
  bool warned = false;
  for (const std::string& line : run.ErrLines())
    warned =
        warned || (line.rfind("tarnxml: warning: ", 0) == 0 && line.find("DynamoLight.MORPart") != std::string::npos);
  EXPECT_TRUE(warned) << run.err;
  EXPECT_EQ("", SchemaErrors(job.Document()));

  JobFolder loop;
  loop.Write("Frame.MORProduct",
             R"(<DesignDocument name="Frame"><Instance name="Fork.1" reference="Fork.MORProduct"/></DesignDocument>)");
  loop.Write("Fork.MORProduct",
             R"(<DesignDocument name="Fork"><Instance name="Frame.1" reference="Frame.MORProduct"/></DesignDocument>)");
  loop.Write("TARNXML.xml", "<earlier/>");
  run = Tarnxml({"build", loop.str(), "--structure"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  bool named = false;
  for (const std::string& line : run.ErrLines())
    named = named || (line.rfind("tarnxml: error: ", 0) == 0 && line.find("Frame.MORProduct") != std::string::npos &&
                      line.find("Fork.MORProduct") != std::string::npos);
  EXPECT_TRUE(named) << run.err;
  EXPECT_EQ("<earlier/>", loop.Snapshot()["TARNXML.xml"]);
}
