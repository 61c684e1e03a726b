// The design documents of a folder changed after its exchange document was
// written: the sign that the document no longer shows the folder as it is.
#ifndef TARNXML_VIEWS_CHANGED_SINCE_H
#define TARNXML_VIEWS_CHANGED_SINCE_H

#include <string>
#include <vector>

#include "views/view_status.h"

namespace tarnxml {

// The design documents of `folder` (its own files, by name, hidden ones and
// those an exclusion glob of `exclude` matches left out), sorted, whose
// modification time is later than `document`'s, in whole seconds. A folder
// or document that cannot be looked at is a failure about it.
ViewStatus FindChangedSince(const std::string& folder, const std::string& document,
                            const std::vector<std::string>& exclude, std::vector<std::string>& changed);

}  // namespace tarnxml

#endif
