// `tarnxml check`, batches of folders, --json on build and check, and the
// messages of a build that lead to the fix, run as a user runs the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/build_report.h"
#include "support/ScratchFolder.h"
#include "support/run_program.h"
#include "tarnxml/Names.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;  // keeps the order of the keys as printed

// Runs in `folder`.
ProgramOptions In(const fs::path& folder) {
  ProgramOptions options;
  options.workingDirectory = folder.string();
  return options;
}

using Files = std::map<std::string, std::string>;

void WriteFolder(const fs::path& folder, const Files& files) {
  fs::create_directories(folder);
  for (const auto& file : files) WriteFile(folder / file.first, file.second);
}

// Every entry below `folder` with its contents (a folder's as "<folder>").
Files Snapshot(const fs::path& folder) {
  // The map sorts by relative path, so the order in which the iterator meets the entries does not
  // matter. Being recursive, it also notices a change in a subfolder.
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[fs::relative(entry.path(), folder).string()] =
        entry.is_directory() ? "<folder>" : ReadWholeFile(entry.path());
  return files;
}

// Product P placing the parts A and B.
const Files kGood = {{"P.MORProduct",
                      "<DesignDocument name=\"P\">\n"
                      "  <Instance name=\"A.1\" reference=\"A.MORPart\"/>\n"
                      "  <Instance name=\"B.1\" reference=\"B.MORPart\"/>\n"
                      "</DesignDocument>\n"},
                     {"A.MORPart", "<DesignDocument name=\"A\"/>\n"},
                     {"B.MORPart", "<DesignDocument name=\"B\" uuid=\"6f1c2a8e-0d4b-4c1e-9a57-3b2f8e4d1c90\"/>\n"},
                     {"sheet.xlsx", "cells"}};
// P places a part whose document is missing.
const Files kWarning = {{"P.MORProduct",
                         "<DesignDocument name=\"P\">\n"
                         "  <Instance name=\"A.1\" reference=\"A.MORPart\"/>\n"
                         "  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n"
                         "</DesignDocument>\n"},
                        {"A.MORPart", "<DesignDocument name=\"A\"/>\n"}};
// Two malformed parts: two errors in one run.
const Files kBroken = {{"P.MORProduct",
                        "<DesignDocument name=\"P\">\n"
                        "  <Instance name=\"A.1\" reference=\"A.MORPart\"/>\n"
                        "</DesignDocument>\n"},
                       {"A.MORPart", "<DesignDocument name=\"A\"\n"},
                       {"C.MORPart", "<DesignDocument name=\"C\"><Instance></DesignDocument>\n"}};
// X and Y place each other.
const Files kCycle = {{"X.MORProduct",
                       "<DesignDocument name=\"X\">\n"
                       "  <Instance name=\"Y.1\" reference=\"Y.MORProduct\"/>\n"
                       "</DesignDocument>\n"},
                      {"Y.MORProduct",
                       "<DesignDocument name=\"Y\">\n"
                       "  <Instance name=\"X.1\" reference=\"X.MORProduct\"/>\n"
                       "</DesignDocument>\n"}};

