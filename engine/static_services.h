// The engine's static services as the rest of the library uses them: the
// text of a document's modification time.
#ifndef TARNXML_ENGINE_STATIC_SERVICES_H
#define TARNXML_ENGINE_STATIC_SERVICES_H

#include <cstdint>

#include "tarnxml/MORTypes.h"

namespace tarnxml {

// `seconds` since the epoch as MORConverterXWOLDEngine::GetTimeModified
// gives a file's time ("YYYY-MM-DDTHH:MM:SS", UTC), or the fixed date of
// "tarnGen_Date" when that is set; empty when out of memory.
MORUnicodeString TimeModifiedText(int64_t seconds);

}  // namespace tarnxml

#endif
