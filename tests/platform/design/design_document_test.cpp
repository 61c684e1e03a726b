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

// Gives a uuid in the form the expectations are written in: lower case with dashes, even when the
// document gave it in upper case. The characters are copied into the returned string before the
// local buffer goes away.
std::string Text(const MORUuid& uuid) {
  char buffer[MOR_UUID_TEXT_SIZE];
  uuid.UUID_to_chaine(buffer, 0);
  return buffer;
}

// Parses a document that is expected to be accepted. It checks with EXPECT because the ASSERT
// macros need a function returning void, so after a refusal the test goes on with whatever the
// document holds and the parser's message is already in the log. Callers guard their indexing with
// ASSERT on the sizes where a short list would otherwise be read past its end.
tarnxml::DesignDocument MustParse(const std::string& path, const std::string& bytes) {
  tarnxml::DesignDocument doc;
  std::string error;
  EXPECT_EQ(S_OK, tarnxml::ParseDesignDocument(path, bytes, doc, error)) << error;
  return doc;
}

TEST(DesignDocumentTest, ReadsTheExampleDocument) {
  // The content goes in as bytes, so no file is written at this path. The path still matters: its
  // extension gives the document type, and its last part enters the uuids derived for elements
  // without one.
  tarnxml::DesignDocument doc = MustParse("/job/Bike.MORProduct", tarnxml_test::BikeXml());
  EXPECT_EQ(tarnxml::DesignType::kProduct, doc.type);
  EXPECT_EQ("Bike", doc.root.name);
  EXPECT_EQ("City bike", doc.root.description);
  EXPECT_TRUE(doc.root.uuidGiven);
  EXPECT_EQ("5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10", Text(doc.root.uuid));
  EXPECT_EQ(1, doc.root.line);

  // The count covers only instances directly under the root. The one inside the saddle component
  // is held by that component and is checked further down.
  ASSERT_EQ(4u, doc.instances.size());
  EXPECT_EQ("Frame.1", doc.instances[0].name);
  EXPECT_EQ("Frame.MORPart", doc.instances[0].reference);
  // -1 marks an instance whose reference is a file. For a "#id" reference the same field holds an
  // index into doc.components, so "#saddle" gives 0 for the first component, while the reference
  // text keeps its "#".
  EXPECT_EQ(-1, doc.instances[0].component);
  EXPECT_EQ(2, doc.instances[0].line);
  EXPECT_EQ("0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f", Text(doc.instances[1].uuid));
  // uuidGiven tells a uuid read from the document from a derived one. This instance has none in
  // the example, so the flag must be false although a derived uuid is still filled in.
  EXPECT_FALSE(doc.instances[2].uuidGiven);
  EXPECT_EQ("#saddle", doc.instances[3].reference);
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
  // Each target becomes one string, so a single comparison covers path, kind, order and number. Of
  // the four root instances, "#saddle" drops out and three remain; the component's Post and the
  // drawing link bring the list to five. The wheel stands in it twice, because two instances using
  // one file are not merged.
  for (const tarnxml::DesignTarget& target : doc.targets)
    targets.push_back(target.path + (target.link ? " (link)" : ""));
  EXPECT_EQ((std::vector<std::string>{"Frame.MORPart", "parts/Wheel.MORProduct", "parts/Wheel.MORProduct",
                                      "Post.MORPart", "Bike.MORDrawing (link)"}),
            targets);
  EXPECT_EQ(9, doc.targets.back().line);
}

