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

std::string SharedAssemblies(const std::string& topFile) {
  std::string ps = Reference("T", "uT", "T", topFile) + Instance("t1", "A.1", "T", "A1") +
                   Instance("t2", "A.2", "T", "A2") + Instance("t3", "B.1", "T", "B") + Reference("A1", "uA", "A") +
                   Reference("A2", "uA", "A") + Reference("A3", "uA", "A") + Reference("B", "uB", "B");
  for (const char* a : {"A1", "A2", "A3"}) {
    std::string n(a);
    ps += Instance(n + "p1", "P.1", n, "P") + Instance(n + "p2", "P.2", n, "P") + Instance(n + "p3", "P.3", n, "P") +
          Instance(n + "q1", "Q.1", n, "Q");
  }
  return ps + Instance("b1", "A.1", "B", "A3") + Instance("b2", "P.1", "B", "P") + Instance("b3", "P.2", "B", "P");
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
  const tarnxml::Status status = tarnxml::ParseExchangeDocument(text, "TARNXML.xml", document);
  EXPECT_TRUE(status.ok()) << status.message;
  return document;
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
  std::ofstream(file, std::ios::trunc) << contents;
}

}  // namespace tarnxml_test
