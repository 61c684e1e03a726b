// Bad and awkward inputs through the real program, `tarnxml build FOLDER
// --structure`, one table row each: the exit status, the message the user
// reads, and that nothing is lost. Every folder holds an earlier TARNXML.xml
// first; a failed build must leave the whole folder as it was, a successful
// one must replace the document with a complete, valid one and leave every
// other file alone.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "support/ScratchFolder.h"
#include "support/document_check.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

const char kProgram[] = TARNXML_PROGRAM;
const char kEarlier[] = "<?xml version=\"1.0\"?>\n<TARNXML><!-- an earlier document --></TARNXML>\n";
const int kDepthLimit = TARNBuilderImpl::kMaxStructureDepth;

// Every entry below `folder` without following links: a file's bytes, a
// link's target, a folder's mode (so that a permission change shows).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).string();
    const fs::file_status status = it->symlink_status(error);
    if (fs::is_symlink(status)) {
      entries[name] = "link -> " + fs::read_symlink(it->path(), error).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      entries[name] = in ? bytes.str() : std::string("(unreadable)");
    } else if (fs::is_directory(status)) {
      entries[name + "/"] = "folder";
    }
  }
  if (error) entries["(error)"] = error.message();
  return entries;
}

std::string Design(const std::string& body, const std::string& rootAttributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DesignDocument" + rootAttributes + ">\n" + body +
         "</DesignDocument>\n";
}

// A chain of `levels` product documents, each placing the next, down to a part.
void WriteChain(const ScratchFolder& job, int levels) {
  for (int i = 1; i < levels; ++i) {
    const std::string next = i + 1 < levels ? "L" + std::to_string(i + 1) + ".MORProduct" : "Leaf.MORPart";
    job.Write("L" + std::to_string(i) + ".MORProduct",
              Design("  <Instance name=\"I" + std::to_string(i) + "\" reference=\"" + next + "\"/>\n"));
  }
  job.Write("Leaf.MORPart", Design(""));
}

// The texts of every "Name" element of a document and its product nodes'
// component-name attributes.
std::vector<std::string> NamesIn(const pugi::xml_document& document) {
  std::vector<std::string> names;
  for (const pugi::xpath_node& found : document.select_nodes("//Name")) names.push_back(found.node().text().get());
  for (const pugi::xpath_node& found : document.select_nodes("//@VemraV5ComponentName"))
    names.push_back(found.attribute().value());
  return names;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

struct Case {
  const char* name;
  std::function<void(const ScratchFolder&)> arrange;
  int status;
  // Texts that standard error must hold.
  std::vector<std::string> messages;
  // Further checks of a successful build's folder and output.
  std::function<void(const ScratchFolder&, const ProgramRun&)> check;
  // Large documents are checked through the program's own summary and a
  // parse instead of the (slow) schema validator.
  bool validate = true;
};

// How the program is run as a user without root's rights.
struct Unprivileged {
  std::vector<std::string> prefix;  // before the program
  std::string impossible;           // why it cannot be done, when it cannot
};

Unprivileged HowToDropRights() {
  Unprivileged how;
#if defined(_WIN32)
  how.impossible =
      "takes rights away through mode bits and a second user (POSIX); a Windows access list is not "
      "applied by Wine";
  return how;
#else
  if (::geteuid() != 0) return how;  // not root: permissions hold as they are
  const char* setpriv = "/usr/bin/setpriv";
  if (::access(setpriv, X_OK) != 0) {
    how.impossible = "running as root and /usr/bin/setpriv is not there to drop root's rights";
    return how;
  }
  how.prefix = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  std::vector<std::string> args(how.prefix.begin() + 1, how.prefix.end());
  args.push_back(kProgram);
  args.push_back("--version");
  const ProgramRun probe = RunProgram(setpriv, args);
  if (probe.status != 0) how.impossible = "cannot run the program as user 65534 (nobody): " + probe.err + probe.failure;
  return how;
#endif
}

void RunCase(const Case& c, const Unprivileged* drop = nullptr, const std::string& command = "build") {
  SCOPED_TRACE(std::string(c.name) + " (" + command + ")");
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  job.Write("TARNXML.xml", kEarlier);
  c.arrange(job);
  const std::map<std::string, std::string> before = Snapshot(job.path());

  std::vector<std::string> args = {command, job.path(), "--structure"};
  std::string program = kProgram;
  if (drop && !drop->prefix.empty()) {
    program = drop->prefix.front();
    std::vector<std::string> all(drop->prefix.begin() + 1, drop->prefix.end());
    all.push_back(kProgram);
    all.insert(all.end(), args.begin(), args.end());
    args = all;
  }
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram(program, args);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ bad input ] %-40s exit %d in %.2f s\n", c.name, run.status, seconds);

  ASSERT_EQ(c.status, run.status) << run.failure << run.err;
  for (const std::string& message : c.messages)
    EXPECT_NE(std::string::npos, run.err.find(message)) << "missing \"" << message << "\" in:\n" << run.err;

  const std::map<std::string, std::string> after = Snapshot(job.path());
  if (command == "check") {
    EXPECT_TRUE(before == after) << "a check changed the folder";
    return;
  }
  if (run.status != 0) {
    EXPECT_NE(std::string::npos, run.err.find("tarnxml: error: ")) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(before == after) << "a failed build changed the folder";
    return;
  }

  // Success: the document replaced, nothing else touched, nothing left over.
  const std::string document = job / "TARNXML.xml";
  EXPECT_EQ(document + "\n", run.out);
  std::map<std::string, std::string> beforeOthers = before, afterOthers = after;
  beforeOthers.erase("TARNXML.xml");
  afterOthers.erase("TARNXML.xml");
  EXPECT_TRUE(beforeOthers == afterOthers) << "a successful build changed or left another file";
  ASSERT_TRUE(after.count("TARNXML.xml"));
  EXPECT_NE(kEarlier, after.at("TARNXML.xml"));
  if (c.validate) {
    EXPECT_EQ("", SchemaErrors(document));
  } else {
    pugi::xml_document parsed;
    EXPECT_TRUE(parsed.load_file(document.c_str())) << "the written document is not well-formed";
  }
  if (c.check) c.check(job, run);
}

