// The names that every face of the library spells alike: where a folder's
// exchange document is, the names of an import's modes, the keys of the
// counts, and the names to suggest for one that matches none. The program
// and the Python module take them from here, so that their texts agree.
#ifndef TARNXML_NAMES_H
#define TARNXML_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnxml/DocumentCounts.h"
#include "tarnxml/export.h"

namespace tarnxml {

// `name` joined to `folder`: nothing between them when the folder is empty
// or ends with a separator, otherwise the separator its path is written
// with ("/"; on Windows "\" when the folder is written with backslashes
// alone, where "\" also counts as a separator at its end).
TARNXML_EXPORT std::string PathInFolder(const std::string& folder, const std::string& name);

// The path of the exchange document of `folder`: PathInFolder(folder, "TARNXML.xml").
TARNXML_EXPORT std::string DocumentPathOf(const std::string& folder);

// The names of the modes for existing links that the document does not
// provide ("remove", "ignore"), in the order of their values: the first
// name is value 1.
TARNXML_EXPORT std::vector<std::string> RelationModeNames();

// The names of the modes for existing objects ("add-update",
// "add-reference", "reference", "update-reference"), in the order of their
// values: the first name is value 1.
TARNXML_EXPORT std::vector<std::string> ObjectModeNames();

// One count under its key.
struct KeyedCount {
  const char* key;
  int64_t value;
};

// The counts under the keys the program's JSON and the module's
// dictionaries give them, in this order: "products", "parts", "instances",
// "drawings", "processes", "documents", "files".
TARNXML_EXPORT std::vector<KeyedCount> CountsByKey(const DocumentCounts& counts);

// The distinct counts the same way: "products", "parts", "drawings",
// "processes".
TARNXML_EXPORT std::vector<KeyedCount> CountsByKey(const DistinctCounts& counts);

// How near a candidate must be to a name to be suggested for it. Whatever
// the rule, a candidate is at most a third of the name's length in edits
// away (two edits are always allowed), and at most `mostEdits`.
struct NearRule {
  // Letters compared without regard to ASCII case.
  bool ignoreCase = false;
  enum class Prefix {
    // A candidate that the name (of three characters at least) begins is
    // the one suggestion when no other candidate begins with the name;
    // otherwise every candidate is judged by its edits alone.
    kOnlyOne,
    // A candidate that the name (of three characters at least) begins, or
    // that begins the name, is one edit away (none when they are equal),
    // however long the rest.
    kOneEdit,
  };
  Prefix prefix = Prefix::kOnlyOne;
  size_t mostEdits = SIZE_MAX;
  // How many suggestions at most.
  size_t most = 1;
};

// The candidates near `name` under `rule`, nearest first and, among those
// as near, in the order of `candidates`. Linear in the candidates' bytes:
// a candidate whose length is too far from the name's is never compared, and
// each comparison works out only the cells near its diagonal. `cells`, when
// given, receives how many cells of edit distance were worked out.
TARNXML_EXPORT std::vector<std::string> NearestNames(std::string_view name,
                                                     const std::vector<std::string_view>& candidates,
                                                     const NearRule& rule, uint64_t* cells = nullptr);

}  // namespace tarnxml

#endif
