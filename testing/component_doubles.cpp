/*
 * Answers each request from a planned failure first, then from a registered double, then from the
 * real table; the name is logged before any of these.
 */
#include "testing/component_doubles.h"

namespace tarnxml {

Status ComponentDoubles::Create(const std::string& typeName, MORIUnknown_var& component) {
  requests.push_back(typeName);
  auto failure = _failures.find(typeName);
  if (failure != _failures.end())
    return Status::Error(failure->second, "cannot create component \"" + typeName + "\": test failure");
  auto it = _components.find(typeName);
  if (it == _components.end()) return RegisteredComponents()->Create(typeName, component);
  component = it->second;
  return Status::OK();
}

}  // namespace tarnxml