// Refused design documents: the build fails and names the file and line.
TEST(BadInputTest, RefusedDesignDocumentsFailAndNameTheFault) {
  const Case cases[] = {
      {"malformed design document",
       [](const ScratchFolder& j) {
         j.Write("Pump.MORProduct", Design("  <Instance reference=\"Housing.MORPart\">\n"));
         j.Write("Housing.MORPart", Design(""));
       },
       1,
       {"Pump.MORProduct:4: malformed XML"},
       nullptr},
      {"unknown element",
       [](const ScratchFolder& j) { j.Write("Pump.MORProduct", Design("  <Widget/>\n")); },
       1,
       {"Pump.MORProduct:3: unknown element 'Widget' in DesignDocument"},
       nullptr},
      {"bad uuid",
       [](const ScratchFolder& j) {
         j.Write("Housing.MORPart", Design("", " uuid=\"{5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10}\""));
       },
       1,
       {"Housing.MORPart:2: uuid '{5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10}' is not a UUID"},
       nullptr},
      {"text that is not valid UTF-8",
       [](const ScratchFolder& j) { j.Write("Housing.MORPart", Design("", " name=\"Geh\xe4use\"")); },
       1,
       {"Housing.MORPart:2: text is not valid UTF-8"},
       nullptr},
      {"control character in a name",
       [](const ScratchFolder& j) { j.Write("Housing.MORPart", Design("", " name=\"Bell\x07\"")); },
       1,
       {"Housing.MORPart:2: character not allowed in an XML document"},
       nullptr},
      {"control character by reference",
       [](const ScratchFolder& j) { j.Write("Housing.MORPart", Design("", " name=\"Bell&#7;\"")); },
       1,
       {"Housing.MORPart:2: '&#7;' is not a valid character reference"},
       nullptr},
      {"cycle of products",
       [](const ScratchFolder& j) {
         j.Write("A.MORProduct", Design("  <Instance reference=\"B.MORProduct\"/>\n"));
         j.Write("B.MORProduct", Design("  <Instance reference=\"C.MORProduct\"/>\n"));
         j.Write("C.MORProduct", Design("  <Instance reference=\"A.MORProduct\"/>\n"));
       },
       1,
       {"reaches itself", "A.MORProduct -> ", "B.MORProduct -> ", "C.MORProduct",
        "A.MORProduct (an unnamed instance at ", "A.MORProduct:3, an unnamed instance at "},
       nullptr},
      {"three broken parts and an analysis document: every one reported",
       [](const ScratchFolder& j) {
         j.Write("A.MORProduct", Design("  <Instance name=\"X.1\" reference=\"X.MORPart\"/>\n"));
         j.Write("X.MORPart", Design("  <Extra/>\n"));
         j.Write("Y.MORPart", Design("", " uuid=\"not-a-uuid\""));
         j.Write("Z.MORPart", "<DesignDocument>");
         j.Write("Study.MORAnalysis", "");
       },
       1,
       {"X.MORPart:3: unknown element 'Extra'", "Y.MORPart:2: ", "Z.MORPart:1: ", "Study.MORAnalysis: analysis"},
       nullptr},
      {"a design document that cannot be opened (a folder)",
       [](const ScratchFolder& j) {
         j.Write("A.MORProduct", Design("  <Instance reference=\"Sub.MORPart\"/>\n"));
         fs::create_directory(j / "Sub.MORPart");
       },
       1,
       {"Sub.MORPart"},
       nullptr},
  };
  for (const Case& c : cases) RunCase(c);
}

