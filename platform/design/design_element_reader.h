// The reader of a design document's elements: the root, its instances,
// components and links, with their attributes checked against
// DesignDocumentForms(), the derived uuids and the components the instances
// name. It reads every element of a well-formed document and refuses each
// fault it finds, rather than only the first.
#ifndef TARNXML_PLATFORM_DESIGN_DESIGN_ELEMENT_READER_H
#define TARNXML_PLATFORM_DESIGN_DESIGN_ELEMENT_READER_H

#include <string>
#include <vector>

#include "platform/design/design_document.h"

namespace tarnxml {

// Reads `bytes`, the contents of the design document at `path`, into `doc`
// (which starts empty); `refusals` gets every refusal in document order
// (those of one line in the order they were made), and is empty when the
// document is read. Throws std::bad_alloc when out of memory.
void ReadDesignElements(const std::string& path, const std::string& bytes, DesignDocument& doc,
                        std::vector<DesignDocumentError>& refusals);

}  // namespace tarnxml

#endif
