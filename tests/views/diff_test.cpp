// What an import of one read document changes against another: nodes
// matched by their global identifier (documents by their file), so that a
// rename is a change, an instance under another product a move and one
// with a new identity a removal and an addition that look like a move; the
// update modes; and the values that change at every build left out.
#include "views/diff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/exchange_fixtures.h"
#include "tarnxml/ExchangeDocument.h"

namespace {

using namespace tarnxml_test;  // the fixtures of support/exchange_fixtures.h

tarnxml::DocumentDiff DiffOf(const std::string& before, const std::string& after, bool times = false) {
  const auto older = ExchangeDocumentOf(before);
  const auto newer = ExchangeDocumentOf(after);
  if (!older || !newer) return tarnxml::DocumentDiff();
  const tarnxml::DocumentDiff diff = tarnxml::Diff(*older, *newer, times);
  EXPECT_TRUE(diff.ok);
  return diff;
}

// "kind name under parent" of each node.
std::vector<std::string> Nodes(const std::vector<tarnxml::DiffNode>& nodes) {
  std::vector<std::string> out;
  for (const tarnxml::DiffNode& node : nodes)
    out.push_back(node.kind + " " + node.name + (node.parent.empty() ? "" : " under " + node.parent));
  return out;
}

// "name: item before -> after" of each change.
std::vector<std::string> Changes(const tarnxml::DocumentDiff& diff) {
  std::vector<std::string> out;
  for (const tarnxml::DiffChanged& changed : diff.changed)
    for (const tarnxml::DiffValueChange& item : changed.items)
      out.push_back(changed.node.name + ": " + item.item + " " + item.before.value_or("(none)") + " -> " +
                    item.after.value_or("(none)"));
  return out;
}

// Bike places the assemblies A and B; A holds the bolt instance; after the
// revision Bike is renamed, the bolt instance stands in B, and B places a
// new nut.
TEST(DiffTest, ARenameIsAChangeAnInstanceUnderAnotherProductAMove) {
  const std::string before =
      Document(Reference("T", "uT", "Bike") + Instance("t1", "A.1", "T", "A") + Instance("t2", "B.1", "T", "B") +
                   Reference("A", "uA", "A") + Instance("a1", "Bolt.1", "A", "P") + Reference("B", "uB", "B") +
                   Part("P", "uP", "Bolt", "F1"),
               FileEntry("F1", "Bolt.MORPart"));
  const std::string after =
      Document(Reference("T", "uT", "CityBike") + Instance("t1", "A.1", "T", "A") + Instance("t2", "B.1", "T", "B") +
                   Reference("A", "uA", "A") + Reference("B", "uB", "B") + Instance("a1", "Bolt.1", "B", "P") +
                   Instance("b2", "Nut.1", "B", "N") + Part("P", "uP", "Bolt", "F1") + Part("N", "uN", "Nut", "F2"),
               FileEntry("F1", "Bolt.MORPart") + FileEntry("F2", "Nut.MORPart"));
  const tarnxml::DocumentDiff diff = DiffOf(before, after);
  EXPECT_FALSE(diff.same);
  EXPECT_TRUE(diff.removed.empty()) << Nodes(diff.removed)[0];
  EXPECT_EQ((std::vector<std::string>{"instance Nut.1 under B", "part Nut"}), Nodes(diff.added));
  ASSERT_EQ(1u, diff.moved.size());
  EXPECT_EQ("instance Bolt.1 under B", Nodes({diff.moved[0].node})[0]);
  EXPECT_EQ("A", diff.moved[0].oldParent);
  // The move is told as a move alone, not as a change of its owner too.
  EXPECT_EQ((std::vector<std::string>{"CityBike: ID Bike -> CityBike", "CityBike: Name Bike -> CityBike"}),
            Changes(diff));
  EXPECT_EQ((std::vector<std::string>{"Nut.MORPart"}), diff.filesAdded);
  EXPECT_TRUE(diff.filesRemoved.empty());
  EXPECT_TRUE(DiffOf(after, after).same);
}

// An instance of a new identity under another product, with the name and
// the target of one that went: both lists keep it, as the import sees it,
// and the pair is told as looking like a move. Under the same product it is
// no such pair.
TEST(DiffTest, ANewIdentityUnderAnotherProductLooksLikeAMove) {
  const auto document = [](const std::string& owner, const std::string& id) {
    return Document(Reference("X", "uX", "X") + Reference("Y", "uY", "Y") + Instance(id, "Nut.1", owner, "N") +
                        Part("N", "uN", "Nut", "F1"),
                    FileEntry("F1", "Nut.MORPart"));
  };
  const tarnxml::DocumentDiff moved = DiffOf(document("X", "x1"), document("Y", "y1"));
  EXPECT_EQ((std::vector<std::string>{"instance Nut.1 under X"}), Nodes(moved.removed));
  EXPECT_EQ((std::vector<std::string>{"instance Nut.1 under Y"}), Nodes(moved.added));
  EXPECT_TRUE(moved.moved.empty());
  ASSERT_EQ(1u, moved.looksMoved.size());
  EXPECT_EQ("Nut.1", moved.looksMoved[0].name);
  EXPECT_EQ("Nut.MORPart", moved.looksMoved[0].places);
  EXPECT_EQ("X", moved.looksMoved[0].from);
  EXPECT_EQ("Y", moved.looksMoved[0].to);

  const tarnxml::DocumentDiff renewed = DiffOf(document("X", "x1"), document("X", "x2"));
  EXPECT_EQ(1u, renewed.removed.size());
  EXPECT_EQ(1u, renewed.added.size());
  EXPECT_TRUE(renewed.looksMoved.empty());
}

// A document node is matched by its file: it gets a new global identifier at
// every build, and a value that holds it ("fam_<UniqueID>") is no change.
// TimeModified differs only when times are compared; an update mode stated
// on the structure is a mode change, never a change of a node.
TEST(DiffTest, DocumentsMatchByFileAndVolatileValuesAreLeftOut) {
  const auto document = [](const std::string& uid, const std::string& time, const std::string& mode) {
    const std::string items =
        "      <RevisionFamily>fam_" + uid + "</RevisionFamily>\n      <TimeModified>" + time + "</TimeModified>\n";
    std::string text = Document(NodeElement("Document", "D", {uid, "notes", "notes", items, "", "", "F1"}),
                                FileEntry("F1", "notes.pdf"));
    if (!mode.empty()) {
      const std::string open = "<ProductStructure>";
      text.replace(text.find(open), open.size(), "<ProductStructure updateChildMode=\"" + mode + "\">");
    }
    return text;
  };
  const std::string before = document("d1", "2024-01-01T10:00:00", "");
  const tarnxml::DocumentDiff rebuilt = DiffOf(before, document("d2", "2024-01-01T10:00:00", ""));
  EXPECT_TRUE(rebuilt.same) << (Changes(rebuilt).empty() ? "" : Changes(rebuilt)[0]);

  const std::string touched = document("d2", "2024-03-05T08:30:00", "");
  EXPECT_TRUE(DiffOf(before, touched).same);
  EXPECT_EQ((std::vector<std::string>{"notes: TimeModified 2024-01-01T10:00:00 -> 2024-03-05T08:30:00"}),
            Changes(DiffOf(before, touched, true)));

  const tarnxml::DocumentDiff mode = DiffOf(before, document("d1", "2024-01-01T10:00:00", "RemoveExistingNotProvided"));
  EXPECT_FALSE(mode.same);
  ASSERT_EQ(1u, mode.modes.size());
  EXPECT_EQ("updateChildMode", mode.modes[0].name);
  EXPECT_EQ("", mode.modes[0].before);
  EXPECT_EQ("RemoveExistingNotProvided", mode.modes[0].after);
  EXPECT_TRUE(mode.changed.empty());
}

}  // namespace
