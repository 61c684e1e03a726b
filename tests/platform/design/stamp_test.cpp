// Stamping a folder: the uuid each element gets is the one the build derived,
// the rest of each file stays byte for byte (UTF-16 with a byte-order mark and
// CRLF line ends included), the document built afterwards is the same, an
// instance moved afterwards keeps its identity, and namesakes of stamped
// elements never take a stamped uuid.
#include "tarnxml/Stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/design/design_document.h"
#include "support/ScratchFolder.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

std::string Describe(const std::vector<tarnxml::Message>& messages) {
  std::string text;
  for (const tarnxml::Message& m : messages) text += tarnxml::MessageLine(m) + "\n";
  return text;
}

// Reproducible documents: a fixed date (the identifiers follow the uuids).
class FixedOutput {
 public:
#ifdef _WIN32
  // An empty value removes the variable there.
  FixedOutput() { ::_putenv_s("tarnGen_Date", "2024-01-01T00:00:00"); }
  ~FixedOutput() { ::_putenv_s("tarnGen_Date", ""); }
#else
  FixedOutput() { ::setenv("tarnGen_Date", "2024-01-01T00:00:00", 1); }
  ~FixedOutput() { ::unsetenv("tarnGen_Date"); }
#endif
};

tarnGen_Param Structure() {
  tarnGen_Param param;
  param.structureMode = 1;
  return param;
}

tarnxml::DesignDocument Parse(const std::string& path, const std::string& bytes) {
  tarnxml::DesignDocument doc;
  std::string error;
  EXPECT_EQ(S_OK, tarnxml::ParseDesignDocument(path, bytes, doc, error)) << error;
  return doc;
}

std::string Text(const MORUuid& uuid) {
  char buffer[MOR_UUID_TEXT_SIZE];
  uuid.UUID_to_chaine(buffer, 0);
  return buffer;
}

// Every uuid of a document, root first, in reading order, with whether it is written.
std::vector<std::pair<std::string, bool>> Uuids(const tarnxml::DesignDocument& doc) {
  std::vector<std::pair<std::string, bool>> out{{Text(doc.root.uuid), doc.root.uuidGiven}};
  for (const auto& i : doc.instances) out.emplace_back(Text(i.uuid), i.uuidGiven);
  for (const auto& c : doc.components) {
    out.emplace_back(Text(c.uuid), c.uuidGiven);
    for (const auto& i : c.instances) out.emplace_back(Text(i.uuid), i.uuidGiven);
  }
  return out;
}

std::string Build(const ScratchFolder& job) {
  std::filesystem::remove(job / "TARNXML.xml");
  MORConverterTARNBuilder builder(MORUnicodeString(job.path()), Structure());
  EXPECT_EQ(S_OK, builder.Build()) << Describe(builder.Messages());
  for (const tarnxml::Message& m : builder.Messages())
    EXPECT_NE(tarnxml::MessageKind::IdentityClash, m.kind) << tarnxml::MessageLine(m) << "\n"
                                                           << ReadWholeFile(job / "Bike.MORProduct");
  return ReadWholeFile(job / "TARNXML.xml");
}

const char kBike[] =
    "<?xml version=\"1.0\"?>\n"
    "<DesignDocument name=\"Bike\">\n"
    "  <Instance name=\"Wheel.1\" reference=\"Wheel.MORProduct\"/>\n"
    "  <Instance name=\"Wheel.1\" reference=\"Wheel.MORProduct\" uuid=\"0E6B1F9A-0C7D-4D5E-8F11-2A3B4C5D6E7F\"/>\n"
    "  <Instance name=\"Wheel.1\" reference=\"Wheel.MORProduct\" />\n"
    "  <Instance reference=\"#saddle\"/>\n"
    "  <!-- the saddle -->\n"
    "  <Component id=\"saddle\" name=\"Saddle\">\n"
    "    <Instance name=\"Post.1\" reference=\"Post.MORPart\"></Instance>\n"
    "  </Component>\n"
    "  <Link document=\"Bike.MORDrawing\"/>\n"
    "</DesignDocument>\n";

