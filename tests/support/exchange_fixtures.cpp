#include "support/exchange_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace tarnxml_test {

namespace fs = std::filesystem;

std::string Reference(const std::string& id, const std::string& uid, const std::string& name, const std::string& file,
                      const std::string& idItem) {
  std::string xml = "    <Product id=\"" + id + "\"><UniqueID External=\"" + uid + "\"/><ID>" +
                    (idItem.empty() ? name : idItem) + "</ID><Name>" + name + "</Name>";
  if (!file.empty()) xml += "<FileRef>" + file + "</FileRef>";
  return xml + "</Product>\n";
}

std::string Part(const std::string& id, const std::string& uid, const std::string& name, const std::string& file,
                 const std::string& idItem) {
  return Reference(id, uid, name, "", idItem) + "    <Rep3DAggr id=\"" + id + "r\"><UniqueID External=\"r" + uid +
         "\"/><Name>" + name + "</Name><Owned>" + id + "</Owned><FileRef>" + file + "</FileRef></Rep3DAggr>\n";
}

std::string Instance(const std::string& id, const std::string& name, const std::string& owner,
                     const std::string& target) {
  return "    <ProductInst id=\"" + id + "\"><UniqueID External=\"i" + id + "\"/><Name>" + name + "</Name><Owned>" +
         owner + "</Owned><Instancing>" + target + "</Instancing></ProductInst>\n";
}

std::string FileEntry(const std::string& id, const std::string& name) {
  return "  <File id=\"" + id + "\"><Name>" + name + "</Name><Location>" + name +
         "</Location><Format>x</Format></File>\n";
}

std::string Document(const std::string& productStructure, const std::string& files) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<TARNXML schemaVersion=\"2\" xmlns=\"http://tarnxml.example/xsd/TARNXML\">\n  <ProductStructure>\n" +
         productStructure + "  </ProductStructure>\n  <MultiStructure/>\n" + files + "</TARNXML>\n";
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

std::unique_ptr<tarnxml::ExchangeDocument> Parse(const std::string& text) {
  ScratchFolder folder;
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document =
      tarnxml::ExchangeDocument::Read(folder.Write("TARNXML.xml", text), &messages);
  EXPECT_TRUE(document) << (messages.empty() ? std::string("no message") : messages.front().text);
  return document;
}

ProgramRun Tarnxml(const std::vector<std::string>& args, const std::string& seed) {
  ProgramOptions options;
  options.env["tarnGen_Date"] = std::nullopt;
  options.env["tarnGen_NoSha256"] = std::nullopt;
  options.env["tarnGen_CustomUuid"] = seed.empty() ? std::optional<std::string>() : seed;
  ProgramRun run = RunProgram(TARNXML_PROGRAM, args, options);
  EXPECT_EQ("", run.failure);
  return run;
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
  ProgramRun run = Tarnxml(args, seed);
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
