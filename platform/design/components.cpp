// The registration of the design room's components.
#include "platform/design/components.h"

#include <new>

#include "platform/design/MORProductStructure.h"
#include "platform/design/links_finder.h"
#include "platform/objects/component_registry.h"

HRESULT tarnxml::RegisterDesignComponents() {
  try {
    return RegisterComponentFactory(MOR_FINDER_TYPE_NAME, &CreateDocLinksFinder);
  } catch (const std::bad_alloc&) {  // the type name as a string
    return E_OUTOFMEMORY;
  }
}
