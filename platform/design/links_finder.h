// The platform's linked-document finder, the component answering for
// "PELD_DocDocLinks_Finder" (MORIDocDocLinksFinder, MORProductStructure.h).
//
// Each finder opens a design document at most once, keyed by its lexically
// normalised path, so a document reached twice gives the same reference
// objects. A document queued more than once is returned once, at its first
// place in the queue. Collecting twice returns the same objects again.
#ifndef TARNXML_PLATFORM_DESIGN_LINKS_FINDER_H
#define TARNXML_PLATFORM_DESIGN_LINKS_FINDER_H

#include "platform/objects/MORObjectModeler.h"

namespace tarnxml {

// A new finder (E_OUTOFMEMORY when it cannot be made).
HRESULT CreateDocLinksFinder(MORIUnknown_var& finder);

}  // namespace tarnxml

#endif
