// Inside the XML document service: writing a tree of the document store out
// as XML text. Only the XML room includes this.
#ifndef TARNXML_PLATFORM_XML_SERIALISER_H
#define TARNXML_PLATFORM_XML_SERIALISER_H

#include <cstdint>
#include <string>

#include "platform/xml/node_store.h"
#include "platform/xml/xml_writer.h"

namespace tarnxml::dom {

// Serialises `root` and everything below it, laid out as the document
// writer always has: `indent` for each level (none when empty), a text-only
// element on one line, an empty element as "<name />".
void Serialise(const NodeStore& store, uint32_t root, XmlPieceSink& out, const std::string& indent);

}  // namespace tarnxml::dom

#endif
