// Stamping a job folder: writing into every design element that has no
// uuid attribute the uuid a build derives for it now, so that its identity
// no longer hangs on its file name, its name or its place among its
// namesakes. A build of the stamped folder gives the same document as a
// build before the stamp; afterwards an element keeps its uuid when it is
// renamed, reordered or moved to another document.
//
// Each design document of the folder's listing (the files a build reads) is
// rewritten only where a uuid goes in: every other byte stays as it was (the
// encoding and any byte-order mark, the line ends, the indentation, the
// quotes, the order of the attributes), the new attribute comes last in its
// element, after the same white space and in the same quotes as the
// attribute before it. Each document is replaced in one step (a new file
// renamed over it), so that a reader never sees half of one. A document that
// cannot be rewritten so exactly, or read, is left as it is and named.
#ifndef TARNXML_STAMP_H
#define TARNXML_STAMP_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarnxml/Messages.h"
#include "tarnxml/export.h"

namespace tarnxml {

struct StampOptions {
  bool dryRun = false;               // tell what would change, change nothing
  std::vector<std::string> exclude;  // globs of files to pass over, as MORConverterTARNBuilder::SetExclusions
};

struct StampedDocument {
  std::string file;       // the document, as the system spells its path
  uint64_t elements = 0;  // uuids written into it (in a dry run: that would be)
};

struct StampResult {
  // Every document that needed uuids got them (in a dry run: can get them)
  // and the folder could be listed; false otherwise, the reasons in `messages`.
  bool ok = true;
  std::vector<StampedDocument> stamped;  // in the listing's order
  uint64_t complete = 0;                 // design documents that had every uuid already
  std::vector<Message> messages;         // each document left alone, with why; errors of the listing
};

// Stamps the design documents of the folder `folder` ("\" or "/" as the
// separator). Never throws.
TARNXML_EXPORT StampResult StampFolder(const std::string& folder, const StampOptions& options);

}  // namespace tarnxml

#endif
