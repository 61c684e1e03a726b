// The library's own version, compiled into it from the generated header.
#include <tarnxml/version.h>

namespace tarnxml {

const char* LibraryVersion() { return TARNXML_VERSION_STRING; }

}  // namespace tarnxml
