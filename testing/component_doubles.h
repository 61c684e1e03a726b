// tarnxml::ComponentDoubles: stands in for the object modeler's table of
// components while it lives, so that a test can hand the code under test a
// finder double.
//
// Register() answers a type name with a given object, Fail() makes its
// creation fail; every other name goes to the table (the real components).
// `requests` lists the type names asked for.
//
//   tarnxml::ComponentDoubles components;
//   components.Register(MOR_FINDER_TYPE_NAME, finder);
#ifndef TARNXML_TESTING_COMPONENT_DOUBLES_H
#define TARNXML_TESTING_COMPONENT_DOUBLES_H

#include <map>
#include <string>
#include <vector>

#include "platform/objects/component_registry.h"

namespace tarnxml {

class ComponentDoubles : public ComponentSource {
 public:
  ComponentDoubles() : _scope(this) {}

  void Register(const std::string& typeName, MORIUnknown* component) {
    _components[typeName] = MORIUnknown_var(component);
    _failures.erase(typeName);
  }
  void Fail(const std::string& typeName, HRESULT code = E_FAIL) { _failures[typeName] = code; }

  std::vector<std::string> requests;

  Status Create(const std::string& typeName, MORIUnknown_var& component) override;

 private:
  std::map<std::string, MORIUnknown_var> _components;
  std::map<std::string, HRESULT> _failures;
  ScopedComponentSource _scope;
};

}  // namespace tarnxml

#endif
