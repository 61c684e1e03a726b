// Components by type name: what MORObject("PELD_DocDocLinks_Finder") creates.
//
// The object modeler keeps a table of factories, one per type name. The rooms
// that implement components fill it in with an explicit call at start-up
// (the design room's RegisterDesignComponents(), made by the builder), so
// that the modeler needs none of their headers. A test puts a double in
// front of the table with ScopedComponentSource (testing/ has one).
#ifndef TARNXML_PLATFORM_OBJECTS_COMPONENT_REGISTRY_H
#define TARNXML_PLATFORM_OBJECTS_COMPONENT_REGISTRY_H

#include <string>

#include "platform/env/env.h"
#include "platform/objects/MORObjectModeler.h"

namespace tarnxml {

// Creates a new component; on failure `component` is null.
typedef HRESULT (*ComponentFactory)(MORIUnknown_var& component);

// Registers (or replaces) the factory of `typeName`; E_OUTOFMEMORY when the
// table cannot grow. Safe to call from any thread at any time.
HRESULT RegisterComponentFactory(const std::string& typeName, ComponentFactory factory);

// What answers a type name.
class ComponentSource {
 public:
  virtual ~ComponentSource() = default;
  // The component of `typeName`: E_NOINTERFACE with no message when nothing
  // answers that name; any other failure carries a message naming it.
  virtual Status Create(const std::string& typeName, MORIUnknown_var& component) = 0;
};

// The source MORObject asks now: the one a ScopedComponentSource installed,
// or else the table of registered factories.
ComponentSource* CurrentComponentSource();
// The table of registered factories.
ComponentSource* RegisteredComponents();

// Installs a source for the lifetime of the guard and restores the previous one.
class ScopedComponentSource {
 public:
  explicit ScopedComponentSource(ComponentSource* source);
  ~ScopedComponentSource();
  ScopedComponentSource(const ScopedComponentSource&) = delete;
  ScopedComponentSource& operator=(const ScopedComponentSource&) = delete;

 private:
  ComponentSource* _previous;
};

}  // namespace tarnxml

#endif