Json ParseJson(const ProgramRun& run) {
  // The false turns off exceptions. Text that is not JSON gives a discarded value, and the next
  // line then reports the output itself.
  Json json = Json::parse(run.out, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << run.out;
  return json;
}

// The messages of a JSON report as comparable lines.
std::vector<std::string> MessageLines(const Json& report, bool withoutHints) {
  // Each line is made of severity, file, line and text, in the order of the report, so comparing
  // two lists also compares the order.
  std::vector<std::string> lines;
  for (const Json& message : report["messages"]) {
    // The hint about a missing uuid is given by a check and not by a build, so it is dropped when
    // the two are compared. An error has a null kind, which is not equal to this text, and so it
    // stays.
    if (withoutHints && message["kind"] == "no-uuid") continue;
    // File and line may be null, which get<std::string>() would not accept. dump() turns null, a
    // number or a string into text alike.
    lines.push_back(message["severity"].get<std::string>() + " " + message["file"].dump() + " " +
                    message["line"].dump() + " " + message["text"].get<std::string>());
  }
  return lines;
}

// "tarnxml: wrote PATH: COUNTS, N warnings..." -> PATH and COUNTS. (Read by
// hand: std::regex trips a false maybe-uninitialized warning of GCC 12 under
// the address sanitizer.)
std::pair<std::string, std::string> SummaryCounts(const std::string& line) {
  // Stays empty if the line has neither prefix, and the search for the colon then ends in a pair
  // of empty strings.
  std::string rest;
  for (const char* prefix : {"tarnxml: wrote ", "tarnxml: would write "}) {
    if (line.compare(0, std::strlen(prefix), prefix) == 0) rest = line.substr(std::strlen(prefix));
  }
  // The first colon followed by a blank ends the path, so the path itself must not contain one.
  size_t colon = rest.find(": ");
  if (colon == std::string::npos) return {"", ""};
  std::string path = rest.substr(0, colon);
  std::string counts = rest.substr(colon + 2);
  // The last ", N warning" ends the counts.
  size_t end = std::string::npos;
  // Looks at each comma for digits followed by " warning" and keeps the last match. From "1
  // product, 4 files, 2 warnings (2 design documents without a uuid)" it returns "1 product, 4
  // files". What follows the warnings, such as the note of a flat build, is cut off too.
  for (size_t at = counts.find(", "); at != std::string::npos; at = counts.find(", ", at + 1)) {
    size_t digits = at + 2;
    while (digits < counts.size() && std::isdigit(static_cast<unsigned char>(counts[digits]))) ++digits;
    // The digits must be there, and eight characters cover " warning" in both the singular and the
    // plural.
    if (digits > at + 2 && counts.compare(digits, 8, " warning") == 0) end = at;
  }
  if (end == std::string::npos) return {"", ""};
  return {path, counts.substr(0, end)};
}

TEST(CheckTest, WritesNothingAndAgreesWithTheBuild) {
  struct Case {
    const char* name;
    const Files* files;
    bool ok;
  };
  const Case cases[] = {
      {"good", &kGood, true}, {"warning", &kWarning, true}, {"broken", &kBroken, false}, {"cycle", &kCycle, false}};
  for (const Case& c : cases) {
    for (const char* mode : {"--structure", "--update-child-mode=remove"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      ScratchFolder scratch;
      ASSERT_TRUE(scratch.ok());
      const fs::path job = fs::path(scratch.path()) / "job";
      WriteFolder(job, *c.files);
      // An earlier document stays as it is.
      WriteFile(job / "TARNXML.xml", "<earlier/>\n");
      const Files before = Snapshot(job);

      ProgramRun check = Tarnxml({"check", job.generic_string(), mode});
      ProgramRun checkJson = Tarnxml({"check", job.generic_string(), mode, "--json"});
      EXPECT_EQ(before, Snapshot(job));
      EXPECT_EQ(c.ok ? 0 : 1, check.status) << check.err;
      EXPECT_EQ(check.status, checkJson.status);
      EXPECT_EQ("", check.out);

      ProgramRun build = Tarnxml({"build", job.generic_string(), mode});
      EXPECT_EQ(check.status, build.status) << build.err;
      EXPECT_EQ(c.ok, ReadWholeFile(job / "TARNXML.xml") != "<earlier/>\n");
      WriteFile(job / "TARNXML.xml", "<earlier/>\n");
      ProgramRun buildJson = Tarnxml({"build", job.generic_string(), mode, "--json"});

      const Json checked = ParseJson(checkJson);
      const Json built = ParseJson(buildJson);
      EXPECT_EQ(c.ok, checked["ok"]);
      EXPECT_EQ(built["ok"], checked["ok"]);
      EXPECT_EQ(built["document"], checked["document"]);
      EXPECT_EQ(built["counts"], [&] {
        Json counts = checked["counts"];
        counts["warnings"] = built["counts"]["warnings"];  // the check's hints are its own
        return counts;
      }());
      // The same messages, and the check's hints besides.
      EXPECT_EQ(MessageLines(built, false), MessageLines(checked, true));

      std::vector<std::string> checkLines = check.ErrLines(), buildLines = build.ErrLines();
      ASSERT_FALSE(checkLines.empty());
      ASSERT_FALSE(buildLines.empty());
      if (c.ok) {
        // A check and a build count alike (both take the builder's
        // counts; BuildCountsTest compares them with the written document).
        const auto wrote = SummaryCounts(buildLines.back());
        EXPECT_EQ((job / "TARNXML.xml").generic_string(), wrote.first) << buildLines.back();
        EXPECT_FALSE(wrote.second.empty()) << buildLines.back();
        EXPECT_EQ(wrote, SummaryCounts(checkLines.back())) << checkLines.back();
      } else {
        EXPECT_EQ("tarnxml: error: the build of " + job.generic_string() + " would fail (a check writes nothing)",
                  checkLines.back());
        EXPECT_EQ("tarnxml: error: nothing was written; the earlier " + (job / "TARNXML.xml").generic_string() +
                      " is unchanged",
                  buildLines.back());
      }
    }
  }
}

// Strict turns warnings into a failure, but the hints of a check are printed as warnings too and
// must not count for it.
TEST(CheckTest, StrictFailsOnAWarningButNotOnTheHints) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path good = fs::path(scratch.path()) / "good";
  const fs::path warned = fs::path(scratch.path()) / "warned";
  WriteFolder(good, kGood);
  WriteFolder(warned, kWarning);
  // kGood's part A has no uuid: the check hints at it, and strict still passes.
  ProgramRun check = Tarnxml({"check", "--strict", good.string()});
  EXPECT_EQ(0, check.status) << check.err;
  EXPECT_THAT(check.err, HasSubstr("has no uuid: its identity hangs on its file name"));
  for (const char* command : {"check", "build"}) {
    SCOPED_TRACE(command);
    // The same folder serves the check and then the build. Neither may leave a document behind, so
    // the check for the file holds after each round.
    ProgramRun strict = Tarnxml({command, "--strict", "--structure", warned.string()});
    EXPECT_EQ(1, strict.status);
    EXPECT_EQ("", strict.out);
    EXPECT_THAT(strict.err, HasSubstr("strict"));
    EXPECT_FALSE(fs::exists(warned / "TARNXML.xml"));
  }
}

TEST(JsonReportTest, EveryShapeParsesAndHasItsFields) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root = scratch.path();
  WriteFolder(root / "good", kGood);
  WriteFolder(root / "warned", kWarning);
  WriteFolder(root / "broken", kBroken);

  // A folder's report: its fields and their types.
  const auto expectFolder = [](const Json& report, bool ok, const std::string& document) {
    ASSERT_TRUE(report.is_object());
    EXPECT_TRUE(report["folder"].is_string());
    EXPECT_EQ(ok, report["ok"]);
    if (ok) {
      EXPECT_EQ(document, report["document"]);
    } else {
      EXPECT_TRUE(report["document"].is_null());
    }
    const Json& counts = report["counts"];
    for (const char* key : {"products", "parts", "instances", "drawings", "processes", "documents", "files"})
      EXPECT_TRUE(ok ? counts[key].is_number_unsigned() : counts[key].is_null()) << key;
    EXPECT_TRUE(counts["warnings"].is_number_unsigned());
    EXPECT_TRUE(counts["errors"].is_number_unsigned());
    EXPECT_EQ(ok, counts["errors"] == 0);
    EXPECT_TRUE(report["warnings_by_kind"].is_object());
    ASSERT_TRUE(report["messages"].is_array());
    EXPECT_EQ(counts["warnings"].get<size_t>() + counts["errors"].get<size_t>(), report["messages"].size());
    for (const Json& message : report["messages"]) {
      EXPECT_TRUE(message["severity"] == "error" || message["severity"] == "warning") << message;
      EXPECT_TRUE(message["file"].is_string() || message["file"].is_null()) << message;
      EXPECT_TRUE(message["line"].is_number_unsigned() || message["line"].is_null()) << message;
      EXPECT_TRUE(message["text"].is_string()) << message;
    }
  };

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::pair<std::string, bool>> folders;  // folder, ok
  };
  const std::vector<Case> cases = {
      {{"build", "good", "--structure", "--json"}, 0, {{"good", true}}},
      {{"build", "broken", "--json"}, 1, {{"broken", false}}},
      {{"check", "warned", "--structure", "--json"}, 0, {{"warned", true}}},
      {{"check", "broken", "--json"}, 1, {{"broken", false}}},
      {{"build", "good", "broken", "warned", "--json", "-j", "3"},
       1,
       {{"good", true}, {"broken", false}, {"warned", true}}},
      {{"check", "good", "warned", "--json"}, 0, {{"good", true}, {"warned", true}}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    for (const auto& folder : c.folders) fs::remove(root / folder.first / "TARNXML.xml");
    ProgramRun run = Tarnxml(c.args, In(root));
    EXPECT_EQ(c.status, run.status) << run.err;
    // Nothing but the JSON document: no lines on standard error.
    EXPECT_EQ("", run.err);
    const Json json = ParseJson(run);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(1, json["version"]);
    EXPECT_EQ(json.begin().key(), "version");
    EXPECT_EQ(c.args[0] == "check", json["check"]);
    EXPECT_EQ(c.status == 0, json["ok"]);
    if (c.folders.size() == 1) {
      expectFolder(json, c.folders[0].second, c.folders[0].first + "/TARNXML.xml");
      EXPECT_EQ(c.folders[0].first, json["folder"]);
      continue;
    }
    ASSERT_TRUE(json["folders"].is_array());
    ASSERT_EQ(c.folders.size(), json["folders"].size());
    for (size_t i = 0; i < c.folders.size(); ++i) {
      EXPECT_EQ(c.folders[i].first, json["folders"][i]["folder"]);
      EXPECT_FALSE(json["folders"][i].contains("version"));
      expectFolder(json["folders"][i], c.folders[i].second, c.folders[i].first + "/TARNXML.xml");
    }
  }
}

