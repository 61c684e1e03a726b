// The object modeler: reference-counted interfaces, interface ids, and
// components created by their type name.
//
// MORObject("PELD_DocDocLinks_Finder") asks the current component source
// (platform/objects/component_registry.h) for the component registered under that
// type name; QueryInterface then hands out an interface of it. A type name nothing answers for gives an object whose
// QueryInterface fails with E_NOINTERFACE.
#ifndef TARNXML_PLATFORM_OBJECTS_MOROBJECTMODELER_H
#define TARNXML_PLATFORM_OBJECTS_MOROBJECTMODELER_H

#include <atomic>
#include <cstring>
#include <string>

#include "platform/objects/MORHandle.h"
#include "tarnxml/MORTypes.h"

// An interface id: interfaces are told apart by the address of their id.
struct MORIID {
  const char* name;
};
inline bool operator==(const MORIID& a, const MORIID& b) { return &a == &b || std::strcmp(a.name, b.name) == 0; }

// Base of every platform interface.
class MORIUnknown {
 public:
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  // On success *out holds a new reference that the caller releases.
  virtual HRESULT QueryInterface(const MORIID& iid, void** out) = 0;

 protected:
  virtual ~MORIUnknown() = default;
};
extern const MORIID IID_MORIUnknown;
typedef MORHandle<MORIUnknown> MORIUnknown_var;

// QueryInterface for an object that answers one interface besides
// MORIUnknown: hands out `object` for `own` or IID_MORIUnknown (one new
// reference), E_NOINTERFACE for anything else.
namespace tarnxml {

template <class Interface>
HRESULT AnswerInterface(Interface* object, const MORIID& iid, const MORIID& own, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid == own) {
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

// Reference counting for an implementation class: deletes itself on the last
// Release. `Impl` is the most derived interface the object answers to.
template <class Impl>
class RefCounted : public Impl {
 public:
  unsigned long AddRef() override { return ++_refs; }
  unsigned long Release() override {
    unsigned long left = --_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<unsigned long> _refs{0};
};

}  // namespace tarnxml

// A late-typed component instance: the platform's base object class.
class MORObject {
 public:
  // Creates the component registered under `typeName` (`secondName` is
  // accepted for the host's signature and not used).
  explicit MORObject(const char* typeName, const char* secondName = nullptr);
  ~MORObject();
  MORObject(const MORObject&) = delete;
  MORObject& operator=(const MORObject&) = delete;

  // E_NOINTERFACE when the component does not exist or does not answer `iid`.
  HRESULT QueryInterface(const MORIID& iid, void** out);

 private:
  MORIUnknown_var _component;
};

#endif