// The type is the exact extension of the file name; a dot in a folder's
// name says nothing.
TEST(DesignDocumentTest, TheTypeIsTheFileNamesExactExtension) {
  using tarnxml::DesignType;
  struct Case {
    const char* path;
    bool design;
    DesignType type;
  } cases[] = {
      {"/job/Bike.MORProduct", true, DesignType::kProduct},
      {"job\\Frame.MORPart", true, DesignType::kPart},
      {"Sheet.MORDrawing", true, DesignType::kDrawing},
      {"/a.b/Make.MORProcess", true, DesignType::kProcess},
      {"/job/.MORPart", true, DesignType::kPart},
      {"/job/Frame.MORPart.bak", false, DesignType::kPart},
      {"/job/Frame.morpart", false, DesignType::kPart},
      {"/job/Frame.MORPar", false, DesignType::kPart},
      {"/job/Frame.MORPartX", false, DesignType::kPart},
      {"/job.MORPart/Frame", false, DesignType::kPart},
      {"/job.MORPart\\Frame", false, DesignType::kPart},
      {"MORPart", false, DesignType::kPart},
      {"", false, DesignType::kPart},
  };
  for (const Case& c : cases) {
    DesignType type = c.type == DesignType::kProduct ? DesignType::kPart : DesignType::kProduct;
    EXPECT_EQ(c.design, tarnxml::DesignTypeOfPath(c.path, &type)) << c.path;
    if (c.design) {
      EXPECT_EQ(c.type, type) << c.path;
    }
  }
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
  // The line numbers expected below rest on CRLF counting as one line break: comment 1, processing
  // instruction 2, document type 3, root 4, text 5, component 6, instance 7. Counting CR and LF
  // separately would nearly double them.
  tarnxml::DesignDocument doc = MustParse("A.MORProduct", bytes);
  // The name traced: "&amp;" gives &, "&lt;" gives <, "&#x263A;" gives the three UTF-8 bytes E2 98
  // BA, "&#65;" gives A and "&gt;" gives >. The literal is split before the A because a hex escape
  // takes in all hex digits that follow, so "\xBA" and "A" written together would be one escape.
  EXPECT_EQ(
      "Tom & Jerry <\xE2\x98\xBA"
      "A>",
      doc.root.name);
  EXPECT_EQ("5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10", Text(doc.root.uuid));
  EXPECT_EQ(4, doc.root.line);
  // One instance, not two: the "<Instance/>" inside the CDATA section is character data. Taken as
  // an element it would also be refused, having no reference.
  ASSERT_EQ(1u, doc.instances.size());
  EXPECT_EQ(7, doc.instances[0].line);
  EXPECT_EQ("", doc.instances[0].name);
  // The link inside the component reaches the document's target list like one under the root, and
  // the "#c" instance adds nothing to it.
  ASSERT_EQ(1u, doc.targets.size());
  EXPECT_EQ("C.MORDrawing", doc.targets[0].path);
  EXPECT_EQ(6, doc.targets[0].line);

  // The declaration may name UTF-8 in any letter case; links stand in any type.
  MustParse("D.MORDrawing",
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
            "<DesignDocument><Link document=\"A.MORPart\"/></DesignDocument>");
  // A document type may name an external DTD. The test provides no design.dtd and the parse must
  // succeed all the same; declarations written inside the document type are refused, as the table
  // in the next test shows. The returned document is dropped because MustParse has already checked
  // the result.
  MustParse("P.MORProcess", "<!DOCTYPE DesignDocument SYSTEM \"design.dtd\"><DesignDocument/>");
}

