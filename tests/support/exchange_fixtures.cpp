#include "support/exchange_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace tarnxml_test {

namespace fs = std::filesystem;

std::string NodeElement(const std::string& tag, const std::string& id, const NodeFields& fields) {
  std::string xml = "    <" + tag + " id=\"" + id + "\">\n";
  const auto child = [&xml](const std::string& name, const std::string& text) {
    if (!text.empty()) xml += "      <" + name + ">" + text + "</" + name + ">\n";
  };
  if (!fields.uniqueId.empty()) xml += "      <UniqueID External=\"" + fields.uniqueId + "\" />\n";
  child("ID", fields.idItem);
  child("Name", fields.name);
  xml += fields.items;
  child("Owned", fields.owned);
  child("Instancing", fields.instancing);
  child("FileRef", fields.fileRef);
  return xml + "    </" + tag + ">\n";
}

std::string Node(const std::string& tag, const std::string& id, const std::string& name, const std::string& owned,
                 const std::string& instancing, const std::string& fileRef) {
  // An empty name is still written: the reader must tell it from none.
  NodeFields fields{
      name + "_BRV_KSQ_UUID", name, name, "      <SecurityLevel>0</SecurityLevel>\n", owned, instancing, fileRef};
  if (name.empty()) fields.items = "      <Name></Name>\n" + fields.items;
  return NodeElement(tag, id, fields);
}

std::string Reference(const std::string& id, const std::string& uid, const std::string& name, const std::string& file,
                      const std::string& idItem) {
  return NodeElement("Product", id, {uid, idItem.empty() ? name : idItem, name, "", "", "", file});
}

std::string Part(const std::string& id, const std::string& uid, const std::string& name, const std::string& file,
                 const std::string& idItem) {
  return Reference(id, uid, name, "", idItem) +
         NodeElement("Rep3DAggr", id + "r", {"r" + uid, "", name, "", id, "", file});
}

std::string Instance(const std::string& id, const std::string& name, const std::string& owner,
                     const std::string& target) {
  return NodeElement("ProductInst", id, {"i" + id, "", name, "", owner, target, ""});
}

std::string FileEntry(const std::string& id, const std::string& name, const std::string& format) {
  return "  <File id=\"" + id + "\">\n    <Name>" + name + "</Name>\n    <Location>" + name +
         "</Location>\n    <Format>" + format + "</Format>\n  </File>\n";
}

const char kExchangeHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TARNXML xsi:schemaLocation=\"http://tarnxml.example/xsd/TARNXML TARNXML.xsd\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" schemaVersion=\"2\" "
    "xmlns=\"http://tarnxml.example/xsd/TARNXML\">\n";

std::string Document(const std::string& productStructure, const std::string& files, const std::string& multiStructure) {
  return std::string(kExchangeHead) + "  <ProductStructure>\n" + productStructure + "  </ProductStructure>\n" +
         (multiStructure.empty() ? "  <MultiStructure/>\n"
                                 : "  <MultiStructure>\n" + multiStructure + "  </MultiStructure>\n") +
         files + "</TARNXML>\n";
}

