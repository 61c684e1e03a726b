// TEMPORARY placeholder, to be replaced by the object modeler's real
// implementation: it only lets the platform link. No component is known yet,
// so every type name gives E_NOINTERFACE.
#include "platform/MORObjectModeler.h"

#include "platform/MOREnv.h"

const MORIID IID_MORIUnknown = {"MORIUnknown"};

HRESULT MORCreateDefaultComponent(const std::string&, MORIUnknown_var& component) {
  component = nullptr;
  return E_NOINTERFACE;
}

MORObject::MORObject(const char*, const char*) {}

MORObject::~MORObject() = default;

HRESULT MORObject::QueryInterface(const MORIID&, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}