void WriteBike(const ScratchFolder& job) {
  job.Write("Bike.MORProduct", kBike);
  job.Write("Wheel.MORProduct",
            "<DesignDocument name='Wheel'><Instance name='Rim.1' reference='Rim.MORPart'/></DesignDocument>");
  job.Write("Rim.MORPart", "<DesignDocument name=\"Rim\"/>\n");
  job.Write("Post.MORPart", "<DesignDocument\n    name=\"Post\"\n    description=\"seat post\"/>\n");
  job.Write("Bike.MORDrawing", "<DesignDocument uuid=\"7c2e9d41-5a3b-4f6e-8d10-9b8a7c6d5e4f\" name=\"Sheet\"/>\n");
}

TEST(StampTest, WritesTheDerivedUuidsAndTheBuildStaysTheSame) {
  FixedOutput fixed;
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  WriteBike(job);
  const std::string before = Build(job);
  const auto derived = Uuids(Parse("Bike.MORProduct", kBike));

  // A dry run tells what would change and changes nothing.
  tarnxml::StampOptions dry;
  dry.dryRun = true;
  tarnxml::StampResult planned = tarnxml::StampFolder(job.path(), dry);
  ASSERT_TRUE(planned.ok) << Describe(planned.messages);
  EXPECT_EQ(kBike, ReadWholeFile(job / "Bike.MORProduct"));
  ASSERT_EQ(4u, planned.stamped.size());  // all but the drawing, which has its uuid
  EXPECT_EQ(job / "Bike.MORProduct", planned.stamped[0].file);
  EXPECT_EQ(6u, planned.stamped[0].elements);  // root, 3 instances, component, its instance
  EXPECT_EQ(1u, planned.complete);

  tarnxml::StampResult result = tarnxml::StampFolder(job.path(), tarnxml::StampOptions());
  ASSERT_TRUE(result.ok) << Describe(result.messages);
  ASSERT_EQ(4u, result.stamped.size());
  const std::string stamped = ReadWholeFile(job / "Bike.MORProduct");
  const auto written = Uuids(Parse("Bike.MORProduct", stamped));
  ASSERT_EQ(derived.size(), written.size());
  for (size_t i = 0; i < derived.size(); ++i) {
    EXPECT_EQ(derived[i].first, written[i].first) << i;
    EXPECT_TRUE(written[i].second) << i;
  }
  // Only the attributes went in, each after the element's last attribute.
  const std::string expected = std::string(kBike);
  auto u = [&](size_t i) { return " uuid=\"" + derived[i].first + "\""; };
  std::string want = expected;
  auto insertAfter = [&want](const std::string& anchor, size_t nth, const std::string& text) {
    size_t at = 0;
    for (size_t k = 0; k <= nth; ++k) at = want.find(anchor, k == 0 ? 0 : at + 1);
    ASSERT_NE(std::string::npos, at) << anchor;
    want.insert(at + anchor.size(), text);
  };
  insertAfter("name=\"Bike\"", 0, u(0));
  insertAfter("reference=\"Wheel.MORProduct\"", 0, u(1));
  insertAfter("reference=\"Wheel.MORProduct\"", 2, u(3));
  insertAfter("reference=\"#saddle\"", 0, u(4));
  insertAfter("name=\"Saddle\"", 0, u(5));
  insertAfter("reference=\"Post.MORPart\"", 0, u(6));
  EXPECT_EQ(want, stamped);
  // The other files: single quotes kept, attributes on lines of their own
  // get one more such line.
  const std::string post = ReadWholeFile(job / "Post.MORPart");
  EXPECT_EQ(0u, post.find("<DesignDocument\n    name=\"Post\"\n    description=\"seat post\"\n    uuid=\"")) << post;
  EXPECT_NE(std::string::npos, ReadWholeFile(job / "Wheel.MORProduct").find("reference='Rim.MORPart' uuid='"));

  EXPECT_EQ(before, Build(job));

  // Stamped once, a folder has nothing more to stamp.
  tarnxml::StampResult again = tarnxml::StampFolder(job.path(), tarnxml::StampOptions());
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.stamped.empty());
  EXPECT_EQ(5u, again.complete);
}

