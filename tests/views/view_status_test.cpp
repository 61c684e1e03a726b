// The views' failure record: what the env says about a file becomes a record
// with the file in its field only where the env's words are about the file
// itself, and a record without a file or a line hands over none.
#include "views/view_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tarnxml::Status;
using tarnxml::ViewStatus;

TEST(ViewStatusTest, AnEnvRefusalKeepsItsWordsAndIsAboutTheFileOnlyWhenItSaysSo) {
  const std::string file = "/job/TARNXML.xml";
  struct Case {
    const char* what;
    Status env;
    std::optional<std::string> file;
    std::string text;
  };
  const Case cases[] = {
      {"the path within the words", Status::Error(E_MOR_NOTFOUND, "cannot open file \"" + file + "\": No such file"),
       std::nullopt, "cannot open file \"" + file + "\": No such file"},
      {"about the file itself", Status::Error(E_FAIL, file + ": a FIFO and no one writes to it; nothing to read"), file,
       "a FIFO and no one writes to it; nothing to read"},
      {"another file that begins alike", Status::Error(E_FAIL, file + ".keep: gone"), std::nullopt,
       file + ".keep: gone"},
      {"the file's name and nothing more", Status::Error(E_FAIL, file + ": "), std::nullopt, file + ": "},
      {"no words at all", Status{E_OUTOFMEMORY, std::string()}, file, "out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewStatus status = ViewStatus::OfEnv(c.env, file, "out of memory");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(c.env.code, status.code);
    EXPECT_EQ(c.file, status.file);
    EXPECT_FALSE(status.line);
    EXPECT_EQ(c.text, status.text);
  }
  EXPECT_TRUE(ViewStatus::OfEnv(Status::OK(), file, "unused").ok());
}

// The public message says "none" as its own fields do (an empty file, line
// 0); the one line a person reads puts file and line in front.
TEST(ViewStatusTest, AMessageHasTheFileAndTheLineTheRecordHas) {
  struct Case {
    ViewStatus status;
    std::string file;
    int line;
    std::string shown;
  };
  const Case cases[] = {
      {ViewStatus::AtLine(E_FAIL, "a.xml", 7, "malformed XML"), "a.xml", 7, "a.xml:7: malformed XML"},
      {ViewStatus::InFile(E_FAIL, "a.xml", "no such file or folder"), "a.xml", 0, "a.xml: no such file or folder"},
      {ViewStatus::Error(E_INVALIDARG, "no document named"), "", 0, "no document named"},
      // A view that works on a read document gives no file; the face adds
      // the document's, and never over one the record has.
      {ViewStatus::Error(E_FAIL, "too many").About("b.xml"), "b.xml", 0, "b.xml: too many"},
      {ViewStatus::AtLine(E_FAIL, "a.xml", 3, "bad").About("b.xml"), "a.xml", 3, "a.xml:3: bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const tarnxml::Message message = c.status.ToMessage();
    EXPECT_EQ(tarnxml::Severity::Error, message.severity);
    EXPECT_EQ(c.file, message.file);
    EXPECT_EQ(c.line, message.line);
    EXPECT_EQ(c.status.text, message.text);
    EXPECT_EQ(c.shown, c.status.AsLine());
  }
}

}  // namespace