TEST(DesignDocumentTest, RefusesBrokenDocumentsNamingFileAndLine) {
  struct Case {
    const char* label;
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
      {"component with an empty id", "A.MORProduct", decl + "<DesignDocument>\n<Component id=\"\"/></DesignDocument>",
       "A.MORProduct:3: Component has an empty 'id'"},
      {"link with an empty document", "A.MORPart", decl + "<DesignDocument>\n<Link document=\"\"/></DesignDocument>",
       "A.MORPart:3: Link has an empty 'document'"},
      {"instance in a component", "A.MORProduct",
       decl + "<DesignDocument>\n<Component id=\"c\">\n<Instance name=\"a\"/></Component></DesignDocument>",
       "A.MORProduct:4: Instance has no 'reference' attribute"},
      {"unknown element in a component", "A.MORProduct",
       decl + "<DesignDocument>\n<Component id=\"c\">\n<Part/></Component></DesignDocument>",
       "A.MORProduct:4: unknown element 'Part' in Component"},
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
      {"other encoding", "A.MORPart", "<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?>\n<DesignDocument/>",
       "A.MORPart:1: declares encoding \"EBCDIC-US\"; design documents are read in UTF-8, UTF-16, US-ASCII, "
       "ISO-8859-1 or windows-1252"},
      {"truncated in an element", "A.MORProduct",
       decl + "<DesignDocument>\n  <Component id=\"c\">\n    <Instance reference=\"B.MORPart\">\n",
       "A.MORProduct:4: unexpected end of the document: <Instance> opened at line 4 is not closed"},
      {"truncated in a start tag", "A.MORProduct", decl + "<DesignDocument>\n  <Instance name=\"x",
       "A.MORProduct:3: unexpected end of the document: <Instance> opened at line 3 is not closed"},
      {"truncated in a comment", "A.MORPart", decl + "<DesignDocument>\n<!-- c\n\n",
       "A.MORPart:4: unexpected end of the document: the comment opened at line 3 is not closed"},
      {"mismatched end tag is no truncation", "A.MORPart", decl + "<DesignDocument>\n</Design>\n",
       "A.MORPart:3: malformed XML: "},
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
    EXPECT_THAT(error, HasSubstr(std::string("/job/") + c.expected));
  }
}

TEST(DesignDocumentTest, DerivedUuidsDependOnFileNameAndNamesOnly) {
  // The two root instances named B.1 are alike in name and reference, so their position among
  // namesakes is all that can tell their uuids apart. S.1 refers to "#c" before that component
  // appears, which shows that forward references are accepted.
  const std::string body =
      "<DesignDocument>\n"
      "  <Instance name=\"S.1\" reference=\"#c\"/>\n"
      "  <Instance name=\"B.1\" reference=\"B.MORPart\"/>\n"
      "  <Instance name=\"B.1\" reference=\"B.MORPart\"/>\n"
      "  <Instance reference=\"B.MORPart\"/>\n"
      "  <Component id=\"c\"><Instance name=\"B.1\" reference=\"B.MORPart\"/></Component>\n"
      "  <Component id=\"d\"/>\n"
      "</DesignDocument>\n";
  tarnxml::DesignDocument here = MustParse("/one/A.MORProduct", body);
  // Same file name in another folder, written with backslashes. The root uuids can agree only if
  // both separators are recognised when the folder is cut off.
  tarnxml::DesignDocument there = MustParse("C:\\other\\place\\A.MORProduct", body);
  tarnxml::DesignDocument renamed = MustParse("/one/B.MORProduct", body);

  // Two of one name under one holder, the same name under another holder,
  // the nameless one, components and the root: all distinct.
  std::vector<const tarnxml::DesignItem*> items = {&here.root,
                                                   &here.instances[0],
                                                   &here.instances[1],
                                                   &here.instances[2],
                                                   &here.instances[3],
                                                   &here.components[0],
                                                   &here.components[0].instances[0],
                                                   &here.components[1]};
  // Duplicates collapse in the set, so its size equals the number of items, eight here, only if no
  // two uuids are the same.
  std::set<std::string> distinct;
  for (const tarnxml::DesignItem* item : items) {
    std::string text = Text(item->uuid);
    distinct.insert(text);
    EXPECT_FALSE(item->uuidGiven);
    // The text has groups of 8, 4, 4, 4 and 12 digits with dashes at 8, 13, 18 and 23. Index 14
    // therefore opens the third group, which holds the version, and index 19 opens the fourth,
    // whose top two bits 10 leave 8, 9, a or b.
    EXPECT_EQ('8', text[14]) << text;                                          // version nibble
    EXPECT_NE(std::string::npos, std::string("89ab").find(text[19])) << text;  // RFC 4122 variant
  }
  EXPECT_EQ(items.size(), distinct.size());

  EXPECT_EQ(Text(here.root.uuid), Text(there.root.uuid));
  EXPECT_EQ(Text(here.components[0].instances[0].uuid), Text(there.components[0].instances[0].uuid));
  // The file name reaches beyond the root: an instance with unchanged name and place gets another
  // uuid too. Renaming a file thus changes the identity of the elements that give no uuid.
  EXPECT_NE(Text(here.root.uuid), Text(renamed.root.uuid));
  EXPECT_NE(Text(here.instances[1].uuid), Text(renamed.instances[1].uuid));

  // Elements inserted before, links and other components leave every uuid
  // as it was: a component is known by its id, an instance by its holder,
  // name and place among its namesakes.
  tarnxml::DesignDocument edited =
      MustParse("/one/A.MORProduct",
                "<DesignDocument><Link document=\"X.MORDrawing\"/><Component id=\"new\"/>\n"
                "<Instance name=\"N.1\" reference=\"B.MORPart\"/>\n"
                "<Instance reference=\"C.MORPart\"/>\n"
                "<Instance name=\"B.1\" reference=\"B.MORPart\"/>\n"
                "<Component id=\"c\"><Instance name=\"X.1\" reference=\"B.MORPart\"/>"
                "<Instance name=\"B.1\" reference=\"B.MORPart\"/></Component></DesignDocument>");
  // The indexes shift because of the insertions. Component "new" now comes first, so "c" moves
  // from 0 to 1, and X.1 moves the B.1 inside it from 0 to 1.
  EXPECT_EQ(Text(here.components[0].uuid), Text(edited.components[1].uuid));
  EXPECT_EQ(Text(here.components[0].instances[0].uuid), Text(edited.components[1].instances[1].uuid));
  EXPECT_EQ(Text(here.instances[1].uuid), Text(edited.instances[2].uuid));  // the first B.1
  // The reference differs as well, B.MORPart before and C.MORPart now, yet the uuid stays. What an
  // instance points to is no part of its derived identity.
  EXPECT_EQ(Text(here.instances[3].uuid), Text(edited.instances[1].uuid));  // the first nameless
}

