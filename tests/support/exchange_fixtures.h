// Fixtures for the tests of the views and the program's views: exchange
// documents made by hand, node by node, read back through the library or its
// reader; and a built copy of the example job.
#ifndef TARNXML_TESTS_SUPPORT_EXCHANGE_FIXTURES_H
#define TARNXML_TESTS_SUPPORT_EXCHANGE_FIXTURES_H

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/run_program.h"
#include "tarnxml/ExchangeDocument.h"
#include "views/exchange_reader.h"

namespace tarnxml_test {

// --- hand-made documents ----------------------------------------------------

// The children of a node element that the reader looks at, each written on a
// line of its own when not empty, in the builder's order; `items` holds
// further children, written as they are.
struct NodeFields {
  std::string uniqueId;
  std::string idItem;
  std::string name;
  std::string items;
  std::string owned;
  std::string instancing;
  std::string fileRef;
};
// The element `tag` with the attribute `id` and the children `fields`.
std::string NodeElement(const std::string& tag, const std::string& id, const NodeFields& fields);

// A node as the builder writes one, named `name`, which stands for its
// UniqueID and ID item too (copies of one thing share their global
// identifier), with a child the reader does not look at.
std::string Node(const std::string& tag, const std::string& id, const std::string& name, const std::string& owned = "",
                 const std::string& instancing = "", const std::string& fileRef = "");
// A product node: its UniqueID `uid`, its ID item `idItem` (the name when
// empty), and a FileRef to the file node `file` when one is given.
std::string Reference(const std::string& id, const std::string& uid, const std::string& name,
                      const std::string& file = "", const std::string& idItem = "");
// A part: a product node and the representation it owns, which refers to
// the file node `file`.
std::string Part(const std::string& id, const std::string& uid, const std::string& name, const std::string& file,
                 const std::string& idItem = "");
// An instance of `target` in `owner`. Its global identifier is "i" and its
// id, so that the same id in two documents is the same instance.
std::string Instance(const std::string& id, const std::string& name, const std::string& owner,
                     const std::string& target);
// A file node whose name and location are `name`.
std::string FileEntry(const std::string& id, const std::string& name, const std::string& format = "x");
// The opening of a document up to its root element's start tag, as the
// builder writes it (two lines).
extern const char kExchangeHead[];
// A whole document: the nodes of `productStructure`, those of
// `multiStructure` and the file nodes `files`; the first node stands on
// line 4.
std::string Document(const std::string& productStructure, const std::string& files = "",
                     const std::string& multiStructure = "");

// Product P with the part instances A.1 and B.1, built in structure mode,
// and a spreadsheet beside them: every node with all the children the
// builder gives it, in its order (instance B.1 on line 57, 111 lines before
// the multi structure).
extern const char kProductWithTwoParts[];

// The assemblies of a shared structure, without its parts: T places A twice
// and B once; A places the part P three times and Q once; B places A once and
// P twice. A is written three times (same UniqueID), as a builder writes a
// reference placed more than once. The caller adds the parts P and Q.
// Worked out by hand:
//   nested: T 1 / A 2 / P 3, Q 1 / B 1 / A 1 / P 3, Q 1 / P 2
//   flat:   A 2+1 = 3, P 2*3 + 1*3 + 2 = 11, Q 2*1 + 1 = 3, B 1
// `topFile` is the file node T refers to (none when empty).
std::string SharedAssemblies(const std::string& topFile = "");
// The shared structure made whole: its parts P, named `partName` (ID item
// `partId`, the name when empty) in the file `partFile`, and Q (Q.MORPart);
// T in the file `topFile` when one is given. P is used 11 times in T, A 3
// times.
std::string SharedStructure(const std::string& partName, const std::string& partId, const std::string& partFile,
                            const std::string& topFile = "");

// A top product T ("Bike") places the housing H `housings` times; H places
// `bolts` bolts named `boltName` and `washers` washers; the nut instance
// "n1" stands in H or, with `nutInTop`, in T. Every part is in one file.
std::string Housing(int housings, int bolts, int washers, const std::string& boltName, bool nutInTop);

// `text` as XML character data.
std::string XmlText(const std::string& text);

// The document `text` as a host has it: written to a file of its own and
// read back through the library's face; fails the test (and is null) when it
// cannot be read.
std::unique_ptr<tarnxml::ExchangeDocument> ExchangeDocumentOf(const std::string& text);
// The reader's own values of `text` (named "TARNXML.xml" in messages), for
// what only they show; fails the test when it cannot be read.
tarnxml::ExchangeData ExchangeDataOf(const std::string& text);

// The bill of materials of `document`, failing the test on any message.
std::vector<tarnxml::BomRow> BomOf(const tarnxml::ExchangeDocument& document, bool flat);
// "level name quantity" for each row.
std::vector<std::string> BomLines(const std::vector<tarnxml::BomRow>& rows);

// --- through the program ----------------------------------------------------

// Identities of a build seeded by `seed` (random when empty), for Tarnxml
// (support/run_program.h).
ProgramOptions SeededIds(const std::string& seed);

// A copy of the example job named `name` in `scratch`, changed by `edit`
// (when given), built in structure mode with `options` and `seed`; its path.
std::string BuiltExampleCopy(const ScratchFolder& scratch, const std::string& name, const std::string& seed = "",
                             const std::function<void(const std::filesystem::path&)>& edit = nullptr,
                             const std::vector<std::string>& options = {});

// The README's "after" of the example job: the frame renamed, a chain added
// to the bike, the manual removed (built with --update-child-mode remove).
void ReadmeAfter(const std::filesystem::path& job);

// Replaces the first `from` in `file` with `to`; fails the test when `file`
// does not hold `from`.
void Replace(const std::filesystem::path& file, const std::string& from, const std::string& to);

}  // namespace tarnxml_test

#endif
