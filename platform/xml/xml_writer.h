// Inside the XML document service: the file writer behind
// MORIXMLDOMDocumentBuilder::write. Only the platform layer includes this.
#ifndef TARNXML_PLATFORM_MORXMLWRITER_H
#define TARNXML_PLATFORM_MORXMLWRITER_H

#include <pugixml.hpp>
#include <string>

#include "tarnxml/MORTypes.h"

namespace tarnxml {

struct XmlWriteOptions {
  std::string indent = "  ";  // one level of indentation
};

// Reads the writer options ("MOREncoding", "MORIndentation") into `options`.
// An unknown name, an unsupported value or lists of different sizes fail
// (E_INVALIDARG) with a message.
HRESULT ParseXmlWriteOptions(const MORListValMORUnicodeString& names, const MORListValMORUnicodeString& values,
                             XmlWriteOptions& options);

// Serialises `root` and everything below it as one XML document (declaration,
// UTF-8, indented) into the file at `path` ("\" or "/" separators). The
// document goes into a temporary file in the target folder, which is synced,
// closed and renamed into place; on any failure the temporary file is
// removed, an earlier file at `path` stays exactly as it was, and the error,
// with the path, is recorded in the message log.
HRESULT WriteXmlFile(const pugi::xml_node& root, const MORUnicodeString& path, const XmlWriteOptions& options);

}  // namespace tarnxml

#endif
