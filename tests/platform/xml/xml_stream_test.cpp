// The XML document service writing a document while it is made: the bytes
// are those of a write of the whole tree at the end, whatever the shape of
// the frame and the order in which nodes complete, whether the nodes that wait
// for their place are held in memory or go to a file of their own; what fails
// on the way is told by the write, and leaves the earlier document and no
// temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/xml/MORXMLDOM.h"
#include "platform/xml/xml_writer.h"
#include "support/ScratchFolder.h"
#include "testing/fault_env.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string AllMessages() {
  std::string all;
  for (const tarnxml::Message& message : tarnxml::TakeMessages()) all += tarnxml::MessageLine(message) + "\n";
  return all;
}

// How many bytes a spool holds before it takes a file, for one test.
class ScopedHold {
 public:
  explicit ScopedHold(size_t bytes) : _before(tarnxml::XmlSpool::holdBytes()) {
    tarnxml::XmlSpool::setHoldBytes(bytes);
  }
  ~ScopedHold() { tarnxml::XmlSpool::setHoldBytes(_before); }

 private:
  size_t _before;
};

// One document made the way the builder makes it: a root, its frame
// children, then nodes appended to them in turn, each filled before or after
// it is appended; with a stream begun after the frame, or none.
class Maker {
 public:
  explicit Maker(MORIXMLDOMDocumentBuilder* builder) : _builder(builder) {
    EXPECT_EQ(S_OK, builder->createDocument(_document));
    _names.Append("MOREncoding");
    _values.Append("UTF-8");
    _names.Append("MORIndentation");
    _values.Append("2");
  }
  MORIDOMElement_var Element(const std::string& name) {
    MORIDOMElement_var element;
    EXPECT_EQ(S_OK, _document->createElement(MORUnicodeString(name), element));
    return element;
  }
  void Text(MORIDOMNode* parent, const std::string& text) {
    MORIDOMText_var node;
    ASSERT_EQ(S_OK, _document->createTextNode("", node));
    ASSERT_EQ(S_OK, node->setNodeValue(MORUnicodeString(text)));
    ASSERT_EQ(S_OK, parent->appendChild(node));
  }
  // <Node id="n"><Name>name n</Name><Empty /></Node>
  MORIDOMElement_var Node(const std::string& tag, int n) {
    MORIDOMElement_var node = Element(tag);
    EXPECT_EQ(S_OK, node->setAttribute("id", MORUnicodeString("ID_" + std::to_string(n))));
    MORIDOMElement_var name = Element("Name");
    Text(name, "name " + std::to_string(n) + (n % 3 ? "" : " & <more>"));
    EXPECT_EQ(S_OK, node->appendChild(name));
    MORIDOMElement_var empty = Element("Empty");
    EXPECT_EQ(S_OK, node->appendChild(empty));
    return node;
  }

  MORIXMLDOMDocumentBuilder* _builder;
  MORIDOMDocument_var _document;
  MORListValMORUnicodeString _names;
  MORListValMORUnicodeString _values;
};

// What is appended where: a node to frame child `where` (-1: the root), and
// whether its handle is kept until all later nodes were appended (and one
// more item added to it meanwhile).
struct Append {
  int where;
  bool keep = false;
  bool text = false;  // a text node instead of an element
};

struct Shape {
  const char* name;
  std::vector<std::string> frame;
  std::vector<Append> appends;
};

// Makes the document of `shape` and writes it to `path`, streamed or not.
HRESULT MakeAndWrite(MORIXMLDOMDocumentBuilder* builder, const Shape& shape, const std::string& path, bool streamed,
                     const std::function<void()>& beforeWrite = nullptr) {
  Maker maker(builder);
  MORIDOMElement_var root = maker.Element("TARNXML");
  EXPECT_EQ(S_OK, root->setAttribute("schemaVersion", "2"));
  std::vector<MORIDOMElement_var> frame;
  for (const std::string& name : shape.frame) {
    frame.push_back(maker.Element(name));
    EXPECT_EQ(S_OK, frame.back()->setAttribute("mode", "x"));
    EXPECT_EQ(S_OK, root->appendChild(frame.back()));
  }
  if (streamed) {
    EXPECT_EQ(S_OK, builder->beginWrite(root, MORUnicodeString(path), maker._names, maker._values));
  }
  std::vector<MORIDOMElement_var> kept;
  int n = 0;
  for (const Append& a : shape.appends) {
    MORIDOMElement* parent = a.where < 0 ? root.get() : frame[static_cast<size_t>(a.where)].get();
    ++n;
    if (a.text) {
      maker.Text(parent, "text " + std::to_string(n));
      continue;
    }
    MORIDOMElement_var node = maker.Node(a.where < 0 ? "File" : "Product", n);
    EXPECT_EQ(S_OK, parent->appendChild(node));
    if (a.keep) kept.push_back(node);
  }
  // The kept nodes get one more item while later ones may be written already.
  for (MORIDOMElement_var& node : kept) {
    MORIDOMElement_var late = maker.Element("Late");
    EXPECT_EQ(S_OK, node->appendChild(late));
  }
  kept.clear();
  if (beforeWrite) beforeWrite();
  return builder->write(root, MORUnicodeString(path), maker._names, maker._values);
}

