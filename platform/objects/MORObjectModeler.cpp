// The object modeler: MORObject, which creates a component through the
// current component source.
#include "platform/objects/MORObjectModeler.h"

#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/objects/component_registry.h"

// Turns a type name into a held component and passes interface requests on to it. Construction
// lets no exception out: a failed creation leaves the handle null, which QueryInterface later
// answers with E_NOINTERFACE.
const MORIID IID_MORIUnknown = {"MORIUnknown"};

MORObject::MORObject(const char* typeName, const char* /*secondName*/) {
  try {
    if (FAILED(tarnxml::PlatformCall(tarnxml::Call::kCreateComponent)) || !typeName) return;
    MORIUnknown_var component;
    tarnxml::Status status = tarnxml::CurrentComponentSource()->Create(typeName, component);
    if (!status.ok()) {
      // A name that nothing answers comes back without a message, so that case stays silent.
      if (!status.message.empty()) tarnxml::ReportError(status.message);
      return;
    }
    _component = component;
  } catch (...) {
    _component = nullptr;
  }
}

MORObject::~MORObject() = default;

HRESULT MORObject::QueryInterface(const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const HRESULT hr = tarnxml::Guarded(tarnxml::Call::kQueryInterface, [&]() -> HRESULT {
    if (!_component) return E_NOINTERFACE;
    return _component->QueryInterface(iid, out);
  });
  // The component may have written to out before failing; the caller still gets null.
  if (FAILED(hr)) *out = nullptr;
  return hr;
}
