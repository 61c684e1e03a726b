// Parts written in the encodings desktop design tools use build, and their
// names come out right, as UTF-8, in the written document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Little-endian UTF-16 of a text of code points below U+0100, with its mark.
std::string Utf16LE(const std::string& latin1) {
  std::string out = "\xFF\xFE";
  for (char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(EncodingTest, PartsInLatin1Windows1252AndUtf16BuildWithTheirNames) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path job = fs::path(scratch.path()) / "job";
  fs::create_directories(job);
  const std::string decl = "<?xml version=\"1.0\" encoding=\"";
  WriteFile(job / "Latin.MORPart", decl +
                                       "ISO-8859-1\"?>\n<DesignDocument name=\"Pi\xE8"
                                       "ce\"/>\n");
  WriteFile(job / "Windows.MORPart", decl + "windows-1252\"?>\n<DesignDocument name=\"Z\xE4hler \x80\"/>\n");
  WriteFile(job / "Wide.MORPart", Utf16LE(decl + "UTF-16\"?>\n<DesignDocument name=\"\xD8"
                                                 "20 Welle\"/>\n"));
  const ProgramRun run = Tarnxml({"build", job.string(), "--quiet"});
  ASSERT_EQ(0, run.status) << run.failure << run.err;
  const std::string written = ReadWholeFile(job / "TARNXML.xml");
  for (const char* name : {"<Name>Pi\xC3\xA8"
                           "ce</Name>",
                           "<Name>Z\xC3\xA4hler \xE2\x82\xAC</Name>",
                           "<Name>\xC3\x98"
                           "20 Welle</Name>"})
    EXPECT_NE(std::string::npos, written.find(name)) << name;
}

}  // namespace
