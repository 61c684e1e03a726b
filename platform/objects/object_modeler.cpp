// The object modeler: interface ids, the platform's own components by type
// name, and MORObject, which creates a component through the current env.
#include "platform/design/MORFileDescriptor.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/links_finder.h"
#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/objects/MORObjectModeler.h"

// Defines interface ids, maps one type name to its factory, and implements MORObject on top of the
// current env. Creation errors end in the constructor, which leaves the handle null;
// QueryInterface turns that, or an exception from the component, into a failure code.
const MORIID IID_MORIUnknown = {"MORIUnknown"};
const MORIID IID_MORIPrdASMReference = {"MORIPrdASMReference"};
const MORIID IID_MORIPrdASMInstance = {"MORIPrdASMInstance"};
const MORIID IID_MORIDocDocLinksFinder = {"MORIDocDocLinksFinder"};
const MORIID IID_MORIFileDescriptor = {"MORIFileDescriptor"};

HRESULT tarnxml::CreateDefaultComponent(const std::string& typeName, MORIUnknown_var& component) {
  component = nullptr;
  if (typeName == MOR_FINDER_TYPE_NAME) return tarnxml::CreateDocLinksFinder(component);
  return E_NOINTERFACE;
}

MORObject::MORObject(const char* typeName, const char* /*secondName*/) {
  try {
    // The platform call is evaluated first, so it is made even when the name is null.
    if (FAILED(tarnxml::PlatformCall(tarnxml::Call::kCreateComponent)) || !typeName) return;
    MORIUnknown_var component;
    tarnxml::Status status = tarnxml::CurrentEnv()->CreateComponent(typeName, component);
    if (!status.ok()) {
      if (!status.message.empty()) tarnxml::ReportError(status.message);
      return;
    }
    // The copy takes its own reference, so the component outlives the local handle.
    _component = component;
  } catch (...) {
    _component = nullptr;
  }
}

MORObject::~MORObject() = default;

HRESULT MORObject::QueryInterface(const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kQueryInterface);
  // This failure is returned unchanged and ahead of the null check, so an empty object can answer
  // with something other than E_NOINTERFACE.
  if (FAILED(hr)) return hr;
  if (!_component) return E_NOINTERFACE;
  try {
    return _component->QueryInterface(iid, out);
  } catch (...) {
    *out = nullptr;
    return E_FAIL;
  }
}
