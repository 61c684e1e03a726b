// The `diff` view: what an import of one written exchange document changes
// against another.
//
// Nodes are matched by their global identifier ("UniqueID"), the way the
// import matches them, never by the document-local "id"; a reference placed
// twice is one thing, however many copies the document holds. Definition,
// classification and plain documents get new identifiers at every build and
// are matched by their file's location instead; a representation is part of
// its part.
#ifndef TARNXML_CLI_DIFF_H
#define TARNXML_CLI_DIFF_H

#include <optional>
#include <string>
#include <vector>

#include "cli/exchange_document.h"

struct DiffNode {
  std::string kind;  // "part", "instance", ...
  std::string name;
  std::string uniqueId;  // empty when the node has none
  std::string file;      // the file of its document, empty when none
  std::string parent;    // an instance's product, empty for other nodes
};

struct DiffValueChange {
  std::string item;  // "Description", "@VemraV5ComponentName", "file", "places", "representation Name"
  std::optional<std::string> before, after;  // nullopt: the item is not there
};

struct DiffChanged {
  DiffNode node;  // as NEW has it
  std::vector<DiffValueChange> items;
};

struct DiffMoved {
  DiffNode node;  // as NEW has it
  std::string oldParent;
};

// An instance that is removed under one product and added under another with
// the same name, placing the same thing: without a uuid its identity followed
// its place, so the import removes it and adds a new one.
struct DiffLooksMoved {
  std::string name;
  std::string places;  // the file of what it places, or its name when it has no file
  std::string from, to;
};

struct DiffMode {
  std::string name;           // "updateChildMode", ...
  std::string before, after;  // empty: not set
};

struct DiffResult {
  std::vector<DiffMode> modes;
  std::vector<DiffNode> removed;  // in OLD's order
  std::vector<DiffNode> added;    // in NEW's order
  std::vector<DiffMoved> moved;
  std::vector<DiffChanged> changed;
  std::vector<std::string> filesAdded, filesRemoved;  // by location
  // Pairs of `removed` and `added` that look like one instance moved; they
  // stay in both lists, as the import sees them.
  std::vector<DiffLooksMoved> looksMoved;

  bool Same() const {
    return modes.empty() && removed.empty() && added.empty() && moved.empty() && changed.empty() &&
           filesAdded.empty() && filesRemoved.empty();
  }
};

// Both documents read with their items. `times`: compare "TimeModified" too.
DiffResult DiffDocuments(const tarnxml::ExchangeDocument& before, const tarnxml::ExchangeDocument& after, bool times);

// One line per difference and a closing count line; nothing when they are the same.
std::string RenderDiff(const DiffResult& result);
std::string RenderDiffJson(const DiffResult& result, const std::string& oldPath, const std::string& newPath);

#endif