#if !defined(_WIN32)
// The opens of files of one folder, and the renames into it, in the order
// they happened, as inotify tells them: "open NAME", "moved-to NAME". The
// change notifications of Windows tell no opens: there the counts alone are
// checked.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (_fd >= 0) _watch = inotify_add_watch(_fd, folder.c_str(), IN_OPEN | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (_fd >= 0) ::close(_fd);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool ok() const { return _fd >= 0 && _watch >= 0; }

  // The events queued so far (every event of a child that has exited is).
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(_fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? std::string(event->name) : std::string();
        if (event->mask & IN_Q_OVERFLOW) events.push_back("overflow");
        if (event->mask & IN_OPEN) events.push_back("open " + name);
        if (event->mask & IN_MOVED_TO) events.push_back("moved-to " + name);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    return events;
  }

 private:
  int _fd;
  int _watch = -1;
};

// Whether `events` open TARNXML.xml after it was renamed into place; `renamed`
// tells whether it was.
bool OpenedAfterTheRename(const std::vector<std::string>& events, bool& renamed) {
  renamed = false;
  for (const std::string& event : events) {
    if (event == "moved-to TARNXML.xml") renamed = true;
    if (renamed && event == "open TARNXML.xml") return true;
  }
  return false;
}
#endif

// The summary and the JSON counts of a build are the builder's own, and they
// are the counts of the document as written: `tree` finds the same in it.
// The program reads nothing of the document it wrote (no open of it once it
// is renamed into place); the watch is shown to see such an open by `tree`.
TEST(BuildCountsTest, TheCountsAreTheDocumentsAndItIsNotReadBack) {
  const fs::path example = fs::path(TARNXML_SOURCE_DIR) / "examples" / "citybike";
  struct Case {
    const char* name;
    const Files* files;  // null: the example folder
    const char* mode;
  };
  const Case cases[] = {{"good, structure", &kGood, "--structure"},
                        {"good, flat", &kGood, "--update-child-mode=remove"},
                        {"example, structure", nullptr, "--structure"},
                        {"example, flat", nullptr, "--update-child-mode=remove"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    const fs::path job = fs::path(scratch.path()) / "job";
    if (c.files)
      WriteFolder(job, *c.files);
    else
      fs::copy(example, job, fs::copy_options::recursive);

#if !defined(_WIN32)
    for (const char* output : {"--json", "--quiet", ""}) {
      SCOPED_TRACE(output);
      FolderWatch watch(job);
      ASSERT_TRUE(watch.ok());
      std::vector<std::string> args = {"build", job.generic_string(), c.mode};
      if (*output) args.push_back(output);
      const ProgramRun build = Tarnxml(args);
      ASSERT_EQ(0, build.status) << build.err;
      const std::vector<std::string> events = watch.Events();
      bool renamed = false;
      EXPECT_FALSE(OpenedAfterTheRename(events, renamed)) << ::testing::PrintToString(events);
      EXPECT_TRUE(renamed) << ::testing::PrintToString(events);
    }

    FolderWatch treeWatch(job);
    ASSERT_TRUE(treeWatch.ok());
    const ProgramRun tree = Tarnxml({"tree", job.generic_string(), "--json"});
    ASSERT_EQ(0, tree.status) << tree.err;
    const std::vector<std::string> treeEvents = treeWatch.Events();
    EXPECT_NE(treeEvents.end(), std::find(treeEvents.begin(), treeEvents.end(), "open TARNXML.xml"))
        << "the watch does not see the document opened: " << ::testing::PrintToString(treeEvents);
#else
    ASSERT_EQ(0, Tarnxml({"build", job.generic_string(), c.mode}).status);
    const ProgramRun tree = Tarnxml({"tree", job.generic_string(), "--json"});
    ASSERT_EQ(0, tree.status) << tree.err;
#endif

    const ProgramRun build = Tarnxml({"build", job.generic_string(), c.mode, "--json"});
    ASSERT_EQ(0, build.status) << build.err;
    const Json found = ParseJson(tree)["counts"];
    const Json counted = ParseJson(build)["counts"];
    ASSERT_TRUE(found.is_object()) << tree.out;
    size_t compared = 0;
    for (auto item = found.begin(); item != found.end(); ++item) {
      if (!counted.contains(item.key())) continue;
      EXPECT_EQ(item.value(), counted[item.key()]) << item.key();
      ++compared;
    }
    EXPECT_EQ(8u, compared) << tree.out << "\n" << build.out;
    EXPECT_GT(counted["files"].get<size_t>(), 0u);
  }
}

// The whole run is the same whatever -j: the reports in the folders' order,
// one failure does not stop the others, a total at the end.
TEST(BatchTest, ReportsInTheFoldersOrderWhateverTheThreads) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root = scratch.path();
  std::vector<std::string> folders;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "f" + std::to_string(i);
    WriteFolder(root / name, i == 2 || i == 5 ? kBroken : (i % 2 ? kWarning : kGood));
    folders.push_back(name);
  }
  for (const char* command : {"build", "check"}) {
    SCOPED_TRACE(command);
    std::vector<ProgramRun> runs;
    for (const char* jobs : {"1", "3", "8"}) {
      for (const std::string& folder : folders) fs::remove(root / folder / "TARNXML.xml");
      std::vector<std::string> args = {command, "--structure", "-j", jobs};
      args.insert(args.end(), folders.begin(), folders.end());
      runs.push_back(Tarnxml(args, In(root)));
      EXPECT_EQ(1, runs.back().status);
      for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(command == std::string("build") && i != 2 && i != 5, fs::exists(root / folders[i] / "TARNXML.xml"))
            << folders[i];
    }
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(runs[0].err, runs[1].err);
    EXPECT_EQ(runs[0].out, runs[2].out);
    EXPECT_EQ(runs[0].err, runs[2].err);

    const bool build = command == std::string("build");
    EXPECT_EQ(build ? "f0/TARNXML.xml\nf1/TARNXML.xml\nf3/TARNXML.xml\nf4/TARNXML.xml\nf6/TARNXML.xml\n"
                      "f7/TARNXML.xml\n"
                    : "",
              runs[0].out);
    const std::vector<std::string> lines = runs[0].ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(build ? "tarnxml: 8 folders: 6 written, 2 failed" : "tarnxml: 8 folders: 6 would build, 2 would fail",
              lines.back());
    // Each folder's summary or failure line, in order.
    size_t at = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
      const std::string document = folders[i] + "/TARNXML.xml";
      const bool broken = i == 2 || i == 5;
      const std::string ending =
          broken ? (build ? "tarnxml: error: nothing was written; there was no earlier " + document
                          : "tarnxml: error: the build of " + folders[i] + " would fail (a check writes nothing)")
                 : std::string(build ? "tarnxml: wrote " : "tarnxml: would write ") + document + ": ";
      auto found = std::find_if(lines.begin() + static_cast<long>(at), lines.end(),
                                [&ending](const std::string& line) { return line.rfind(ending, 0) == 0; });
      ASSERT_NE(lines.end(), found) << ending << "\n" << runs[0].err;
      at = static_cast<size_t>(found - lines.begin()) + 1;
    }
  }
}