// UTF-16 little-endian of a text that is ASCII or within the BMP.
std::string Utf16Le(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      ++i;
    } else if ((c >> 5) == 6) {
      c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      i += 2;
    } else {
      c = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      i += 3;
    }
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST(StampTest, AUtf16DocumentWithCrlfKeepsEveryOtherByte) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string text =
      "<?xml version='1.0' encoding='UTF-16'?>\r\n"
      "<DesignDocument name='Pümpe €'>\r\n"
      "\t<Instance name='Rad' reference='Rad.MORPart'/>\r\n"
      "\t<Instance\r\n\t\tname='Rad'\r\n\t\treference='Rad.MORPart' />\r\n"
      "</DesignDocument>\r\n";
  const std::string bytes = "\xFF\xFE" + Utf16Le(text);
  job.Write("Pumpe.MORProduct", bytes);
  job.Write("Rad.MORPart", "<DesignDocument uuid='5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10'/>");
  const auto derived = Uuids(Parse(job / "Pumpe.MORProduct", bytes));

  tarnxml::StampResult result = tarnxml::StampFolder(job.path(), tarnxml::StampOptions());
  ASSERT_TRUE(result.ok) << Describe(result.messages);
  ASSERT_EQ(1u, result.stamped.size());
  EXPECT_EQ(3u, result.stamped[0].elements);

  const std::string want =
      "\xFF\xFE" + Utf16Le(
                       "<?xml version='1.0' encoding='UTF-16'?>\r\n"
                       "<DesignDocument name='Pümpe €' uuid='" +
                       derived[0].first +
                       "'>\r\n"
                       "\t<Instance name='Rad' reference='Rad.MORPart' uuid='" +
                       derived[1].first +
                       "'/>\r\n"
                       "\t<Instance\r\n\t\tname='Rad'\r\n\t\treference='Rad.MORPart'\r\n\t\tuuid='" +
                       derived[2].first +
                       "' />\r\n"
                       "</DesignDocument>\r\n");
  EXPECT_EQ(want, ReadWholeFile(job / "Pumpe.MORProduct"));
}

TEST(StampTest, AStampedFileKeepsItsPermissions) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows files have no owner, group and other permission bits to keep";
#endif
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  job.Write("Private.MORPart", "<DesignDocument name=\"Private\"/>\n");
  job.Write("Shared.MORPart", "<DesignDocument name=\"Shared\"/>\n");
  ASSERT_EQ(0, ::chmod((job / "Private.MORPart").c_str(), 0600));
  ASSERT_EQ(0, ::chmod((job / "Shared.MORPart").c_str(), 0664));
  tarnxml::StampResult result = tarnxml::StampFolder(job.path(), tarnxml::StampOptions());
  ASSERT_TRUE(result.ok) << Describe(result.messages);
  ASSERT_EQ(2u, result.stamped.size());
  struct stat info;
  ASSERT_EQ(0, ::stat((job / "Private.MORPart").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  ASSERT_EQ(0, ::stat((job / "Shared.MORPart").c_str(), &info));
  EXPECT_EQ(0664u, info.st_mode & 07777);
  EXPECT_NE(std::string::npos, ReadWholeFile(job / "Private.MORPart").find(" uuid=\""));
}

TEST(StampTest, ADocumentThatCannotBeReadIsLeftAloneAndNamed) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string broken = "<DesignDocument name=\"X\"><Instance name=\"a\"/></DesignDocument>\n";
  job.Write("Broken.MORProduct", broken);
  job.Write("Fine.MORPart", "<DesignDocument name=\"Fine\"/>\n");
  tarnxml::StampResult result = tarnxml::StampFolder(job.path(), tarnxml::StampOptions());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(broken, ReadWholeFile(job / "Broken.MORProduct"));
  ASSERT_EQ(1u, result.stamped.size());
  EXPECT_EQ(job / "Fine.MORPart", result.stamped[0].file);
  bool named = false;
  for (const tarnxml::Message& m : result.messages)
    named = named || (m.file == job / "Broken.MORProduct" && m.text.find("is not stamped") != std::string::npos);
  EXPECT_TRUE(named) << Describe(result.messages);

  // Excluded, it is passed over.
  tarnxml::StampOptions options;
  options.exclude = {"Broken.*"};
  EXPECT_TRUE(tarnxml::StampFolder(job.path(), options).ok);
}

