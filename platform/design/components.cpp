// The interface ids of the design room and the registration of its components.
#include "platform/design/components.h"

#include <new>

#include "platform/design/MORFileDescriptor.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/links_finder.h"
#include "platform/objects/component_registry.h"

const MORIID IID_MORIPrdASMReference = {"MORIPrdASMReference"};
const MORIID IID_MORIPrdASMInstance = {"MORIPrdASMInstance"};
const MORIID IID_MORIDocDocLinksFinder = {"MORIDocDocLinksFinder"};
const MORIID IID_MORIFileDescriptor = {"MORIFileDescriptor"};

HRESULT tarnxml::RegisterDesignComponents() {
  try {
    return RegisterComponentFactory(MOR_FINDER_TYPE_NAME, &CreateDocLinksFinder);
  } catch (const std::bad_alloc&) {  // the type name as a string
    return E_OUTOFMEMORY;
  }
}
