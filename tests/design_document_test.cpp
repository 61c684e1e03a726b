// The design-document reader: the accepted form, every refusal with its file
// and line, and the uuids derived for elements that give none.
#include "platform/design/design_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/design_fixtures.h"

using ::testing::HasSubstr;

namespace {

// The buffer is sized by the platform's constant and copied into the returned string, so nothing
// refers to the local array afterwards. The tests compare the result with lower-case, dashed text.
std::string Text(const MORUuid& uuid) {
  char buffer[MOR_UUID_TEXT_SIZE];
  uuid.UUID_to_chaine(buffer, 0);
  return buffer;
}

// Parses `bytes` as if they had been read from `path`; the path supplies the file name and type,
// and no such file has to exist. A failure is recorded with the parser's error but doesn't stop
// the test, since a function that returns a value can't use ASSERT. Callers therefore assert the
// size of a list before indexing into it.
tarnxml::DesignDocument MustParse(const std::string& path, const std::string& bytes) {
  tarnxml::DesignDocument doc;
  std::string error;
  EXPECT_EQ(S_OK, tarnxml::ParseDesignDocument(path, bytes, doc, error)) << error;
  return doc;
}

TEST(DesignDocumentTest, ReadsTheExampleDocument) {
  tarnxml::DesignDocument doc = MustParse("/job/Bike.MORProduct", tarnxml_test::BikeXml());
  // The type follows from the .MORProduct ending of the path passed in, as the root element is
  // DesignDocument for all types.
  EXPECT_EQ(tarnxml::DesignType::kProduct, doc.type);
  EXPECT_EQ("Bike", doc.root.name);
  EXPECT_EQ("City bike", doc.root.description);
  EXPECT_TRUE(doc.root.uuidGiven);
  EXPECT_EQ("5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10", Text(doc.root.uuid));
  EXPECT_EQ(1, doc.root.line);

  ASSERT_EQ(4u, doc.instances.size());
  EXPECT_EQ("Frame.1", doc.instances[0].name);
  EXPECT_EQ("Frame.MORPart", doc.instances[0].reference);
  // -1 marks a reference to a file. For a reference of the form "#id" the field holds an index
  // into `doc.components`, as instance 3 shows below.
  EXPECT_EQ(-1, doc.instances[0].component);
  EXPECT_EQ(2, doc.instances[0].line);
  EXPECT_EQ("0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f", Text(doc.instances[1].uuid));
  // An instance without a uuid attribute is still given a uuid, and this flag is what tells a
  // derived one from one that stood in the document.
  EXPECT_FALSE(doc.instances[2].uuidGiven);
  EXPECT_EQ("#saddle", doc.instances[3].reference);
  // "#saddle" has been resolved to index 0, the first and only component, while `reference` keeps
  // the text as written.
  EXPECT_EQ(0, doc.instances[3].component);
  EXPECT_EQ("", doc.instances[3].description);

  ASSERT_EQ(1u, doc.components.size());
  EXPECT_EQ("saddle", doc.components[0].id);
  EXPECT_EQ("Saddle with post", doc.components[0].description);
  EXPECT_EQ(6, doc.components[0].line);
  ASSERT_EQ(1u, doc.components[0].instances.size());
  EXPECT_EQ("Post.MORPart", doc.components[0].instances[0].reference);

  // Instance paths and links, in document order; "#id" is no target.
  std::vector<std::string> targets;
  for (const tarnxml::DesignTarget& target : doc.targets)
    targets.push_back(target.path + (target.link ? " (link)" : ""));
  // Five targets come from four instances: "#saddle" drops out, which leaves three, then the
  // component's own instance and the link are added. Wheel.MORProduct is there twice because two
  // instances refer to it, so repeats are kept for the caller to deal with.
  EXPECT_EQ((std::vector<std::string>{"Frame.MORPart", "parts/Wheel.MORProduct", "parts/Wheel.MORProduct",
                                      "Post.MORPart", "Bike.MORDrawing (link)"}),
            targets);
  EXPECT_EQ(9, doc.targets.back().line);
}

TEST(DesignDocumentTest, AcceptsWhatXmlAllowsAroundTheElements) {
  // A byte order mark, CRLF lines, comments, processing instructions, a bare
  // document type, text and CDATA (ignored), references in values, an
  // upper-case uuid, a Link inside a Component, no XML declaration at all.
  std::string bytes =
      "\xEF\xBB\xBF<!-- made by hand -->\r\n"
      "<?editor keep?>\r\n"
      "<!DOCTYPE DesignDocument>\r\n"
      "<DesignDocument name=\"Tom &amp; Jerry &lt;&#x263A;&#65;&gt;\" "
      "uuid=\"5B0F2D3E-8C41-4B0E-9A57-3F9D2C1E7A10\">\r\n"
      "  some text <![CDATA[<Instance/>]]> &quot;\r\n"
      "  <Component id=\"c\"><!-- c --><Link document=\"C.MORDrawing\"/></Component>\r\n"
      "  <Instance reference=\"#c\"><?pi?>text</Instance>\r\n"
      "</DesignDocument>\r\n"
      "<!-- trailing comment -->\r\n";
  tarnxml::DesignDocument doc = MustParse("A.MORProduct", bytes);
  // All the references are decoded: &#x263A; becomes the three bytes E2 98 BA and &#65; becomes A.
  // The expected literal is split before that A because it is a hexadecimal digit, and "\xBAA"
  // would be read as one overlong escape.
  EXPECT_EQ(
      "Tom & Jerry <\xE2\x98\xBA"
      "A>",
      doc.root.name);
  EXPECT_EQ("5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10", Text(doc.root.uuid));
  EXPECT_EQ(4, doc.root.line);
  ASSERT_EQ(1u, doc.instances.size());
  EXPECT_EQ(7, doc.instances[0].line);
  EXPECT_EQ("", doc.instances[0].name);
  // The instance refers to "#c" and adds no target, so the link inside the component is the one
  // entry.
  ASSERT_EQ(1u, doc.targets.size());
  EXPECT_EQ("C.MORDrawing", doc.targets[0].path);
  EXPECT_EQ(6, doc.targets[0].line);

  // The declaration may name UTF-8 in any letter case; links stand in any type.
  MustParse("D.MORDrawing",
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
            "<DesignDocument><Link document=\"A.MORPart\"/></DesignDocument>");
  // A document type with an external identifier is accepted, though nothing here provides
  // design.dtd. Declarations written inside its brackets are refused, as the next test shows.
  MustParse("P.MORProcess", "<!DOCTYPE DesignDocument SYSTEM \"design.dtd\"><DesignDocument/>");
}

TEST(DesignDocumentTest, RefusesBrokenDocumentsNamingFileAndLine) {
  struct Case {
    const char* label;
    // The name without a folder. The loop puts "/job/" in front of it for the call and in front of
    // `expected` for the comparison.
    const char* file;
    std::string bytes;
    std::string expected;  // fragment of the error
  };
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::vector<Case> cases = {
      {"malformed XML", "A.MORProduct", decl + "<DesignDocument>\n<Instance reference=\"x\">\n</DesignDocument>",
       "A.MORProduct:4: malformed XML"},
      {"empty file", "A.MORPart", "", "A.MORPart:1: malformed XML: no root element"},
      {"root element", "A.MORPart", decl + "<Design/>", "A.MORPart:2: root element is 'Design'"},
      {"unknown element", "A.MORProduct", decl + "<DesignDocument>\n  <Part/>\n</DesignDocument>",
       "A.MORProduct:3: unknown element 'Part' in DesignDocument"},
      {"element inside an instance", "A.MORProduct",
       decl +
           "<DesignDocument>\n<Instance reference=\"B.MORPart\">\n<Link document=\"x\"/></Instance></DesignDocument>",
       "A.MORProduct:4: element 'Link' is not allowed in Instance"},
      {"unknown root attribute", "A.MORPart", decl + "<DesignDocument color=\"red\"/>",
       "A.MORPart:2: unknown attribute 'color' on DesignDocument"},
      {"unknown instance attribute", "A.MORProduct",
       decl + "<DesignDocument>\n<Instance reference=\"B.MORPart\" count=\"2\"/></DesignDocument>",
       "A.MORProduct:3: unknown attribute 'count' on Instance"},
      {"namespace declaration", "A.MORPart", decl + "<DesignDocument xmlns=\"urn:x\"/>",
       "A.MORPart:2: unknown attribute 'xmlns'"},
      {"prefixed element", "A.MORProduct", decl + "<DesignDocument>\n<x:Instance reference=\"B\"/></DesignDocument>",
       "A.MORProduct:3: unknown element 'x:Instance'"},
      {"instance without reference", "A.MORProduct", decl + "<DesignDocument>\n<Instance name=\"a\"/></DesignDocument>",
       "A.MORProduct:3: Instance has no 'reference' attribute"},
      {"empty reference", "A.MORProduct", decl + "<DesignDocument>\n<Instance reference=\"\"/></DesignDocument>",
       "A.MORProduct:3: Instance has an empty 'reference'"},
      {"component without id", "A.MORProduct", decl + "<DesignDocument>\n<Component name=\"c\"/></DesignDocument>",
       "A.MORProduct:3: Component has no 'id' attribute"},
      {"link without document", "A.MORDrawing", decl + "<DesignDocument>\n\n<Link/></DesignDocument>",
       "A.MORDrawing:4: Link has no 'document' attribute"},
      {"uuid in braces", "A.MORPart", decl + "<DesignDocument uuid=\"{5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10}\"/>",
       "A.MORPart:2: uuid '{5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10}' is not a UUID"},
      {"uuid as urn", "A.MORPart", decl + "<DesignDocument uuid=\"urn:uuid:5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10\"/>",
       "A.MORPart:2: uuid 'urn:uuid:5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10' is not a UUID"},
      {"uuid without dashes", "A.MORProduct",
       decl + "<DesignDocument>\n<Instance reference=\"B.MORPart\" "
              "uuid=\"5b0f2d3e8c414b0e9a573f9d2c1e7a10\"/></DesignDocument>",
       "A.MORProduct:3: uuid '5b0f2d3e8c414b0e9a573f9d2c1e7a10' is not a UUID"},
      {"component id repeats", "A.MORProduct",
       decl + "<DesignDocument>\n<Component id=\"c\"/>\n<Component id=\"c\"/></DesignDocument>",
       "A.MORProduct:4: component id 'c' repeats (first at line 3)"},
      {"#id names no component", "A.MORProduct",
       decl + "<DesignDocument>\n<Component id=\"c\"/>\n<Instance name=\"S.1\" reference=\"#d\"/></DesignDocument>",
       "A.MORProduct:4: '#d' of instance 'S.1' names no component"},
      {"instance in a part", "A.MORPart",
       decl + "<DesignDocument>\n<Instance reference=\"B.MORPart\"/></DesignDocument>",
       "A.MORPart:3: Instance is only allowed in a MORProduct document"},
      {"component in a drawing", "A.MORDrawing", decl + "<DesignDocument>\n<Component id=\"c\"/></DesignDocument>",
       "A.MORDrawing:3: Component is only allowed in a MORProduct document"},
      {"component in a component", "A.MORProduct",
       decl + "<DesignDocument>\n<Component id=\"c\">\n<Component id=\"d\"/></Component></DesignDocument>",
       "A.MORProduct:4: a Component cannot stand inside a Component"},
      {"invalid UTF-8 in a value", "A.MORPart", decl + "<DesignDocument\n name=\"\xC3\x28\"/>",
       "A.MORPart:3: text is not valid UTF-8"},
      {"invalid UTF-8 in a comment", "A.MORPart", decl + "<!-- \xFF -->\n<DesignDocument/>",
       "A.MORPart:2: text is not valid UTF-8"},
      {"control character", "A.MORPart", decl + "<DesignDocument name=\"a\x01\"/>",
       "A.MORPart:2: character not allowed"},
      {"character reference to a control character", "A.MORPart", decl + "<DesignDocument name=\"a&#1;\"/>",
       "A.MORPart:2: '&#1;' is not a valid character reference"},
      {"undefined entity", "A.MORPart", decl + "<DesignDocument name=\"a&nbsp;b\"/>",
       "A.MORPart:2: undefined entity reference '&nbsp;'"},
      {"undefined entity in text", "A.MORPart", decl + "<DesignDocument>\nfish &chips;</DesignDocument>",
       "A.MORPart:3: undefined entity reference '&chips;'"},
      {"raw < in a value", "A.MORPart", decl + "<DesignDocument name=\"a<b\"/>",
       "A.MORPart:2: '<' is not allowed in an attribute value"},
      {"duplicate attribute", "A.MORPart", decl + "<DesignDocument name=\"a\" name=\"b\"/>",
       "A.MORPart:2: malformed XML: attribute 'name' repeats"},
      {"second root element", "A.MORPart", decl + "<DesignDocument/>\n<DesignDocument/>",
       "A.MORPart:3: malformed XML: more than one root element"},
      {"text after the root", "A.MORPart", decl + "<DesignDocument/>\njunk",
       "A.MORPart:3: malformed XML: text outside"},
      {"entity declaration", "A.MORPart",
       decl + "<!DOCTYPE DesignDocument [\n<!ENTITY n \"Bike\">\n]>\n<DesignDocument name=\"&n;\"/>",
       "A.MORPart:2: entity declarations are not allowed"},
      {"other declarations", "A.MORPart",
       decl + "<!DOCTYPE DesignDocument [<!ATTLIST DesignDocument name CDATA \"x\">]>\n<DesignDocument/>",
       "A.MORPart:2: declarations in the document type are not supported"},
      {"other encoding", "A.MORPart", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DesignDocument/>",
       "A.MORPart:1: encoding 'ISO-8859-1' is not supported"},
      {"declaration not first", "A.MORPart", "<!-- c -->\n<?xml version=\"1.0\"?>\n<DesignDocument/>",
       "A.MORPart:2: malformed XML: the XML declaration must stand at the start"},
      {"not a design file type", "A.txt", decl + "<DesignDocument/>", "A.txt: not a design document"},
      {"type in another letter case", "A.morpart", decl + "<DesignDocument/>", "A.morpart: not a design document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tarnxml::DesignDocument doc;
    std::string error;
    EXPECT_EQ(E_FAIL, tarnxml::ParseDesignDocument(std::string("/job/") + c.file, c.bytes, doc, error));
    // A fragment is enough, so a message may say more after it. The path has to appear as it was
    // passed in, folder included, because the user has to find the file by it.
    EXPECT_THAT(error, HasSubstr(std::string("/job/") + c.expected));
  }
}

TEST(DesignDocumentTest, DerivedUuidsDependOnFileNameAndPositionOnly) {
  // Apart from the root, nothing here has a name or a uuid, and B.MORPart is referenced both at
  // the top level and inside a component. Two elements that look alike must still get different
  // uuids.
  const std::string body =
      "<DesignDocument>\n"
      "  <Instance reference=\"#c\"/>\n"
      "  <Instance reference=\"B.MORPart\"/>\n"
      "  <Component id=\"c\"><Instance reference=\"B.MORPart\"/></Component>\n"
      "  <Component id=\"d\"/>\n"
      "</DesignDocument>\n";
  tarnxml::DesignDocument here = MustParse("/one/A.MORProduct", body);
  // Both the folder and the kind of separator differ from `here`. The uuids can agree only if the
  // file name is cut off after a backslash as well as after a slash.
  tarnxml::DesignDocument there = MustParse("C:\\other\\place\\A.MORProduct", body);
  tarnxml::DesignDocument renamed = MustParse("/one/B.MORProduct", body);

  // All six elements of the document: the root, two instances, component c with its instance, and
  // component d. The pointers lead into `here`, which must stay alive and unchanged while they are
  // used.
  std::vector<const tarnxml::DesignItem*> items = {
      &here.root,         &here.instances[0], &here.instances[1], &here.components[0], &here.components[0].instances[0],
      &here.components[1]};
  std::set<std::string> distinct;
  for (const tarnxml::DesignItem* item : items) {
    std::string text = Text(item->uuid);
    distinct.insert(text);
    EXPECT_FALSE(item->uuidGiven);
    // In the 8-4-4-4-12 form the third group starts at index 8 + 1 + 4 + 1 = 14 and the fourth at
    // 14 + 4 + 1 = 19. Version 8 is the one left for uuids made by a rule of one's own.
    EXPECT_EQ('8', text[14]) << text;                                          // version nibble
    EXPECT_NE(std::string::npos, std::string("89ab").find(text[19])) << text;  // RFC 4122 variant
  }
  // The set drops equal texts, so the sizes agree only if all six uuids differ.
  EXPECT_EQ(items.size(), distinct.size());

  // The same file name in another folder gives the same uuids, for the root and for an instance
  // deep inside. A job can thus be moved without its elements changing identity.
  EXPECT_EQ(Text(here.root.uuid), Text(there.root.uuid));
  EXPECT_EQ(Text(here.components[0].instances[0].uuid), Text(there.components[0].instances[0].uuid));
  // The contents are identical to `here`, so the file name alone makes the difference. It enters
  // the uuids of the instances as well as that of the root.
  EXPECT_NE(Text(here.root.uuid), Text(renamed.root.uuid));
  EXPECT_NE(Text(here.instances[1].uuid), Text(renamed.instances[1].uuid));

  // A component is known by its id: adding another before it or adding links
  // leaves its uuid (and its instances') unchanged.
  tarnxml::DesignDocument edited =
      MustParse("/one/A.MORProduct",
                "<DesignDocument><Link document=\"X.MORDrawing\"/><Component id=\"new\"/>"
                "<Component id=\"c\"><Instance reference=\"B.MORPart\"/></Component></DesignDocument>");
  // Component c has moved from index 0 to index 1 behind the new one, which is why the indices
  // differ between the two sides.
  EXPECT_EQ(Text(here.components[0].uuid), Text(edited.components[1].uuid));
  EXPECT_EQ(Text(here.components[0].instances[0].uuid), Text(edited.components[1].instances[0].uuid));
}

}  // namespace