// The folder as it is named in output and messages.
TEST(DisplayFolderTest, OneSeparatorAndDotsResolved) {
  const std::string here = fs::current_path().lexically_normal().string();
  const std::string parent = fs::current_path().parent_path().lexically_normal().string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"job", "job"}, {"job/", "job"}, {"job///", "job"}, {"/data/job/", "/data/job"}, {"/", "/"}, {".", here},
      {"./", here},   {"..", parent},  {"job/..", here},  {"./job", "./job"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(c.second, DisplayFolder(c.first));
  }
  EXPECT_EQ("job/TARNXML.xml", tarnxml::DocumentPathOf("job"));
  EXPECT_EQ("/TARNXML.xml", tarnxml::DocumentPathOf("/"));
}

// The messages of a build that lead to the fix, one row each. Each run is in
// the scratch folder; "ROOT" in an expected text stands for its path, and
// "SYSROOT" for its path as the system spells it (with "\\" on Windows).
TEST(BuildMessagesTest, EachCaseReadsAsItShould) {
  // Product P placing twelve parts of another folder, and a missing one.
  Files outside = {{"P.MORProduct", ""}};
  Files elsewhere;
  {
    std::string product = "<DesignDocument name=\"P\">\n  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n";
    for (int i = 0; i < 12; ++i) {
      const std::string part = "Q" + std::to_string(i);
      product += "  <Instance name=\"" + part + ".1\" reference=\"../parts/" + part + ".MORPart\"/>\n";
      elsewhere[part + ".MORPart"] = "<DesignDocument name=\"" + part + "\"/>\n";
    }
    outside["P.MORProduct"] = product + "</DesignDocument>\n";
  }
  Files letterCase = kGood;
  letterCase["c.morpart"] = "<DesignDocument name=\"c\"/>\n";
  // An instance without a name, and a part in a subfolder of the job.
  const Files nameless = {{"P.MORProduct",
                           "<DesignDocument name=\"P\">\n"
                           "  <Instance reference=\"A.MORPart\"/>\n"
                           "  <Instance name=\"S.1\" reference=\"seals/S.MORPart\"/>\n"
                           "</DesignDocument>\n"},
                          {"A.MORPart", "<DesignDocument name=\"A\"/>\n"},
                          {"seals/S.MORPart", "<DesignDocument name=\"S\"/>\n"}};
  // One product, four faults.
  const Files fourFaults = {{"G.MORProduct",
                             "<DesignDocument name=\"Gearbox\">\n"
                             "  <Instance name=\"Shaft.1\" reference=\"#nosuch\"/>\n"
                             "  <Instance name=\"Housing.1\"/>\n"
                             "  <Gear/>\n"
                             "  <Instance name=\"Seal.1\" reference=\"Seal.MORPart\" uuid=\"nope\"/>\n"
                             "</DesignDocument>\n"}};

  struct Row {
    const char* name;
    const Files* files;  // of the folder "job"
    std::vector<std::string> args;
    std::string runIn;  // below the scratch folder; empty: the scratch folder
    int status;
    const char* out;                  // exact, or null
    std::vector<std::string> lines;   // whole lines of standard error, in this order (others may come between)
    std::vector<std::string> absent;  // texts standard error does not hold
    size_t warningLines;              // "tarnxml: warning: " lines, or npos
  };
  const size_t any = std::string::npos;
  const std::vector<Row> rows = {
      {"a trailing separator is not doubled",
       &kGood,
       {"build", "job/", "--structure"},
       "",
       0,
       "job/TARNXML.xml\n",
       {"tarnxml: wrote job/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 1 document, "
        "4 files, 0 warnings"},
       {"//"},
       0},
      {"nor in a check",
       &kGood,
       {"check", "job//", "--structure"},
       "",
       0,
       "",
       {"tarnxml: would write job/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings, 0 processes, "
        "1 document, 4 files, 2 warnings (2 design documents without a uuid)"},
       {"//"},
       2},
      {"the folder . is named as the folder it is",
       &kWarning,
       {"build", ".", "--structure"},
       "job",
       0,
#if defined(_WIN32)
       // The folder the program runs in, as the system names it.
       "SYSROOT\\job\\TARNXML.xml\n",
#else
       "ROOT/job/TARNXML.xml\n",
#endif
       {"tarnxml: warning: ROOT/job/P.MORProduct:3: instance 'Gone.1' places 'Gone.MORPart', which does not exist "
        "(ROOT/job/Gone.MORPart): the instance is left out"},
       {"./", " . "},
       1},
      {"a write failure names the path as the system spells it",
       &kGood,
       {"build", "job/"},
       "",
       1,
       "",
       {"tarnxml: error: nothing was written; the earlier job/TARNXML.xml is unchanged"},
       {"\\", "//"},
       0},
      {"a failed build says there was no earlier document",
       &kBroken,
       {"build", "job"},
       "",
       1,
       "",
       {"tarnxml: error: nothing was written; there was no earlier job/TARNXML.xml"},
       {"wrote"},
       0},
      {"warnings of one kind: the first 10, the one of a kind first, counts by kind",
       &outside,
       {"build", "job", "--structure"},
       "",
       0,
       "job/TARNXML.xml\n",
       {"tarnxml: warning: job/P.MORProduct:2: instance 'Gone.1' places 'Gone.MORPart', which does not exist "
        "(job/Gone.MORPart): the instance is left out",
        "tarnxml: warning: 2 more documents outside the build folder not shown (--all-warnings prints them)"},
       {},
       12},
      {"--all-warnings prints them all",
       &outside,
       {"build", "job", "--structure", "--all-warnings"},
       "",
       0,
       "job/TARNXML.xml\n",
       {},
       {"not shown"},
       13},
      {"a flat build says how many instances it did not write",
       &kGood,
       {"build", "job"},
       "",
       0,
       "job/TARNXML.xml\n",
       {"tarnxml: wrote job/TARNXML.xml: 1 product, 2 parts, 0 instances, 0 drawings, 0 processes, 1 document, "
        "4 files, 0 warnings; 2 instances not written (a flat build; --structure writes them)"},
       {},
       0},
      {"an extension in other letter case",
       &letterCase,
       {"build", "job", "--structure"},
       "",
       0,
       "job/TARNXML.xml\n",
       {"tarnxml: warning: job/c.morpart: the extension \"morpart\" is the design document type \"MORPart\" in "
        "other letter case; types are told apart by their exact extension, so it is kept as a plain document; "
        "rename it to end in \".MORPart\" to read it as a design document"},
       {},
       1},
      {"a check hints at a design document without a uuid",
       &kWarning,
       {"check", "job"},
       "",
       0,
       "",
       {"tarnxml: warning: job/A.MORPart: has no uuid: its identity hangs on its file name (renamed or copied, it "
        "is another document to the import); give it a uuid attribute to keep it (tarnxml stamp writes the uuid "
        "the build derives into every element without one)"},
       {},
       any},
      {"a build does not", &kWarning, {"build", "job"}, "", 0, "job/TARNXML.xml\n", {}, {"has no uuid"}, any},
      {"an instance without a name and a document in a subfolder, each of its kind",
       &nameless,
       {"build", "job", "--structure"},
       "",
       0,
       "job/TARNXML.xml\n",
       {"tarnxml: warning: job/P.MORProduct:2: instance placing 'A.MORPart' has no name; the import gets an empty Name",
        "tarnxml: warning: job/seals/S.MORPart: lies in the subfolder seals/ of the build folder; the import looks "
        "for it in the build folder as \"S.MORPart\"",
        "tarnxml: wrote job/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 0 documents, "
        "3 files, 2 warnings (1 element without a name, 1 document in a subfolder)"},
       {"outside the build folder"},
       2},
      {"which --strict makes fatal",
       &nameless,
       {"build", "job", "--structure", "--strict"},
       "",
       1,
       "",
       {"tarnxml: error: the build is strict and gave 2 warnings: nothing is written"},
       {},
       2},
      {"every fault of a document in one check",
       &fourFaults,
       {"check", "job"},
       "",
       1,
       "",
       {"tarnxml: error: job/G.MORProduct:2: '#nosuch' of instance 'Shaft.1' names no component of this document",
        "tarnxml: error: job/G.MORProduct:3: Instance has no 'reference' attribute",
        "tarnxml: error: job/G.MORProduct:4: unknown element 'Gear' in DesignDocument",
        "tarnxml: error: job/G.MORProduct:5: uuid 'nope' is not a UUID"},
       {},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    const fs::path root = scratch.path();
    WriteFolder(root / "job", *row.files);
    if (row.files == &outside) WriteFolder(root / "parts", elsewhere);
    if (std::string(row.name).find("write failure") != std::string::npos)
      fs::create_directories(root / "job" / "TARNXML.xml" / "in-the-way");
    const auto rooted = [&root](std::string text) {
      for (size_t at = text.find("SYSROOT"); at != std::string::npos; at = text.find("SYSROOT", at))
        text.replace(at, 7, fs::path(root).make_preferred().string());
      for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at))
        text.replace(at, 4, root.string());
      return text;
    };

    ProgramRun run = Tarnxml(row.args, In(row.runIn.empty() ? root : root / row.runIn));
    EXPECT_EQ(row.status, run.status) << run.err;
    if (row.out) {
      EXPECT_EQ(rooted(row.out), run.out);
    }
    const std::vector<std::string> lines = run.ErrLines();
    size_t at = 0;
    for (const std::string& expected : row.lines) {
      auto found = std::find(lines.begin() + static_cast<long>(at), lines.end(), rooted(expected));
      ASSERT_NE(lines.end(), found) << rooted(expected) << "\nin\n" << run.err;
      at = static_cast<size_t>(found - lines.begin()) + 1;
    }
    for (const std::string& text : row.absent) EXPECT_THAT(run.err, Not(HasSubstr(rooted(text))));
    const size_t warnings = static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("tarnxml: warning: ", 0) == 0; }));
    if (row.warningLines != any) {
      EXPECT_EQ(row.warningLines, warnings) << run.err;
    }
  }
}