// Awkward names and folders that a build gets through, with a warning where
// something is left out.
TEST(BadInputTest, AwkwardNamesAndFoldersAreBuiltOrSkippedWithAWarning) {
  const std::string productName = "R&D <Pump> \"A\" & 'B'";
  const std::string instanceName = "<first> & \"only\"\tone";
  const std::string partName = "P&Q <\"x\">";
#if defined(_WIN32)
  // Windows refuses < > and " in a file name: the names of the files hold &
  // and ' alone there.
  const std::string productFile = "R&D '1' x.MORProduct", notesFile = "notes & '1' x.txt";
#else
  const std::string productFile = "R&D <1> \"x\".MORProduct", notesFile = "notes & <1> \"x\".txt";
#endif
  std::vector<Case> cases = {
      {"names holding &, < and \"",
       [&](const ScratchFolder& j) {
         j.Write(
             productFile,
             Design(
                 "  <Instance name=\"&lt;first&gt; &amp; &quot;only&quot;&#9;one\" reference=\"P&amp;Q.MORPart\"/>\n",
                 " name=\"R&amp;D &lt;Pump&gt; &quot;A&quot; &amp; 'B'\""));
         j.Write("P&Q.MORPart", Design("", " name='P&amp;Q &lt;\"x\"&gt;'"));
         j.Write(notesFile, "notes");
       },
       0,
       {},
       [&](const ScratchFolder& j, const ProgramRun&) {
         const std::vector<std::string> names = NamesIn(ParseDocument(j / "TARNXML.xml"));
         for (const std::string& expected :
              {productName, instanceName, partName, notesFile.substr(0, notesFile.size() - 4), productFile,
               std::string("P&Q.MORPart"), notesFile})
           EXPECT_TRUE(Holds(names, expected)) << "not read back: " << expected;
       }},
      {"an instance whose target is missing",
       [](const ScratchFolder& j) {
         j.Write("Pump.MORProduct", Design("  <Instance name=\"Seal.1\" reference=\"Seal.MORPart\"/>\n"));
       },
       0,
       {"tarnxml: warning: ", "instance 'Seal.1' places 'Seal.MORPart', which does not exist"},
       nullptr},
  };
#if !defined(_WIN32)
  // Names Windows refuses (a backslash, a control character), and links,
  // which need a privilege there.
  cases.insert(cases.end(),
               {
                   {"a name with a backslash",
                    [](const ScratchFolder& j) {
                      j.Write("Housing.MORPart", Design(""));
                      j.Write("back\\slash.txt", "x");
                    },
                    0,
                    {"tarnxml: warning: skipped file \"back\\\\slash.txt\"", "backslash"},
                    [](const ScratchFolder& j, const ProgramRun&) {
                      for (const std::string& name : NamesIn(ParseDocument(j / "TARNXML.xml")))
                        EXPECT_EQ(std::string::npos, name.find("slash")) << name;
                    }},
                   {"a control character in a file name",
                    [](const ScratchFolder& j) {
                      j.Write("Housing.MORPart", Design(""));
                      j.Write("bell\x07.txt", "x");
                    },
                    0,
                    {"tarnxml: warning: skipped file \"bell\\x07.txt\""},
                    nullptr},
                   {"a symbolic link loop in the folder",
                    [](const ScratchFolder& j) {
                      j.Write("Pump.MORProduct",
                              Design("  <Instance name=\"Loop.1\" reference=\"loop1.MORPart\"/>\n"
                                     "  <Instance name=\"Self.1\" reference=\"self/self/Housing.MORPart\"/>\n"));
                      j.Write("Housing.MORPart", Design(""));
                      fs::create_symlink("loop2.MORPart", j / "loop1.MORPart");
                      fs::create_symlink("loop1.MORPart", j / "loop2.MORPart");
                      fs::create_directory_symlink(".", j / "self");
                    },
                    0,
                    {"instance 'Loop.1' places 'loop1.MORPart', which does not exist"},
                    [](const ScratchFolder& j, const ProgramRun&) {
                      // The part is reached through the folder's link to itself too.
                      EXPECT_TRUE(Holds(NamesIn(ParseDocument(j / "TARNXML.xml")), "Self.1"));
                    }},
               });
#endif
  for (const Case& c : cases) RunCase(c);
}