// After a stamp, an unstamped namesake added to a holder never gets the uuid
// of a stamped element, whichever of the namesakes was removed.
TEST(StampTest, ANewNamesakeOfStampedElementsGetsAUuidOfItsOwn) {
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  const std::string body =
      "<DesignDocument name=\"Bike\">\n"
      "  <Instance name=\"Wheel\" reference=\"Rim.MORPart\"/>\n"
      "  <Instance name=\"Wheel\" reference=\"Rim.MORPart\"/>\n"
      "  <Instance name=\"Wheel\" reference=\"Rim.MORPart\"/>\n"
      "</DesignDocument>\n";
  job.Write("Bike.MORProduct", body);
  job.Write("Rim.MORPart", "<DesignDocument name=\"Rim\"/>\n");
  ASSERT_TRUE(tarnxml::StampFolder(job.path(), tarnxml::StampOptions()).ok);
  const std::string stamped = ReadWholeFile(job / "Bike.MORProduct");
  std::vector<std::string> lines;
  for (size_t at = 0; at < stamped.size();) {
    const size_t end = stamped.find('\n', at);
    lines.push_back(stamped.substr(at, end - at + 1));
    at = end + 1;
  }
  ASSERT_EQ(5u, lines.size());
  const std::string added = "  <Instance name=\"Wheel\" reference=\"Rim.MORPart\"/>\n";
  for (size_t removed = 1; removed <= 3; ++removed) {
    std::string edited;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == removed) continue;
      if (i == 4) edited += added + added;  // two new namesakes at the end
      edited += lines[i];
    }
    const auto uuids = Uuids(Parse("Bike.MORProduct", edited));
    std::set<std::string> distinct;
    for (const auto& each : uuids) distinct.insert(each.first);
    EXPECT_EQ(uuids.size(), distinct.size()) << "element " << removed << " removed:\n" << edited;
  }
}

TEST(StampTest, AnInstanceMovedAfterTheStampKeepsItsIdentity) {
  FixedOutput fixed;
  ScratchFolder job;
  ASSERT_TRUE(job.ok());
  job.Write("Bike.MORProduct",
            "<DesignDocument name=\"Bike\">\n"
            "  <Instance name=\"Frame.1\" reference=\"Frame.MORProduct\"/>\n"
            "  <Instance name=\"Bell.1\" reference=\"Bell.MORPart\"/>\n"
            "</DesignDocument>\n");
  job.Write("Frame.MORProduct", "<DesignDocument name=\"Frame\">\n</DesignDocument>\n");
  job.Write("Bell.MORPart", "<DesignDocument name=\"Bell\"/>\n");
  ASSERT_TRUE(tarnxml::StampFolder(job.path(), tarnxml::StampOptions()).ok);
  Build(job);
  std::filesystem::rename(job / "TARNXML.xml", job / "old.xml");

  // The bell moves from the bike to its frame, uuid and all.
  std::string bike = ReadWholeFile(job / "Bike.MORProduct");
  const size_t start = bike.find("  <Instance name=\"Bell.1\"");
  const size_t end = bike.find('\n', start) + 1;
  const std::string bell = bike.substr(start, end - start);
  bike.erase(start, end - start);
  job.Write("Bike.MORProduct", bike);
  std::string frame = ReadWholeFile(job / "Frame.MORProduct");
  frame.insert(frame.find('\n') + 1, bell);
  job.Write("Frame.MORProduct", frame);
  const std::string after = Build(job);
  std::filesystem::rename(job / "old.xml", job / "before.xml.keep");

  std::vector<tarnxml::Message> messages;
  auto older = tarnxml::ExchangeDocument::Read(job / "before.xml.keep", &messages);
  auto newer = tarnxml::ExchangeDocument::Read(job / "TARNXML.xml", &messages);
  ASSERT_TRUE(older && newer) << Describe(messages);
  const tarnxml::DocumentDiff diff = tarnxml::Diff(*older, *newer, false);
  ASSERT_EQ(1u, diff.moved.size());
  EXPECT_EQ("Bell.1", diff.moved[0].node.name);
  for (const tarnxml::DiffNode& node : diff.removed) EXPECT_NE("instance", node.kind) << node.name;
  for (const tarnxml::DiffNode& node : diff.added) EXPECT_NE("instance", node.kind) << node.name;
}

}  // namespace