// The JSON of a build names each warning's kind; a failed build has no count
// of instances it left out (null), a flat one that succeeds has.
TEST(BuildMessagesTest, JsonKindsAndTheCountOfAFailedBuild) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root = scratch.path();
  WriteFolder(root / "job", {{"P.MORProduct",
                              "<DesignDocument name=\"P\">\n  <Instance reference=\"A.MORPart\"/>\n"
                              "  <Instance name=\"S.1\" reference=\"seals/S.MORPart\"/>\n</DesignDocument>\n"},
                             {"A.MORPart", "<DesignDocument name=\"A\"/>\n"},
                             {"seals/S.MORPart", "<DesignDocument name=\"S\"/>\n"}});
  const Json flat = ParseJson(Tarnxml({"build", "job", "--json"}, In(root)));
  EXPECT_EQ(2, flat["counts"]["instances_not_written"]);
  const Json structure = ParseJson(Tarnxml({"build", "job", "--json", "--structure"}, In(root)));
  EXPECT_EQ(1, structure["warnings_by_kind"]["no-name"]);
  EXPECT_EQ(1, structure["warnings_by_kind"]["subfolder"]);
  std::vector<std::string> kinds;
  for (const Json& message : structure["messages"]) kinds.push_back(message["kind"].get<std::string>());
  EXPECT_EQ((std::vector<std::string>{"no-name", "subfolder"}), kinds);

  const Json strict = ParseJson(Tarnxml({"build", "job", "--json", "--strict"}, In(root)));
  EXPECT_EQ(false, strict["ok"]);
  EXPECT_TRUE(strict["counts"]["instances_not_written"].is_null()) << strict.dump();
}

