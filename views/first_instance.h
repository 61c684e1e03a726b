// Whether a written exchange document holds an instance node, read only as
// far as the first one: what a flat build asks of the document it is about
// to replace, at the cost of a read up to that node (the whole document when
// it holds none).
#ifndef TARNXML_VIEWS_FIRST_INSTANCE_H
#define TARNXML_VIEWS_FIRST_INSTANCE_H

#include <string>

#include "views/view_status.h"

namespace tarnxml {

// `found` tells whether the document at `file` (a system path) holds a
// "ProductInst" element. A failure is about the file: it cannot be read, or
// its XML is malformed before the first instance (at that line).
ViewStatus FindFirstInstance(const std::string& file, bool& found);

}  // namespace tarnxml

#endif