// Large inputs: deep, wide and long.
TEST(BadInputTest, LargeInputsAreBuiltOrRefusedAtTheDepthLimit) {
  const std::string description = [] {
    std::string text;
    const std::string piece = "Bolt & nut <M8> \"zinc\" ";
    while (text.size() < 50u * 1024 * 1024) text += piece;
    return text;
  }();
  std::string escaped;
  for (char c : description) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '"')
      escaped += "&quot;";
    else
      escaped += c;
  }
  const Case cases[] = {
      {"a structure at the depth limit", [](const ScratchFolder& j) { WriteChain(j, kDepthLimit); }, 0, {}, nullptr},
      {"a structure past the depth limit",
       [](const ScratchFolder& j) { WriteChain(j, kDepthLimit + 1); },
       1,
       {"nested deeper than " + std::to_string(kDepthLimit) + " levels"},
       nullptr},
      {"a product with 100,000 instances",
       [](const ScratchFolder& j) {
         std::string body;
         for (int i = 1; i <= 100000; ++i)
           body += "  <Instance name=\"Bolt." + std::to_string(i) + "\" reference=\"Bolt.MORPart\"/>\n";
         j.Write("Frame.MORProduct", Design(body));
         j.Write("Bolt.MORPart", Design(""));
       },
       0,
       {"1 product, 100000 part placements of 1 part, 100000 instances", "100001 files, 0 warnings"},
       nullptr,
       false},
      {"a 50 MB description",
       [&](const ScratchFolder& j) { j.Write("Bolt.MORPart", Design("", " description=\"" + escaped + "\"")); },
       0,
       {},
       [&](const ScratchFolder& j, const ProgramRun&) {
         const pugi::xml_document document = ParseDocument(j / "TARNXML.xml");
         const pugi::xml_node node = document.select_node("//Product/Description").node();
         EXPECT_TRUE(node.text().get() == description) << "the description was not written back whole";
       },
       false},
  };
  for (const Case& c : cases) RunCase(c);
}

