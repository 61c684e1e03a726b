// The product-structure model: references and instances that share their
// session's count.
#include "platform/design/product_model.h"

#include "platform/design/cycle_message.h"
#include "platform/diag/guard.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"

namespace tarnxml {

// Creates the references and instances of a session and answers callers' questions about them from
// fields that the builder of the model fills in. A getter that makes a platform call makes it
// first, and a refusal ends it before the stored value is handed over. Text and list getters do
// this through Guarded, which also turns exceptions into result codes. Objects are added only at
// the end of the session's deques, which never moves existing elements, so the pointers given out
// stay valid while the session lives. A reference's ordinal is the deque's size before insertion:
// the first gets 0, the third 2.
ModelReference* ProductSession::NewReference() {
  _references.emplace_back(this, _references.size());
  return &_references.back();
}

ModelInstance* ProductSession::NewInstance() {
  _instances.emplace_back(this);
  return &_instances.back();
}

namespace {

// The text getters' common form: the platform call first, then a copy that
// reports running out of memory instead of throwing.
HRESULT CopyText(Call call, const std::string& from, MORUnicodeString& to) {
  return Guarded(call, [&] {
    to = MORUnicodeString(from);
    return S_OK;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
unsigned long ModelInstance::AddRef() { return _session->AddRef(); }
// The last release deletes the session and this instance with it, so no member may be touched
// after the call.
unsigned long ModelInstance::Release() { return _session->Release(); }
HRESULT ModelInstance::QueryInterface(const MORIID& iid, void** out) {
  return AnswerInterface<MORIPrdASMInstance>(this, iid, IID_MORIPrdASMInstance, out);
}

HRESULT ModelInstance::GetUuid(MORUuid& value) {
  HRESULT hr = PlatformCall(Call::kInstUuid);
  if (FAILED(hr)) return hr;
  value = uuid;
  return S_OK;
}

HRESULT ModelInstance::GetNameText(MORUnicodeString& value) { return CopyText(Call::kInstName, name, value); }

HRESULT ModelInstance::GetDescriptionText(MORUnicodeString& value) {
  return CopyText(Call::kInstDescription, description, value);
}

HRESULT ModelInstance::GetSourceLine(int& value) {
  value = line;
  return line > 0 ? S_OK : S_FALSE;
}

HRESULT ModelInstance::GetReferenceInstanceOf(MORIPrdASMReference*& reference) {
  HRESULT hr = PlatformCall(Call::kInstReference);
  if (FAILED(hr)) return hr;
  // The pointer is lent without an AddRef here. It may be null under S_OK, when the target is
  // unresolved or missing, so callers test the pointer too.
  reference = target;
  return S_OK;
}

// ---------------------------------------------------------------------------
unsigned long ModelReference::AddRef() { return _session->AddRef(); }
unsigned long ModelReference::Release() { return _session->Release(); }
HRESULT ModelReference::QueryInterface(const MORIID& iid, void** out) {
  return AnswerInterface<MORIPrdASMReference>(this, iid, IID_MORIPrdASMReference, out);
}

HRESULT ModelReference::GetDocumentPath(MORUnicodeString& path) {
  return CopyText(Call::kRefDocumentPath, documentPath, path);
}

HRESULT ModelReference::GetDocumentModificationTime(int64_t& seconds) {
  // Cleared before the platform call, so a refused call or an unknown time leaves 0 and not the
  // caller's old value.
  seconds = 0;
  HRESULT hr = PlatformCall(Call::kDescriptorModTime);
  if (FAILED(hr)) return hr;
  if (!knowsDocumentTime) return S_FALSE;
  seconds = documentTime;
  return S_OK;
}

HRESULT ModelReference::GetUuid(MORUuid& value) {
  HRESULT hr = PlatformCall(Call::kRefUuid);
  if (FAILED(hr)) return hr;
  value = uuid;
  return S_OK;
}

HRESULT ModelReference::ListInstances(MORListOfMORIPrdASMInstance& list) {
  return Guarded(Call::kRefInstances, [&] {
    // Built aside and swapped in, so a failure leaves the caller's list as it was.
    MORListOfMORIPrdASMInstance result(list);
    // The instances are added after what the list already holds: a list of 2 and a reference with
    // 3 instances reserve room for 5.
    result.Reserve(result.Size() + static_cast<int>(instances.size()));
    for (ModelInstance* instance : instances) result.Append(instance);
    list.Swap(result);
    return S_OK;
  });
}

HRESULT ModelReference::IsDocumentRoot(int& root) {
  HRESULT hr = PlatformCall(Call::kRefIsRoot);
  if (FAILED(hr)) return hr;
  root = isRoot ? 1 : 0;
  return S_OK;
}

HRESULT ModelReference::GetNameText(MORUnicodeString& value) { return CopyText(Call::kRefName, name, value); }

HRESULT ModelReference::GetDescriptionText(MORUnicodeString& value) {
  return CopyText(Call::kRefDescription, description, value);
}

HRESULT ModelReference::IsUuidGiven(int& given) {
  // Answered without a platform call, so the env cannot refuse it.
  given = uuidGiven ? 1 : 0;
  return S_OK;
}

std::string ModelReference::Label() const { return DescribeReference(documentPath, isRoot, name); }

}  // namespace tarnxml