const char kProductWithTwoParts[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<TARNXML xsi:schemaLocation="http://tarnxml.example/xsd/TARNXML TARNXML.xsd" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" schemaVersion="2" xmlns="http://tarnxml.example/xsd/TARNXML">
  <ProductStructure>
    <Product id="ID_1" VemraV5ComponentName="P" ReconciliationMode="tarnMaster">
      <UniqueID External="6a1f_BRV_KSQ_UUID" />
      <ID>P</ID>
      <Name>P</Name>
      <Description>Top product</Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_6a1f_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <FileRef>File_1</FileRef>
    </Product>
    <ProductInst id="ID_2" VemraV5ComponentName="A.1">
      <UniqueID External="90c2_BRV_KSQ_UUID" />
      <ID>A.1</ID>
      <Name>A.1</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle></Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_90c2_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_1</Owned>
      <Instancing>ID_3</Instancing>
    </ProductInst>
    <Product id="ID_3" VemraV5ComponentName="A">
      <UniqueID External="11aa_BRV_KSQ_UUID" />
      <ID>A</ID>
      <Name>A</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_11aa_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
    </Product>
    <Rep3DAggr id="ID_4">
      <UniqueID External="22bb_BRV_KSQ_UUID" />
      <ID>A</ID>
      <Name>A</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_22bb_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_3</Owned>
      <FileRef>File_2</FileRef>
    </Rep3DAggr>
    <ProductInst id="ID_5" VemraV5ComponentName="B.1">
      <UniqueID External="33cc_BRV_KSQ_UUID" />
      <ID>B.1</ID>
      <Name>B.1</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle></Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_33cc_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_1</Owned>
      <Instancing>ID_6</Instancing>
    </ProductInst>
    <Product id="ID_6" VemraV5ComponentName="B">
      <UniqueID External="44dd_BRV_KSQ_UUID" />
      <ID>B</ID>
      <Name>B</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_44dd_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
    </Product>
    <Rep3DAggr id="ID_7">
      <UniqueID External="55ee_BRV_KSQ_UUID" />
      <ID>B</ID>
      <Name>B</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_55ee_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName>---</RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <Owned>ID_6</Owned>
      <FileRef>File_3</FileRef>
    </Rep3DAggr>
    <DefinitionForCADDoc id="ID_8" VemraV5ComponentName="sheet">
      <UniqueID External="66ff_BRV_KSQ_UUID" />
      <ID>sheet</ID>
      <Name>sheet</Name>
      <Description></Description>
      <Maturity></Maturity>
      <Lifecycle>HOXA_SMB_Definition</Lifecycle>
      <RevisionIndex>1</RevisionIndex>
      <RevisionFamily>fam_66ff_BRV_KSQ_UUID</RevisionFamily>
      <RevisionName></RevisionName>
      <SecurityLevel>0</SecurityLevel>
      <FileRef>File_4</FileRef>
    </DefinitionForCADDoc>
  </ProductStructure>
  <MultiStructure />
  <File id="File_2">
    <Name>A.MORPart</Name>
    <Location>A.MORPart</Location>
    <Format>MORPart</Format>
  </File>
  <File id="File_3">
    <Name>B.MORPart</Name>
    <Location>B.MORPart</Location>
    <Format>MORPart</Format>
  </File>
  <File id="File_1">
    <Name>P.MORProduct</Name>
    <Location>P.MORProduct</Location>
    <Format>MORProduct</Format>
  </File>
  <File id="File_4">
    <Name>sheet.xlsx</Name>
    <Location>sheet.xlsx</Location>
    <Format>xlsx</Format>
  </File>
</TARNXML>
)";

std::string SharedAssemblies(const std::string& topFile) {
  // T places A through the copies A1 and A2, and B places A3. The copies share the UniqueID uA but
  // have separate ids, so each placement leads to a node of its own.
  std::string ps = Reference("T", "uT", "T", topFile) + Instance("t1", "A.1", "T", "A1") +
                   Instance("t2", "A.2", "T", "A2") + Instance("t3", "B.1", "T", "B") + Reference("A1", "uA", "A") +
                   Reference("A2", "uA", "A") + Reference("A3", "uA", "A") + Reference("B", "uB", "B");
  for (const char* a : {"A1", "A2", "A3"}) {
    std::string n(a);
    // The copy's id starts each instance id, which keeps them unique: A1p1, A2p1, A3p1. Instance
    // derives the UniqueID from the id, so these differ between copies (iA1p1, iA2p1) although the
    // copies share theirs.
    ps += Instance(n + "p1", "P.1", n, "P") + Instance(n + "p2", "P.2", n, "P") + Instance(n + "p3", "P.3", n, "P") +
          Instance(n + "q1", "Q.1", n, "Q");
  }
  return ps + Instance("b1", "A.1", "B", "A3") + Instance("b2", "P.1", "B", "P") + Instance("b3", "P.2", "B", "P");
}

std::string SharedStructure(const std::string& partName, const std::string& partId, const std::string& partFile,
                            const std::string& topFile) {
  std::string files = FileEntry("FP", partFile) + FileEntry("FQ", "Q.MORPart");
  if (!topFile.empty()) files = FileEntry("FT", topFile) + files;
  const std::string ps = SharedAssemblies(topFile.empty() ? "" : "FT") + Part("P", "uP", partName, "FP", partId) +
                         Part("Q", "uQ", "Q", "FQ");
  return Document(ps, files);
}

