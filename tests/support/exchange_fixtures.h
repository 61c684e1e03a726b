// Fixtures for the tests of the views: written exchange documents made by
// hand, node by node, read back through the library; and runs of the program
// on a built copy of the example job.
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

namespace tarnxml_test {

// --- hand-made documents ----------------------------------------------------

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
std::string FileEntry(const std::string& id, const std::string& name);
// A whole document: the nodes of `productStructure`, an empty multi
// structure and the file nodes `files`.
std::string Document(const std::string& productStructure, const std::string& files = "");

// The assemblies of a shared structure, without its parts: T places A twice
// and B once; A places the part P three times and Q once; B places A once and
// P twice. A is written three times (same UniqueID), as a builder writes a
// reference placed more than once. The caller adds the parts P and Q.
// Worked out by hand:
//   nested: T 1 / A 2 / P 3, Q 1 / B 1 / A 1 / P 3, Q 1 / P 2
//   flat:   A 2+1 = 3, P 2*3 + 1*3 + 2 = 11, Q 2*1 + 1 = 3, B 1
// `topFile` is the file node T refers to (none when empty).
std::string SharedAssemblies(const std::string& topFile = "");

// The document `text`, read back through the library from a file of its own;
// fails the test (and is null) when it cannot be read.
std::unique_ptr<tarnxml::ExchangeDocument> Parse(const std::string& text);

// --- through the program ----------------------------------------------------

// The program run with `args`, with dates and fingerprints as a user gets
// them and identities seeded by `seed` (random when empty).
ProgramRun Tarnxml(const std::vector<std::string>& args, const std::string& seed = "");

// A copy of the example job named `name` in `scratch`, changed by `edit`
// (when given), built in structure mode with `options` and `seed`; its path.
std::string BuiltExampleCopy(const ScratchFolder& scratch, const std::string& name, const std::string& seed,
                             const std::function<void(const std::filesystem::path&)>& edit,
                             const std::vector<std::string>& options);

// Replaces the first `from` in `file` with `to`; fails the test when `file`
// does not hold `from`.
void Replace(const std::filesystem::path& file, const std::string& from, const std::string& to);

}  // namespace tarnxml_test

#endif