std::vector<Append> Many(int count, std::vector<int> whereCycle) {
  std::vector<Append> appends;
  for (int i = 0; i < count; ++i) appends.push_back(Append{whereCycle[static_cast<size_t>(i) % whereCycle.size()]});
  return appends;
}

const Shape kShapes[] = {
    {"AsTheBuilderMakesIt", {"ProductStructure", "MultiStructure"}, Many(60, {0, 0, -1, 1, 0, -1})},
    {"EmptyFrame", {"ProductStructure", "MultiStructure"}, {}},
    {"OnlyLaterPlaces", {"ProductStructure", "MultiStructure"}, Many(20, {1, -1})},
    {"OnlyTheFirstPlace", {"ProductStructure", "MultiStructure"}, Many(20, {0})},
    {"NoFrameChildren", {}, Many(15, {-1})},
    {"NothingAtAll", {}, {}},
    {"ThreeContainers", {"A", "B", "C"}, Many(30, {2, 0, 1, -1})},
    {"KeptNodesCompleteLate",
     {"ProductStructure", "MultiStructure"},
     {{0, true}, {0}, {0}, {1, true}, {1}, {-1, true}, {-1}, {0}}},
    {"TextBesideNodes",
     {"ProductStructure", "MultiStructure"},
     {{0}, {0, false, true}, {0}, {1, false, true}, {-1}, {-1, false, true}, {1}}},
};

class XmlStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnxml::TakeMessages();
    ASSERT_EQ(S_OK, CreateMORIXMLDOMDocumentBuilder(_builder, CLSID_XML4C5_DOM));
  }
  ScratchFolder _dir;
  MORIXMLDOMDocumentBuilder_var _builder;
};

TEST_F(XmlStreamTest, StreamedDocumentIsByteForByteTheWholeWrite) {
  ASSERT_TRUE(_dir.ok());
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::string whole = _dir / "whole.xml";
    ASSERT_EQ(S_OK, MakeAndWrite(_builder, shape, whole, false)) << AllMessages();
    const std::string expected = ReadWholeFile(whole);
    // Held in memory, in a file from the first byte, and spilling midway.
    for (size_t hold : {size_t(1) << 20, size_t(0), size_t(150)}) {
      SCOPED_TRACE("hold " + std::to_string(hold));
      ScopedHold scoped(hold);
      const std::string streamed = _dir / "TARNXML.xml";
      ASSERT_EQ(S_OK, MakeAndWrite(_builder, shape, streamed, true)) << AllMessages();
      EXPECT_EQ(expected, ReadWholeFile(streamed));
      EXPECT_EQ((std::set<std::string>{"TARNXML.xml", "whole.xml"}), Entries(_dir.path()));
      EXPECT_EQ("", AllMessages());
    }
  }
}