// What only a user without root's rights meets: a file it cannot read and a
// folder it cannot write. As root the program runs as user nobody.
TEST(BadInputTest, WithoutTheRightsTheBuildFailsAndKeepsTheEarlierDocument) {
  const Unprivileged drop = HowToDropRights();
  if (!drop.impossible.empty()) GTEST_SKIP() << drop.impossible;
#if !defined(_WIN32)
  const bool asNobody = !drop.prefix.empty();
  const Case cases[] = {
      {"an unreadable design file",
       [&](const ScratchFolder& j) {
         j.Write("Pump.MORProduct", Design("  <Instance reference=\"Housing.MORPart\"/>\n"));
         j.Write("Housing.MORPart", Design(""));
         fs::permissions(j / "Housing.MORPart", fs::perms::none);
         // The user may write the folder: only the file stands in the way.
         fs::permissions(j.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
         if (asNobody) {
           ASSERT_EQ(0, ::chown(j.path().c_str(), 65534, 65534));
         }
       },
       1,
       {"Housing.MORPart", "Permission denied"},
       nullptr},
      {"a folder without write permission",
       [](const ScratchFolder& j) {
         j.Write("Housing.MORPart", Design(""));
         fs::permissions(j.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       1,
       {"cannot write the XML document", "Permission denied"},
       nullptr},
      // Mode 0300: a user who is not the owner can neither list the folder
      // nor tell whether it holds a document; the owner can tell.
      {"a folder that cannot be listed",
       [](const ScratchFolder& j) {
         j.Write("Housing.MORPart", Design(""));
         fs::permissions(j.path(), fs::perms::owner_write | fs::perms::owner_exec);
       },
       1,
       {asNobody ? "tarnxml: error: nothing was written; the folder could not be read\n"
                 : "tarnxml: error: nothing was written; the earlier "},
       nullptr},
  };
  for (const Case& c : cases) RunCase(c, &drop);
#endif
}

// A check tells what the build would meet when it writes: wherever the
// build cannot put its document, the check fails too and says why, without
// making anything. As root the program runs as user nobody.
TEST(BadInputTest, TheCheckFailsWhereTheBuildCannotWrite) {
  const Unprivileged drop = HowToDropRights();
#if defined(_WIN32)
  // The folder where the document goes alone: the other rows take rights
  // away (see HowToDropRights).
  const bool asNobody = false;
#else
  if (!drop.impossible.empty()) GTEST_SKIP() << drop.impossible;
  const bool asNobody = !drop.prefix.empty();
#endif
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Row {
    const char* name;
    bool onlyAsNobody;  // needs a file or folder of another user
    bool withModeBits;  // takes rights away through mode bits
    std::function<void(const ScratchFolder&)> arrange;
    std::string checkSays;
    std::string buildSays;
  };
  const Row rows[] = {
      {"a folder without write permission", false, true,
       [&](const ScratchFolder& j) { fs::permissions(j.path(), readable); }, "cannot be written: Permission denied",
       "Permission denied"},
      {"a folder of another user", true, true,
       [&](const ScratchFolder& j) { fs::permissions(j.path(), readable | fs::perms::owner_write); },
       "cannot be written: Permission denied", "Permission denied"},
      {"an earlier document of another user in a sticky folder", true, true,
       [](const ScratchFolder& j) { fs::permissions(j.path(), fs::perms::all | fs::perms::sticky_bit); },
       "the earlier file belongs to another user", "Operation not permitted"},
      {"a folder where the document goes", false, false,
       [&](const ScratchFolder& j) {
         fs::remove(j / "TARNXML.xml");
         fs::create_directory(j / "TARNXML.xml");
#if !defined(_WIN32)
         fs::permissions(j.path(), readable | fs::perms::owner_write);
         if (asNobody) {
           ASSERT_EQ(0, ::chown(j.path().c_str(), 65534, 65534));
         }
#endif
       },
#if defined(_WIN32)
       "a folder stands there", "it is a folder"},
#else
       "a folder stands there", "Is a directory"},
#endif
  };
  for (const Row& row : rows) {
    if (row.onlyAsNobody && !asNobody) {
      continue;
    }
#if defined(_WIN32)
    if (row.withModeBits) continue;
#endif
    auto arrange = [&row](const ScratchFolder& j) {
      j.Write("Housing.MORPart", Design(""));
      row.arrange(j);
    };
    RunCase({row.name, arrange, 1, {row.checkSays}, nullptr}, &drop, "check");
    RunCase({row.name, arrange, 1, {row.buildSays}, nullptr}, &drop, "build");
  }
}

// A read-only file system stops root too: where one can be mounted (root
// with the right to mount), the check says so as the build does.
TEST(BadInputTest, OnAReadOnlyFileSystemTheCheckFailsAsTheBuild) {
#if defined(_WIN32)
  GTEST_SKIP() << "mounts a read-only file system (Linux)";
#else
  ScratchFolder top;
  ASSERT_TRUE(top.ok());
  const std::string job = top / "job";
  ASSERT_TRUE(fs::create_directory(job));
  if (::mount("tarnxml-test", job.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{job};
  WriteFile(job + "/TARNXML.xml", kEarlier);
  WriteFile(job + "/Housing.MORPart", Design(""));
  ASSERT_EQ(0, ::mount("tarnxml-test", job.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr)) << std::strerror(errno);
  const std::map<std::string, std::string> before = Snapshot(job);
  for (const std::string command : {"check", "build"}) {
    SCOPED_TRACE(command);
    const ProgramRun run = RunProgram(kProgram, {command, job, "--structure"});
    EXPECT_EQ(1, run.status) << run.failure << run.err;
    EXPECT_EQ("", run.out);
    const std::string says = command == "check" ? "is on a read-only file system" : "Read-only file system";
    EXPECT_NE(std::string::npos, run.err.find(says)) << run.err;
    EXPECT_TRUE(before == Snapshot(job));
  }
#endif
}

}  // namespace
