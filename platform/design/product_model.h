// The product-structure model behind MORIPrdASMReference and
// MORIPrdASMInstance.
//
// A MORProductSession owns every reference and instance that one finder has
// made. The model objects have no count of their own: AddRef and Release on
// any of them act on the session's count, so a list holding one reference
// keeps the whole model alive (the instances it lends and the references
// they lend in turn), and references that reach each other cannot leak
// through a cycle of counts. The session, and everything in it, goes when
// the last holder lets go.
#ifndef TARNXML_PLATFORM_MORPRODUCTMODEL_H
#define TARNXML_PLATFORM_MORPRODUCTMODEL_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/design/MORProductStructure.h"
#include "platform/system/MORSystem.h"

class MORProductSession;
class MORModelReference;

class MORModelInstance final : public MORIPrdASMInstance {
 public:
  explicit MORModelInstance(MORProductSession* session) : _session(session) {}
  ~MORModelInstance() override = default;

  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT QueryInterface(const MORIID& iid, void** out) override;

  HRESULT GetUuid(MORUuid& uuid) override;
  HRESULT GetNameText(MORUnicodeString& name) override;
  HRESULT GetDescriptionText(MORUnicodeString& description) override;
  HRESULT GetReferenceInstanceOf(MORIPrdASMReference*& reference) override;

  MORUuid uuid = MORUuid::Nil();
  std::string name;
  std::string description;
  // The reference placed; null while unresolved or when the target is missing.
  MORModelReference* target = nullptr;

 private:
  MORProductSession* _session;
};

class MORModelReference final : public MORIPrdASMReference {
 public:
  MORModelReference(MORProductSession* session, size_t ordinal) : _session(session), _ordinal(ordinal) {}
  ~MORModelReference() override = default;

  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT QueryInterface(const MORIID& iid, void** out) override;

  HRESULT GetDocumentPath(MORUnicodeString& path) override;
  HRESULT GetUuid(MORUuid& uuid) override;
  HRESULT ListInstances(MORListOfMORIPrdASMInstance& instances) override;
  HRESULT IsDocumentRoot(int& isRoot) override;
  HRESULT GetNameText(MORUnicodeString& name) override;
  HRESULT GetDescriptionText(MORUnicodeString& description) override;

  // Position of the reference in its session, from 0: lets walks over the
  // model keep their marks in plain arrays.
  size_t ordinal() const { return _ordinal; }
  // How messages name the reference: its document path, and "#id" for a
  // component.
  std::string Label() const { return isRoot ? documentPath : documentPath + "#" + componentId; }

  std::string documentPath;  // lexically normalised
  std::string componentId;   // empty for a document's root reference
  bool isRoot = false;
  MORUuid uuid = MORUuid::Nil();
  std::string name;
  std::string description;
  std::vector<MORModelInstance*> instances;

 private:
  MORProductSession* _session;
  size_t _ordinal;
};

class MORProductSession {
 public:
  MORProductSession() = default;
  MORProductSession(const MORProductSession&) = delete;
  MORProductSession& operator=(const MORProductSession&) = delete;

  // A new session with a count of 0; the first AddRef makes it owned.
  static MORProductSession* Create() { return new MORProductSession(); }
  unsigned long AddRef() { return ++_refs; }
  unsigned long Release() {
    unsigned long left = --_refs;
    if (left == 0) delete this;
    return left;
  }

  // New model objects, owned by the session (they may throw std::bad_alloc).
  MORModelReference* NewReference();
  MORModelInstance* NewInstance();
  size_t ReferenceCount() const { return _references.size(); }

 private:
  ~MORProductSession() = default;

  std::atomic<unsigned long> _refs{0};
  std::deque<MORModelReference> _references;
  std::deque<MORModelInstance> _instances;
};

#endif