// A well-formed document gets every refusal in one reading, in document
// order with its line; a malformed one only its first fault.
TEST(DesignDocumentTest, ReportsEveryRefusalOfAWellFormedDocument) {
  const std::string fourFaults =
      "<DesignDocument name=\"Gearbox\">\n"
      "  <Instance name=\"Shaft.1\" reference=\"#nosuch\"/>\n"
      "  <Instance name=\"Housing.1\"/>\n"
      "  <Gear name=\"G\"/>\n"
      "  <Component id=\"c\" uuid=\"not-a-uuid\">\n"
      "    <Instance name=\"Bolt.1\" reference=\"Bolt.MORPart\" count=\"2\"/>\n"
      "    <Component id=\"d\"/>\n"
      "  </Component>\n"
      "  <Component id=\"e\"/>\n"
      "  <Component id=\"e\"/>\n"
      "</DesignDocument>\n";
  // Both are reused by the three parses of this test. The exact counts of 3 and then 1 hold only
  // if each call replaces the errors of the one before.
  tarnxml::DesignDocument doc;
  std::vector<tarnxml::DesignDocumentError> errors;
  EXPECT_EQ(E_FAIL, tarnxml::ParseDesignDocument("/job/G.MORProduct", fourFaults, doc, errors));
  std::vector<std::string> got;
  for (const tarnxml::DesignDocumentError& e : errors) got.push_back(std::to_string(e.line) + ": " + e.reason);
  // The unresolved "#nosuch" comes first although it can be settled only once all components are
  // known, so the list follows the lines and not the moment of discovery. In this form the reason
  // holds neither path nor line; the line is a separate field.
  EXPECT_EQ((std::vector<std::string>{
                "2: '#nosuch' of instance 'Shaft.1' names no component of this document",
                "3: Instance has no 'reference' attribute",
                "4: unknown element 'Gear' in DesignDocument",
                "5: uuid 'not-a-uuid' is not a UUID",
                "6: unknown attribute 'count' on Instance",
                "7: a Component cannot stand inside a Component",
                "10: component id 'e' repeats (first at line 9)",
            }),
            got);

  // Instances and components in a part: each one refused.
  EXPECT_EQ(E_FAIL, tarnxml::ParseDesignDocument("/job/P.MORPart",
                                                 "<DesignDocument>\n<Instance reference=\"A.MORPart\"/>\n"
                                                 "<Component id=\"c\"/>\n<Link/>\n</DesignDocument>\n",
                                                 doc, errors));
  // The first two are refused for the document type. The link is allowed in a part and fails for
  // its own missing attribute, so the type check does not hide other faults.
  ASSERT_EQ(3u, errors.size());
  EXPECT_EQ(2, errors[0].line);
  EXPECT_EQ(3, errors[1].line);
  EXPECT_EQ("Link has no 'document' attribute", errors[2].reason);

  // Malformed: one fault, even with refusals before it.
  EXPECT_EQ(E_FAIL, tarnxml::ParseDesignDocument("/job/G.MORProduct",
                                                 "<DesignDocument>\n<Gear/>\n<Instance reference=\"a\">\n"
                                                 "</DesignDocument>\n",
                                                 doc, errors));
  ASSERT_EQ(1u, errors.size());
  EXPECT_THAT(errors[0].reason, HasSubstr("malformed XML"));
}