// A spilling write, each of its file steps failed in turn: the failure is
// told by the write and not before, the earlier document stays and no
// temporary file is left.
TEST_F(XmlStreamTest, AFailureWhileTheNodesAreWrittenIsToldByTheWrite) {
  ASSERT_TRUE(_dir.ok());
  ScopedHold hold(0);
  const Shape& shape = kShapes[0];
  const std::string target = _dir / "TARNXML.xml";
  struct Fault {
    tarnxml::Call call;
    long n;
  };
  const Fault faults[] = {
      {tarnxml::Call::kFileCreate, 1},  // the document's temporary file
      {tarnxml::Call::kFileCreate, 2},  // a spool's file
      {tarnxml::Call::kFileWrite, 1},  {tarnxml::Call::kFileWrite, 3},
      {tarnxml::Call::kFileClose, 1},  // a spool's, before it is joined
      {tarnxml::Call::kFileCopy, 1},   {tarnxml::Call::kFileCopy, 2},
      {tarnxml::Call::kFileSync, 1},   {tarnxml::Call::kFileRename, 1},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(std::string(tarnxml::CallName(f.call)) + " " + std::to_string(f.n));
    _dir.Write("TARNXML.xml", "<earlier/>\n");
    tarnxml::FaultEnv env(tarnxml::Env::Default());
    env.FailCallAt(f.call, f.n);
    tarnxml::ScopedEnv scope(&env);
    size_t errorsBeforeWrite = 99;
    const HRESULT hr = MakeAndWrite(_builder, shape, target, true, [&] { errorsBeforeWrite = tarnxml::CountErrors(); });
    EXPECT_TRUE(env.fired());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(0u, errorsBeforeWrite) << "nothing told before the write";
    const std::string messages = AllMessages();
    EXPECT_NE(std::string::npos, messages.find("injected fault")) << messages;
    EXPECT_NE(std::string::npos, messages.find("cannot write the XML document \"" + target + "\"")) << messages;
    EXPECT_EQ("<earlier/>\n", ReadWholeFile(target));
    EXPECT_EQ(std::set<std::string>{"TARNXML.xml"}, Entries(_dir.path()));
  }
}

TEST_F(XmlStreamTest, ACancelledWriteLeavesNoFileAndADiscardMakesNone) {
  ASSERT_TRUE(_dir.ok());
  ScopedHold hold(0);
  _dir.Write("TARNXML.xml", "<earlier/>\n");
  const std::string target = _dir / "TARNXML.xml";
  for (bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discard" : "cancel");
    tarnxml::FaultEnv env(tarnxml::Env::Default());
    tarnxml::ScopedEnv scope(&env);
    Maker maker(_builder);
    MORIDOMElement_var root = maker.Element("TARNXML");
    MORIDOMElement_var first = maker.Element("ProductStructure");
    MORIDOMElement_var second = maker.Element("MultiStructure");
    ASSERT_EQ(S_OK, root->appendChild(first));
    ASSERT_EQ(S_OK, root->appendChild(second));
    if (discard)
      ASSERT_EQ(S_OK, _builder->beginDiscard(root));
    else
      ASSERT_EQ(S_OK, _builder->beginWrite(root, MORUnicodeString(target), maker._names, maker._values));
    // Enough for more than a piece of the writer in every place.
    for (int n = 1; n <= 12000; ++n) {
      MORIDOMElement_var node = maker.Node("Product", n);
      ASSERT_EQ(S_OK, (n % 3 == 0 ? root : n % 3 == 1 ? first : second)->appendChild(node));
    }
    // The frame is written around the nodes: it takes no more attributes.
    EXPECT_TRUE(FAILED(first->setAttribute("late", "x")));
    EXPECT_NE(std::string::npos, AllMessages().find("takes no more attributes"));
    if (discard) {
      EXPECT_EQ(0, env.calls(tarnxml::Call::kFileCreate));
      EXPECT_TRUE(FAILED(_builder->write(root, MORUnicodeString(target), maker._names, maker._values)));
      EXPECT_NE(std::string::npos, AllMessages().find("checked, not written"));
    } else {
      EXPECT_EQ(3, env.calls(tarnxml::Call::kFileCreate)) << "the document and two spools";
      _builder->cancelWrite(root);
      EXPECT_EQ("", AllMessages());
    }
    EXPECT_EQ(std::set<std::string>{"TARNXML.xml"}, Entries(_dir.path()));
    EXPECT_EQ("<earlier/>\n", ReadWholeFile(target));
  }
}

TEST_F(XmlStreamTest, RefusesAFrameThatHoldsNodesAlready) {
  Maker maker(_builder);
  MORIDOMElement_var root = maker.Element("TARNXML");
  MORIDOMElement_var first = maker.Element("ProductStructure");
  ASSERT_EQ(S_OK, root->appendChild(first));
  MORIDOMElement_var node = maker.Node("Product", 1);
  ASSERT_EQ(S_OK, first->appendChild(node));
  EXPECT_EQ(E_INVALIDARG, _builder->beginDiscard(root));
  EXPECT_NE(std::string::npos, AllMessages().find("without children"));
}

}  // namespace
