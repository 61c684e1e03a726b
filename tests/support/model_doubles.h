// Hand-made product structures for tests: references, instances and a
// linked-document finder that returns them.
//
// A FakeModel owns every object it makes and lives as long as the test needs
// the structure. Instances lend the pointer of the reference they place, as
// the platform's model does, so a structure may share sub-assemblies, hold
// null entries or even reach itself (a cycle) without leaking.
//
// Every query first passes through tarnxml::PlatformCall with the same tarnxml::Call as
// the platform's own model, so a tarnxml::FaultEnv makes these doubles fail exactly
// like the real objects. FailQuery() makes one query of one object fail.
// Query counters tell how often the code under test asked.
//
//   tarnxml_test::FakeModel model;
//   auto* part = model.AddReference("/job/Wheel.MORPart");
//   auto* product = model.AddReference("/job/Bike.MORProduct");
//   model.AddInstance(product, part, "Wheel.1");
//   tarnxml_test::FakeFinder* finder = model.NewFinder({part, product});
//   tarnxml::ComponentDoubles components;   // testing/component_doubles.h
//   components.Register(MOR_FINDER_TYPE_NAME, finder);
#ifndef TARNXML_TESTS_SUPPORT_MODEL_DOUBLES_H
#define TARNXML_TESTS_SUPPORT_MODEL_DOUBLES_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/design/MORProductStructure.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/objects/MORObjectModeler.h"
#include "platform/system/MORSystem.h"
#include "tarnxml/MORTypes.h"

namespace tarnxml_test {

// Per-object planned failures of single queries.
class FakeQueryFaults {
 public:
  void FailQuery(tarnxml::Call call, HRESULT code = E_FAIL) { _faults[call] = code; }
  void ClearFaults() { _faults.clear(); }

 protected:
  // The platform's own check first (tarnxml::FaultEnv), then this object's plan.
  HRESULT Check(tarnxml::Call call) const {
    HRESULT hr = tarnxml::PlatformCall(call);
    if (FAILED(hr)) return hr;
    auto it = _faults.find(call);
    return it == _faults.end() ? S_OK : it->second;
  }

 private:
  std::map<tarnxml::Call, HRESULT> _faults;
};

// A UUID whose bytes are all `seed` except the last two, which count up.
inline MORUuid FakeUuid(unsigned seed) {
  unsigned char bytes[16];
  for (int i = 0; i < 14; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + (seed % 16));
  bytes[14] = static_cast<unsigned char>((seed >> 8) & 0xFF);
  bytes[15] = static_cast<unsigned char>(seed & 0xFF);
  bytes[6] = static_cast<unsigned char>(0x40 | (bytes[6] & 0x0F));  // version 4
  bytes[8] = static_cast<unsigned char>(0x80 | (bytes[8] & 0x3F));  // variant
  return MORUuid(bytes);
}

class FakeReference;

class FakeInstance : public tarnxml::RefCounted<MORIPrdASMInstance>, public FakeQueryFaults {
 public:
  MORUuid uuid = MORUuid::Nil();
  MORUnicodeString name;
  MORUnicodeString description;
  // Lent, may be null (an unresolved instance).
  MORIPrdASMReference* reference = nullptr;
  // The line GetSourceLine gives; 0 answers S_FALSE, as a model without
  // source lines does.
  int line = 0;

  int referenceQueries = 0;

