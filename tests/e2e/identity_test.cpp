// Identities of elements without a uuid follow their names, not their
// places: an edit of a product document shows in `tarnxml diff` as exactly
// that edit, and no other instance changes identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// A product document of the given instance lines and a component holding
// two bolts, with every part it names.
std::string Product(const std::vector<std::string>& lines) {
  std::string text = "<DesignDocument name=\"Cover\">\n";
  for (const std::string& line : lines) text += "  " + line + "\n";
  text +=
      "  <Instance name=\"Shaft.1\" reference=\"#shaft\"/>\n"
      "  <Component id=\"shaft\" name=\"ShaftAssy\">\n"
      "    <Instance name=\"Bolt.1\" reference=\"Bolt.MORPart\"/>\n"
      "    <Instance name=\"Bolt.2\" reference=\"Bolt.MORPart\"/>\n"
      "  </Component>\n"
      "</DesignDocument>\n";
  return text;
}

std::string Placing(const std::string& name, const std::string& part) {
  return "<Instance" + (name.empty() ? std::string() : " name=\"" + name + "\"") + " reference=\"" + part +
         ".MORPart\"/>";
}

// Builds a job folder holding the product in structure mode; the document's
// path, or "" (with a test failure) when the build fails.
std::string BuildJob(const fs::path& job, const std::vector<std::string>& lines) {
  for (const char* part : {"Plate", "Bolt", "Nut", "Seal", "Washer"})
    WriteFile(job / (std::string(part) + ".MORPart"), "<DesignDocument name=\"" + std::string(part) + "\"/>\n");
  WriteFile(job / "Cover.MORProduct", Product(lines));
  const ProgramRun run = Tarnxml({"build", job.string(), "--structure", "--quiet"});
  EXPECT_EQ(0, run.status) << run.failure << run.err;
  return run.status == 0 ? (job / "TARNXML.xml").string() : std::string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct EditCase {
  const char* label;
  std::vector<std::string> before;
  std::vector<std::string> after;
  // The lines of `diff` before its summary; none when nothing changed.
  std::vector<std::string> changes;
};

TEST(IdentityTest, DiffOfAnEditShowsExactlyTheEdit) {
  const std::string plate = Placing("Plate.1", "Plate"), nut = Placing("Nut.1", "Nut"),
                    seal = Placing("Seal.1", "Seal"), washer = Placing("Washer.1", "Washer");
  const std::string bolt = Placing("Bolt.1", "Bolt");
  const std::string boltWithText = "<Instance name=\"Bolt.1\" reference=\"Bolt.MORPart\" description=\"long\"/>";
  const std::string nameless = Placing("", "Seal"), namelessNut = Placing("", "Nut");
  const std::vector<EditCase> cases = {
      {"insert at the top", {plate, nut, seal}, {washer, plate, nut, seal}, {"added instance Washer.1 under Cover"}},
      {"insert in the middle", {plate, nut, seal}, {plate, washer, nut, seal}, {"added instance Washer.1 under Cover"}},
      {"insert at the end", {plate, nut, seal}, {plate, nut, seal, washer}, {"added instance Washer.1 under Cover"}},
      {"remove", {plate, nut, seal}, {plate, seal}, {"removed instance Nut.1 under Cover"}},
      {"swap", {plate, nut, seal}, {plate, seal, nut}, {}},
      {"rename",
       {plate, nut, seal},
       {plate, Placing("Nut.7", "Nut"), seal},
       {"removed instance Nut.1 under Cover", "added instance Nut.7 under Cover"}},
      // Two of one name are told apart by their order among themselves: the
      // second goes, whatever stands between them.
      {"second of two same-named", {bolt, plate, boltWithText}, {bolt, plate}, {"removed instance Bolt.1 under Cover"}},
      {"insert before two same-named", {bolt, bolt}, {washer, bolt, bolt}, {"added instance Washer.1 under Cover"}},
      {"insert before nameless",
       {nameless, namelessNut},
       {plate, nameless, namelessNut},
       {"added instance Plate.1 under Cover"}},
      {"insert a nameless before named", {plate, nut}, {nameless, plate, nut}, {"added instance \"\" under Cover"}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string before = BuildJob(fs::path(scratch.path()) / "before", c.before);
    const std::string after = BuildJob(fs::path(scratch.path()) / "after", c.after);
    ASSERT_FALSE(before.empty() || after.empty());
    const ProgramRun diff = Tarnxml({"diff", before, after});
    ASSERT_EQ(c.changes.empty() ? 0 : 1, diff.status) << diff.failure << diff.out << diff.err;
    std::vector<std::string> lines = Lines(diff.out);
    if (!c.changes.empty()) {
      ASSERT_FALSE(lines.empty());
      lines.pop_back();  // the summary
    }
    EXPECT_EQ(c.changes, lines) << diff.out;
  }
}

// An instance without a uuid moved to another document gets a new identity:
// diff reports it removed and added, as the import sees it, and notes the
// pair; one with a uuid is matched and reported moved.
TEST(IdentityTest, DiffNotesAnInstanceThatLooksMovedToAnotherDocument) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root(scratch.path());
  auto job = [&root](const char* name, const std::string& cover, const std::string& shaft) {
    const fs::path folder = root / name;
    WriteFile(folder / "Seal.MORPart", "<DesignDocument name=\"Seal\"/>\n");
    WriteFile(folder / "Gearbox.MORProduct",
              "<DesignDocument name=\"Gearbox\">\n  <Instance name=\"Cover.1\" reference=\"Cover.MORProduct\"/>\n"
              "  <Instance name=\"Shaft.1\" reference=\"ShaftAssy.MORProduct\"/>\n</DesignDocument>\n");
    WriteFile(folder / "Cover.MORProduct", "<DesignDocument name=\"Cover\">\n" + cover + "</DesignDocument>\n");
    WriteFile(folder / "ShaftAssy.MORProduct", "<DesignDocument name=\"ShaftAssy\">\n" + shaft + "</DesignDocument>\n");
    const ProgramRun run = Tarnxml({"build", folder.string(), "--structure", "--quiet"});
    EXPECT_EQ(0, run.status) << run.err;
    return (folder / "TARNXML.xml").string();
  };
  const std::string seal = "  <Instance name=\"Seal.1\" reference=\"Seal.MORPart\"/>\n";
  const std::string sealWithUuid =
      "  <Instance name=\"Seal.2\" reference=\"Seal.MORPart\" uuid=\"0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f\"/>\n";
  const std::string before = job("before", seal + sealWithUuid, "");
  const std::string after = job("after", "", seal + sealWithUuid);
  const ProgramRun diff = Tarnxml({"diff", before, after});
  EXPECT_EQ(1, diff.status) << diff.err;
  EXPECT_EQ((std::vector<std::string>{
                "removed instance Seal.1 under Cover",
                "added instance Seal.1 under ShaftAssy",
                "moved instance Seal.2: from Cover to ShaftAssy",
                "note: instance Seal.1 (Seal.MORPart) looks moved from Cover to ShaftAssy; without a uuid its identity "
                "follows its document",
                "note: 1 instance looks moved; the import removes and re-adds each (a uuid attribute keeps an "
                "instance's identity when it moves)",
                "1 node added, 1 removed, 0 changed, 1 moved; 0 files added, 0 removed; 0 modes changed",
            }),
            Lines(diff.out));
  const ProgramRun json = Tarnxml({"diff", before, after, "--json"});
  EXPECT_NE(
      std::string::npos,
      json.out.find(R"("looksMoved":[{"name":"Seal.1","places":"Seal.MORPart","from":"Cover","to":"ShaftAssy"}])"))
      << json.out;
}

}  // namespace