// Every encoding read: the names come out as UTF-8 and lines stay right;
// bytes invalid in the encoding are refused on their line.
TEST(DesignDocumentTest, ReadsTheEncodingsItsDeclarationOrMarkNames) {
  // Builds UTF-16 bytes from ASCII text by adding a zero byte to each character, before it for
  // big-endian and after it for little-endian: "A" becomes 00 41 or 41 00. The optional mark is FE
  // FF or FF FE.
  auto utf16 = [](const std::string& ascii, bool bigEndian, bool mark) {
    std::string out = mark ? (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
    for (char c : ascii) {
      if (c == '\x01') {  // stands for "è" (U+00E8)
        // The length is passed because these literals contain a zero byte, at which a plain C
        // string would end.
        out += bigEndian ? std::string("\x00\xE8", 2) : std::string("\xE8\x00", 2);
        continue;
      }
      // U+DC00 is valid only as the second half of a pair. With an ordinary letter before it the
      // text is not valid UTF-16, though its byte count is even.
      if (c == '\x02') {  // a lone low surrogate
        out += bigEndian ? std::string("\xDC\x00", 2) : std::string("\x00\xDC", 2);
        continue;
      }
      out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return out;
  };
  auto declared = [](const char* encoding, const std::string& name) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<DesignDocument>\n  <Link\n" +
           "    document=\"" + name + ".MORPart\"/>\n</DesignDocument>\n";
  };
  struct Case {
    const char* label;
    std::string bytes;
    std::string error;  // empty: read, and the link's path is "Pièce.MORPart" on line 3
  };
  // Split after the marker because "c" and "e" are hex digits and would otherwise be read into the
  // escape.
  const std::string u16 = declared("UTF-16",
                                   "Pi\x01"
                                   "ce");
  const std::vector<Case> cases = {
      {"UTF-8",
       declared("UTF-8",
                "Pi\xC3\xA8"
                "ce"),
       ""},
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF" + declared("utf-8",
                                 "Pi\xC3\xA8"
                                 "ce"),
       ""},
      {"ISO-8859-1",
       declared("ISO-8859-1",
                "Pi\xE8"
                "ce"),
       ""},
      {"ISO-8859-1 in lower case",
       declared("iso-8859-1",
                "Pi\xE8"
                "ce"),
       ""},
      {"windows-1252",
       declared("windows-1252",
                "Pi\xE8"
                "ce"),
       ""},
      {"UTF-16 little-endian", utf16(u16, false, true), ""},
      {"UTF-16 big-endian", utf16(u16, true, true), ""},
      {"UTF-16 without a mark", utf16(u16, false, false), ""},
      {"UTF-16 without a declaration",
       utf16("<!-- no declaration -->\n<DesignDocument>\n  <Link\n    document=\"Pi\x01"
             "ce.MORPart\"/>\n"
             "</DesignDocument>\n",
             true, true),
       ""},
      {"US-ASCII", declared("US-ASCII", "Pi&#xE8;ce"), ""},
      {"invalid UTF-8",
       declared("UTF-8",
                "Pi\xE8"
                "ce"),
       "4: text is not valid UTF-8"},
      {"invalid US-ASCII",
       declared("US-ASCII",
                "Pi\xE8"
                "ce"),
       "4: text is not valid US-ASCII"},
      {"byte windows-1252 leaves undefined",
       declared("windows-1252",
                "Pi\x81"
                "ce"),
       "4: text is not valid windows-1252"},
      {"invalid UTF-16",
       utf16(declared("UTF-16",
                      "Pi\x02"
                      "ce"),
             false, true),
       "4: text is not valid UTF-16"},
      {"UTF-16 cut in a character", utf16(u16, false, true) + "<", "6: text is not valid UTF-16"},
      {"another encoding", declared("Shift_JIS", "Piece"),
       "1: declares encoding \"Shift_JIS\"; design documents are read in UTF-8, UTF-16, US-ASCII, ISO-8859-1 or "
       "windows-1252"},
      {"a name that is no text", declared("latin\x9F\xFF", "Piece"),
       "1: declares encoding \"latin\\x9F\\xFF\"; design documents are read in UTF-8, UTF-16, US-ASCII, "
       "ISO-8859-1 or windows-1252"},
      {"UTF-16 declared, 8-bit written", declared("UTF-16", "Piece"),
       "1: declares encoding \"UTF-16\" but is not written in UTF-16 (it has no byte-order mark)"},
      {"UTF-16 written, Latin-1 declared", utf16(declared("ISO-8859-1", "Piece"), false, true),
       "1: declares encoding \"ISO-8859-1\" but is written in UTF-16"},
      {"UTF-8 mark, Latin-1 declared",
       "\xEF\xBB\xBF" + declared("ISO-8859-1",
                                 "Pi\xE8"
                                 "ce"),
       "1: declares encoding \"ISO-8859-1\" but starts with the byte-order mark of UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tarnxml::DesignDocument doc;
    std::vector<tarnxml::DesignDocumentError> errors;
    const HRESULT hr = tarnxml::ParseDesignDocument("/job/A.MORDrawing", c.bytes, doc, errors);
    if (c.error.empty()) {
      // ASSERT ends the whole test at the first document wrongly refused, leaving the later rows
      // unrun, because the lines below index into targets. The message falls back to an empty text
      // when a failure comes without an error entry.
      ASSERT_EQ(S_OK, hr) << (errors.empty() ? "" : errors[0].reason);
      ASSERT_EQ(1u, doc.targets.size());
      // One expected value serves all accepted encodings: the single byte E8, its UTF-16 unit and
      // the character reference must all come out as the UTF-8 bytes C3 A8.
      EXPECT_EQ(
          "Pi\xC3\xA8"
          "ce.MORPart",
          doc.targets[0].path);
      EXPECT_EQ(3, doc.targets[0].line);
    } else {
      EXPECT_EQ(E_FAIL, hr);
      ASSERT_EQ(1u, errors.size());
      // The whole message is compared, not a fragment as in the table of broken documents, so a
      // change of wording in the reader must be repeated here.
      EXPECT_EQ(c.error, std::to_string(errors[0].line) + ": " + errors[0].reason);
    }
  }
}

}  // namespace