  HRESULT GetUuid(MORUuid& out) override {
    HRESULT hr = Check(tarnxml::Call::kInstUuid);
    if (SUCCEEDED(hr)) out = uuid;
    return hr;
  }
  HRESULT GetNameText(MORUnicodeString& out) override {
    HRESULT hr = Check(tarnxml::Call::kInstName);
    if (SUCCEEDED(hr)) out = name;
    return hr;
  }
  HRESULT GetDescriptionText(MORUnicodeString& out) override {
    HRESULT hr = Check(tarnxml::Call::kInstDescription);
    if (SUCCEEDED(hr)) out = description;
    return hr;
  }
  HRESULT GetReferenceInstanceOf(MORIPrdASMReference*& out) override {
    ++referenceQueries;
    HRESULT hr = Check(tarnxml::Call::kInstReference);
    if (SUCCEEDED(hr)) out = reference;
    return hr;
  }
  HRESULT GetSourceLine(int& out) override {
    out = line;
    return line > 0 ? S_OK : S_FALSE;
  }
  HRESULT QueryInterface(const MORIID& iid, void** out) override {
    if (!out) return E_INVALIDARG;
    if (iid == IID_MORIPrdASMInstance || iid == IID_MORIUnknown) {
      AddRef();
      *out = static_cast<MORIPrdASMInstance*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
};

class FakeReference : public tarnxml::RefCounted<MORIPrdASMReference>, public FakeQueryFaults {
 public:
  MORUnicodeString path;  // document path, as the finder gives it
  MORUuid uuid = MORUuid::Nil();
  bool uuidGiven = true;  // written in the document (IsUuidGiven)
  bool root = true;
  MORUnicodeString name;
  MORUnicodeString description;
  // Direct children in stored order; null entries allowed.
  MORListOfMORIPrdASMInstance instances;

  int instanceQueries = 0;
  int rootQueries = 0;
  int pathQueries = 0;

  HRESULT GetDocumentPath(MORUnicodeString& out) override {
    ++pathQueries;
    HRESULT hr = Check(tarnxml::Call::kRefDocumentPath);
    if (SUCCEEDED(hr)) out = path;
    return hr;
  }
  HRESULT GetUuid(MORUuid& out) override {
    HRESULT hr = Check(tarnxml::Call::kRefUuid);
    if (SUCCEEDED(hr)) out = uuid;
    return hr;
  }
  HRESULT ListInstances(MORListOfMORIPrdASMInstance& out) override {
    ++instanceQueries;
    HRESULT hr = Check(tarnxml::Call::kRefInstances);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < instances.Size(); ++i) out.Append(instances[i]);
    return S_OK;
  }
  HRESULT IsDocumentRoot(int& isRoot) override {
    ++rootQueries;
    HRESULT hr = Check(tarnxml::Call::kRefIsRoot);
    if (SUCCEEDED(hr)) isRoot = root ? 1 : 0;
    return hr;
  }
  HRESULT GetNameText(MORUnicodeString& out) override {
    HRESULT hr = Check(tarnxml::Call::kRefName);
    if (SUCCEEDED(hr)) out = name;
    return hr;
  }
  HRESULT GetDescriptionText(MORUnicodeString& out) override {
    HRESULT hr = Check(tarnxml::Call::kRefDescription);
    if (SUCCEEDED(hr)) out = description;
    return hr;
  }
  HRESULT IsUuidGiven(int& given) override {
    given = uuidGiven ? 1 : 0;
    return S_OK;
  }
  HRESULT QueryInterface(const MORIID& iid, void** out) override {
    if (!out) return E_INVALIDARG;
    if (iid == IID_MORIPrdASMReference || iid == IID_MORIUnknown) {
      AddRef();
      *out = static_cast<MORIPrdASMReference*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
};

// A linked-document finder that records the documents handed to it and
// returns a given list of references (null entries allowed) with a given code.
class FakeFinder : public tarnxml::RefCounted<MORIDocDocLinksFinder> {
 public:
  std::vector<MORIPrdASMReference*> result;
  HRESULT collectResult = S_OK;
  // Answer the finder interface (false: the component answers nothing).
  bool answersFinder = true;

  std::vector<std::string> added;
  int collectCalls = 0;
  int addCallsBeforeCollect = -1;  // added.size() when collect was called

  HRESULT AddDocument(const MORUnicodeString& path) override {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kFinderAddDocument);
    if (FAILED(hr)) return hr;
    added.push_back(path.str());
    return S_OK;
  }
  HRESULT CollectReferences(MOROmxList& references) override {
    ++collectCalls;
    addCallsBeforeCollect = static_cast<int>(added.size());
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kFinderCollect);
    if (FAILED(hr)) return hr;
    for (MORIPrdASMReference* reference : result) references.Append(reference);
    return collectResult;
  }
  HRESULT QueryInterface(const MORIID& iid, void** out) override {
    if (!out) return E_INVALIDARG;
    if ((answersFinder && iid == IID_MORIDocDocLinksFinder) || iid == IID_MORIUnknown) {
      AddRef();
      *out = static_cast<MORIDocDocLinksFinder*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
};

// Owns the objects of one hand-made structure.
class FakeModel {
 public:
  FakeModel() = default;
  FakeModel(const FakeModel&) = delete;
  FakeModel& operator=(const FakeModel&) = delete;
  ~FakeModel() {
    // Instances hold lent pointers only, so dropping the lists first leaves
    // no object reachable from another and every one is freed below.
    for (auto& reference : _references) reference->instances.RemoveAll();
  }

  // A reference held in the document at `path`; `root` false makes it a
  // component of that document. A fresh UUID each.
  FakeReference* AddReference(const std::string& path, bool root = true, const std::string& name = "",
                              const std::string& description = "") {
    auto* reference = new FakeReference();
    _references.emplace_back(reference);
    reference->path = path;
    reference->root = root;
    reference->name = name;
    reference->description = description;
    reference->uuid = FakeUuid(++_uuids);
    return reference;
  }

  // An instance of `child` (may be null) appended to `parent`'s children.
  FakeInstance* AddInstance(FakeReference* parent, MORIPrdASMReference* child, const std::string& name = "",
                            const std::string& description = "") {
    auto* instance = new FakeInstance();
    MORHandle<FakeInstance> keep(instance);
    instance->reference = child;
    instance->name = name;
    instance->description = description;
    instance->uuid = FakeUuid(++_uuids);
    parent->instances.Append(instance);
    return instance;
  }

  // A null entry among `parent`'s children.
  void AddNullInstance(FakeReference* parent) { parent->instances.Append(nullptr); }

  // A finder returning `result` in that order; owned by the model.
  FakeFinder* NewFinder(std::vector<MORIPrdASMReference*> result = {}, HRESULT collectResult = S_OK) {
    auto* finder = new FakeFinder();
    _finders.emplace_back(finder);
    finder->result = std::move(result);
    finder->collectResult = collectResult;
    return finder;
  }

  const std::vector<MORHandle<FakeReference>>& references() const { return _references; }

 private:
  std::vector<MORHandle<FakeReference>> _references;
  std::vector<MORHandle<FakeFinder>> _finders;
  unsigned _uuids = 0;
};

}  // namespace tarnxml_test

#endif
