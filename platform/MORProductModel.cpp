// The product-structure model: references and instances that share their
// session's count.
#include "platform/MORProductModel.h"

#include "platform/MOREnv.h"

namespace {

// Hands out `object` as the interface `iid` asks for, or E_NOINTERFACE.
template <class Interface>
HRESULT Answer(Interface* object, const MORIID& iid, const MORIID& own, void** out) {
  // Without a place for the answer nothing is counted. Otherwise the output is nulled before the
  // tests, so a refused interface leaves the caller a null pointer and not a stale one.
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid == own) {
    // The count is raised before the pointer goes out, so each successful query owes one
    // Release().
    object->AddRef();
    *out = static_cast<Interface*>(object);
    return S_OK;
  }
  if (iid == IID_MORIUnknown) {
    object->AddRef();
    *out = static_cast<MORIUnknown*>(object);
    return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace

// The index passed along is the size before the insertion, so the first reference gets 0 and the
// second 1. The pointer returned points into the session's own container, and no AddRef() is made
// for it here.
MORModelReference* MORProductSession::NewReference() {
  _references.emplace_back(this, _references.size());
  return &_references.back();
}

MORModelInstance* MORProductSession::NewInstance() {
  _instances.emplace_back(this);
  return &_instances.back();
}

// ---------------------------------------------------------------------------
unsigned long MORModelInstance::AddRef() { return _session->AddRef(); }
// An instance has no count of its own: this lowers the session's, so AddRef() and Release() must
// balance over all the session's objects together, not per object.
unsigned long MORModelInstance::Release() { return _session->Release(); }
HRESULT MORModelInstance::QueryInterface(const MORIID& iid, void** out) {
  // The interface is named explicitly so that `this` is converted to it before it becomes a void
  // pointer; deduction would store the address of the concrete class instead.
  return Answer<MORIPrdASMInstance>(this, iid, IID_MORIPrdASMInstance, out);
}

HRESULT MORModelInstance::GetUuid(MORUuid& value) {
  // The platform call comes first in every getter here, and its failure is returned before the
  // output is touched.
  HRESULT hr = MORPlatformCall(MORCall::kInstUuid);
  if (FAILED(hr)) return hr;
  value = uuid;
  return S_OK;
}

HRESULT MORModelInstance::GetNameText(MORUnicodeString& value) {
  HRESULT hr = MORPlatformCall(MORCall::kInstName);
  if (FAILED(hr)) return hr;
  try {
    // The copy is complete before it is assigned, so running out of memory leaves the caller's
    // text as it was, and no exception leaves the call.
    value = MORUnicodeString(name);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MORModelInstance::GetDescriptionText(MORUnicodeString& value) {
  HRESULT hr = MORPlatformCall(MORCall::kInstDescription);
  if (FAILED(hr)) return hr;
  try {
    value = MORUnicodeString(description);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MORModelInstance::GetReferenceInstanceOf(MORIPrdASMReference*& reference) {
  HRESULT hr = MORPlatformCall(MORCall::kInstReference);
  if (FAILED(hr)) return hr;
  // Handed out without AddRef(), unlike a QueryInterface() answer, so the caller receives no count
  // to release.
  reference = target;
  return S_OK;
}

// ---------------------------------------------------------------------------
unsigned long MORModelReference::AddRef() { return _session->AddRef(); }
unsigned long MORModelReference::Release() { return _session->Release(); }
HRESULT MORModelReference::QueryInterface(const MORIID& iid, void** out) {
  return Answer<MORIPrdASMReference>(this, iid, IID_MORIPrdASMReference, out);
}

HRESULT MORModelReference::GetDocumentPath(MORUnicodeString& path) {
  HRESULT hr = MORPlatformCall(MORCall::kRefDocumentPath);
  if (FAILED(hr)) return hr;
  try {
    path = MORUnicodeString(documentPath);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MORModelReference::GetUuid(MORUuid& value) {
  HRESULT hr = MORPlatformCall(MORCall::kRefUuid);
  if (FAILED(hr)) return hr;
  value = uuid;
  return S_OK;
}

// Adds to what the list already holds: a list of 2 entries and a reference with 3 instances give
// 5, the old ones first.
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
  // Normalised to exactly 1 or 0; on failure `root` keeps its earlier value.
  root = isRoot ? 1 : 0;
  return S_OK;
}

HRESULT MORModelReference::GetNameText(MORUnicodeString& value) {
  HRESULT hr = MORPlatformCall(MORCall::kRefName);
  if (FAILED(hr)) return hr;
  try {
    value = MORUnicodeString(name);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MORModelReference::GetDescriptionText(MORUnicodeString& value) {
  HRESULT hr = MORPlatformCall(MORCall::kRefDescription);
  if (FAILED(hr)) return hr;
  try {
    value = MORUnicodeString(description);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
