// The design room's components, registered by type name.
#ifndef TARNXML_PLATFORM_DESIGN_COMPONENTS_H
#define TARNXML_PLATFORM_DESIGN_COMPONENTS_H

#include "tarnxml/MORTypes.h"

namespace tarnxml {

// Registers the design room's components with the object modeler: the
// linked-document finder under "PELD_DocDocLinks_Finder". Called at start-up
// by whatever creates them by type name (the builder); calling it again only
// registers the same factories again. E_OUTOFMEMORY when the table cannot
// grow.
//
// An explicit call rather than a static initialiser: the linker keeps an
// object of a static archive only when something refers to it, so a
// registration that nothing calls would silently be left out of the static
// core and of every program linked with it.
HRESULT RegisterDesignComponents();

}  // namespace tarnxml

#endif
