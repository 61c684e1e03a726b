// The product-structure model: references and instances that share their
// session's count.
#include "platform/design/product_model.h"

#include "platform/env/env.h"

MORModelReference* MORProductSession::NewReference() {
  _references.emplace_back(this, _references.size());
  return &_references.back();
}

MORModelInstance* MORProductSession::NewInstance() {
  _instances.emplace_back(this);
  return &_instances.back();
}

namespace {

// The text getters' common form: the platform call first, then a copy that
// reports running out of memory instead of throwing.
HRESULT CopyText(MORCall call, const std::string& from, MORUnicodeString& to) {
  HRESULT hr = MORPlatformCall(call);
  if (FAILED(hr)) return hr;
  try {
    to = MORUnicodeString(from);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
unsigned long MORModelInstance::AddRef() { return _session->AddRef(); }
unsigned long MORModelInstance::Release() { return _session->Release(); }
HRESULT MORModelInstance::QueryInterface(const MORIID& iid, void** out) {
  return MORAnswerInterface<MORIPrdASMInstance>(this, iid, IID_MORIPrdASMInstance, out);
}

HRESULT MORModelInstance::GetUuid(MORUuid& value) {
  HRESULT hr = MORPlatformCall(MORCall::kInstUuid);
  if (FAILED(hr)) return hr;
  value = uuid;
  return S_OK;
}

HRESULT MORModelInstance::GetNameText(MORUnicodeString& value) { return CopyText(MORCall::kInstName, name, value); }

HRESULT MORModelInstance::GetDescriptionText(MORUnicodeString& value) {
  return CopyText(MORCall::kInstDescription, description, value);
}

HRESULT MORModelInstance::GetReferenceInstanceOf(MORIPrdASMReference*& reference) {
  HRESULT hr = MORPlatformCall(MORCall::kInstReference);
  if (FAILED(hr)) return hr;
  reference = target;
  return S_OK;
}

// ---------------------------------------------------------------------------
unsigned long MORModelReference::AddRef() { return _session->AddRef(); }
unsigned long MORModelReference::Release() { return _session->Release(); }
HRESULT MORModelReference::QueryInterface(const MORIID& iid, void** out) {
  return MORAnswerInterface<MORIPrdASMReference>(this, iid, IID_MORIPrdASMReference, out);
}

HRESULT MORModelReference::GetDocumentPath(MORUnicodeString& path) {
  return CopyText(MORCall::kRefDocumentPath, documentPath, path);
}

HRESULT MORModelReference::GetUuid(MORUuid& value) {
  HRESULT hr = MORPlatformCall(MORCall::kRefUuid);
  if (FAILED(hr)) return hr;
  value = uuid;
  return S_OK;
}

HRESULT MORModelReference::ListInstances(MORListOfMORIPrdASMInstance& list) {
  HRESULT hr = MORPlatformCall(MORCall::kRefInstances);
  if (FAILED(hr)) return hr;
  try {
    // Built aside and swapped in, so a failure leaves the caller's list as it was.
    MORListOfMORIPrdASMInstance result(list);
    result.Reserve(result.Size() + static_cast<int>(instances.size()));
    for (MORModelInstance* instance : instances) result.Append(instance);
    list.Swap(result);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MORModelReference::IsDocumentRoot(int& root) {
  HRESULT hr = MORPlatformCall(MORCall::kRefIsRoot);
  if (FAILED(hr)) return hr;
  root = isRoot ? 1 : 0;
  return S_OK;
}

HRESULT MORModelReference::GetNameText(MORUnicodeString& value) { return CopyText(MORCall::kRefName, name, value); }

HRESULT MORModelReference::GetDescriptionText(MORUnicodeString& value) {
  return CopyText(MORCall::kRefDescription, description, value);
}