// The two rows whose expectation needs a count: the grouped summary and the
// error cap.
TEST(BuildMessagesTest, TheSummaryCountsByKindAndTheErrorsAreCapped) {
  ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path root = scratch.path();
  std::string product = "<DesignDocument name=\"P\">\n  <Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n";
  for (int i = 0; i < 12; ++i) {
    const std::string part = "Q" + std::to_string(i);
    product += "  <Instance name=\"" + part + ".1\" reference=\"../parts/" + part + ".MORPart\"/>\n";
    WriteFile(root / "parts" / (part + ".MORPart"), "<DesignDocument name=\"" + part + "\"/>\n");
  }
  WriteFile(root / "job" / "P.MORProduct", product + "</DesignDocument>\n");
  ProgramRun grouped = Tarnxml({"build", "job", "--structure"}, In(root));
  ASSERT_EQ(0, grouped.status) << grouped.err;
  const std::vector<std::string> lines = grouped.ErrLines();
  EXPECT_THAT(lines.back(), HasSubstr(", 13 warnings (1 missing document, 12 documents outside the build folder)"));
  EXPECT_EQ(10, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.find("lies outside the build folder") != std::string::npos;
            }));

  for (int i = 0; i < 105; ++i)
    WriteFile(root / "many" / ("B" + std::to_string(i) + ".MORPart"), "<DesignDocument name=\"B\"\n");
  ProgramRun json = Tarnxml({"build", "many", "--json"}, In(root));
  const size_t errors = ParseJson(json)["counts"]["errors"].get<size_t>();
  ASSERT_GT(errors, 105u - 1);
  ProgramRun capped = Tarnxml({"build", "many"}, In(root));
  EXPECT_EQ(1, capped.status);
  const std::vector<std::string> errorLines = capped.ErrLines();
  // 100 messages, how many more, and the line of the failure.
  ASSERT_EQ(102u, errorLines.size()) << capped.err;
  EXPECT_EQ("tarnxml: error: " + std::to_string(errors - 100) + " more errors", errorLines[100]);
}

