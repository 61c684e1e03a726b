// Inside the XML document service: the checks of the names and values it is
// given, each reporting what it refuses. Only the XML room includes this.
#ifndef TARNXML_PLATFORM_XML_XML_CHECKS_H
#define TARNXML_PLATFORM_XML_XML_CHECKS_H

#include <string>

#include "platform/text/utf8.h"

namespace tarnxml::dom {

// True when `name` is an XML name; otherwise reports that the `what` (as
// "XML element name") is not one.
bool CheckName(const std::string& name, const char* what);
// Reports why `text` is not UTF-8 that XML can hold, with the offset of the
// first offending byte; false.
bool RefuseText(const std::string& text, const std::string& what);
// True when `text` is UTF-8 that XML can hold; otherwise reports why not.
// (Asked for every value: the message is only made for a refused one.)
inline bool CheckText(const std::string& text, const char* what) {
  return tarnxml::FindInvalidXmlChar(text.data(), text.size()) == std::string::npos || RefuseText(text, what);
}
// CheckText of the value of attribute `name`.
bool CheckAttributeValue(const std::string& name, const std::string& value);

}  // namespace tarnxml::dom

#endif