std::string Housing(int housings, int bolts, int washers, const std::string& boltName, bool nutInTop) {
  std::string ps = Reference("T", "uT", "Bike");
  for (int i = 0; i < housings; ++i)
    ps += Instance("th" + std::to_string(i), "Housing." + std::to_string(i + 1), "T", "H");
  if (nutInTop) ps += Instance("n1", "Nut.1", "T", "N");
  ps += Reference("H", "uH", "Housing");
  for (int i = 0; i < bolts; ++i) ps += Instance("hb" + std::to_string(i), "Bolt." + std::to_string(i + 1), "H", "B");
  for (int i = 0; i < washers; ++i)
    ps += Instance("hw" + std::to_string(i), "Washer." + std::to_string(i + 1), "H", "W");
  if (!nutInTop) ps += Instance("n1", "Nut.1", "H", "N");
  ps += Part("B", "uB", boltName, "F1") + Part("W", "uW", "Washer", "F1") + Part("N", "uN", "Nut", "F1");
  return Document(ps, FileEntry("F1", "parts.MORPart"));
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::unique_ptr<tarnxml::ExchangeDocument> ExchangeDocumentOf(const std::string& text) {
  ScratchFolder folder;
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document =
      tarnxml::ExchangeDocument::Read(folder.Write("TARNXML.xml", text), &messages);
  EXPECT_TRUE(document) << (messages.empty() ? std::string("no message") : messages.front().text);
  return document;
}

tarnxml::ExchangeData ExchangeDataOf(const std::string& text) {
  tarnxml::ExchangeData document;
  const tarnxml::ViewStatus status = tarnxml::ParseExchangeDocument(text, "TARNXML.xml", document);
  EXPECT_TRUE(status.ok()) << status.AsLine();
  return document;
}

std::vector<tarnxml::BomRow> BomOf(const tarnxml::ExchangeDocument& document, bool flat) {
  std::vector<tarnxml::Message> messages;
  std::vector<tarnxml::BomRow> rows = document.BillOfMaterials(flat, &messages);
  EXPECT_TRUE(messages.empty()) << messages[0].text;
  return rows;
}

std::vector<std::string> BomLines(const std::vector<tarnxml::BomRow>& rows) {
  std::vector<std::string> out;
  for (const tarnxml::BomRow& row : rows)
    out.push_back(std::to_string(row.level) + " " + row.name + " " + std::to_string(row.quantity));
  return out;
}

ProgramOptions SeededIds(const std::string& seed) {
  ProgramOptions options;
  if (!seed.empty()) options.env["tarnGen_CustomUuid"] = seed;
  return options;
}

std::string BuiltExampleCopy(const ScratchFolder& scratch, const std::string& name, const std::string& seed,
                             const std::function<void(const fs::path&)>& edit,
                             const std::vector<std::string>& options) {
  const fs::path to = fs::path(scratch.path()) / name;
  fs::copy(fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike", to, fs::copy_options::recursive);
  if (edit) edit(to);
  std::vector<std::string> args = {"build", "--structure", "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(to.generic_string());
  ProgramRun run = Tarnxml(args, SeededIds(seed));
  EXPECT_EQ(0, run.status) << run.err;
  return to.generic_string();
}

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string contents = ReadWholeFile(file);
  const size_t at = contents.find(from);
  ASSERT_NE(std::string::npos, at) << file;
  contents.replace(at, from.size(), to);
  WriteFile(file, contents);
}

void ReadmeAfter(const fs::path& job) {
  Replace(job / "Frame.MORPart", "name=\"Frame\"", "name=\"AlloyFrame\"");
  Replace(job / "CityBike.MORProduct", "<Instance name=\"Drivetrain.1\"",
          "<Instance name=\"Spare.1\" reference=\"Chain.MORPart\"/>\n  <Instance name=\"Drivetrain.1\"");
  fs::remove(job / "owner_manual.pdf");
}

}  // namespace tarnxml_test