// The report groups and names warnings by the kind each message carries,
// never by its words: texts that say nothing still land in their kinds.
TEST(BuildMessagesTest, KindsComeFromTheMessagesNotTheirWords) {
  using K = tarnxml::MessageKind;
  FolderOutcome outcome;
  outcome.folder = "job";
  outcome.document = "job/TARNXML.xml";
  outcome.ok = true;
  const K kinds[] = {K::MissingDocument, K::OutsideFolder, K::OutsideFolder, K::Subfolder,
                     K::LetterCase,      K::IdentityClash, K::NoUuid,        K::NoName,
                     K::SkippedFile,     K::CaseMismatch,  K::Other};
  for (K kind : kinds) outcome.messages.push_back({tarnxml::Severity::Warning, "", 0, "something", kind});
  outcome.messages.push_back({tarnxml::Severity::Error, "", 0, "which does not exist (", K::Other});

  const Json json = Json::parse(FolderJson(outcome).dump());
  ASSERT_EQ(std::size(kinds) + 1, json["messages"].size());
  for (size_t i = 0; i < std::size(kinds); ++i)
    EXPECT_EQ(tarnxml::MessageKindKey(kinds[i]), json["messages"][i]["kind"].get<std::string>()) << i;
  EXPECT_TRUE(json["messages"].back()["kind"].is_null()) << "an error has no kind in the JSON";
  const Json byKind = {{"missing-document", 1}, {"outside-folder", 2}, {"subfolder", 1}, {"letter-case", 1},
                       {"identity-clash", 1},   {"no-uuid", 1},        {"no-name", 1},   {"skipped-file", 1},
                       {"case-mismatch", 1},    {"other", 1}};
  EXPECT_EQ(byKind, json["warnings_by_kind"]);

  std::ostringstream out;
  std::ostringstream err;
  PrintFolderReport(outcome, ReportOptions(), out, err);
  EXPECT_THAT(err.str(), HasSubstr("11 warnings (1 missing document, 2 documents outside the build folder, "
                                   "1 document in a subfolder, 1 extension in other letter case, 1 identity clash, "
                                   "1 design document without a uuid, 1 element without a name, 1 skipped file, "
                                   "1 reference in other letter case, 1 other warning)"));
}

}  // namespace
