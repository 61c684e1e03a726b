// The product-structure model behind MORIPrdASMReference and
// MORIPrdASMInstance.
//
// A tarnxml::ProductSession owns every reference and instance that one finder has
// made. The model objects have no count of their own: AddRef and Release on
// any of them act on the session's count, so a list holding one reference
// keeps the whole model alive (the instances it lends and the references
// they lend in turn), and references that reach each other cannot leak
// through a cycle of counts. The session, and everything in it, goes when
// the last holder lets go.
#ifndef TARNXML_PLATFORM_DESIGN_PRODUCT_MODEL_H
#define TARNXML_PLATFORM_DESIGN_PRODUCT_MODEL_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/design/MORProductStructure.h"
#include "platform/system/MORSystem.h"

namespace tarnxml {

class ProductSession;
class ModelReference;

class ModelInstance final : public MORIPrdASMInstance {
 public:
  explicit ModelInstance(ProductSession* session) : _session(session) {}
  ~ModelInstance() override = default;

  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT QueryInterface(const MORIID& iid, void** out) override;

  HRESULT GetUuid(MORUuid& uuid) override;
  HRESULT GetNameText(MORUnicodeString& name) override;
  HRESULT GetDescriptionText(MORUnicodeString& description) override;
  HRESULT GetReferenceInstanceOf(MORIPrdASMReference*& reference) override;
  HRESULT GetSourceLine(int& value) override;

  MORUuid uuid = MORUuid::Nil();
  std::string name;
  std::string description;
  int line = 0;  // of the element in its document
  // The reference placed; null while unresolved or when the target is missing.
  ModelReference* target = nullptr;

 private:
  ProductSession* _session;
};

class ModelReference final : public MORIPrdASMReference {
 public:
  ModelReference(ProductSession* session, size_t ordinal) : _session(session), _ordinal(ordinal) {}
  ~ModelReference() override = default;

  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT QueryInterface(const MORIID& iid, void** out) override;

  HRESULT GetDocumentPath(MORUnicodeString& path) override;
  HRESULT GetUuid(MORUuid& uuid) override;
  HRESULT ListInstances(MORListOfMORIPrdASMInstance& instances) override;
  HRESULT IsDocumentRoot(int& isRoot) override;
  HRESULT GetNameText(MORUnicodeString& name) override;
  HRESULT GetDescriptionText(MORUnicodeString& description) override;
  HRESULT GetDocumentModificationTime(int64_t& seconds) override;
  HRESULT IsUuidGiven(int& given) override;

  // Position of the reference in its session, from 0: lets walks over the
  // model keep their marks in plain arrays.
  size_t ordinal() const { return _ordinal; }
  // How messages name the reference (tarnxml::DescribeReference).
  std::string Label() const;

  std::string documentPath;  // lexically normalised
  std::string componentId;   // empty for a document's root reference
  bool isRoot = false;
  MORUuid uuid = MORUuid::Nil();
  bool uuidGiven = false;  // written in the document, not derived
  std::string name;
  std::string description;
  std::vector<ModelInstance*> instances;
  // The document's modification time when the finder read it.
  int64_t documentTime = 0;
  bool knowsDocumentTime = false;

 private:
  ProductSession* _session;
  size_t _ordinal;
};

class ProductSession {
 public:
  ProductSession() = default;
  ProductSession(const ProductSession&) = delete;
  ProductSession& operator=(const ProductSession&) = delete;

  // A new session with a count of 0; the first AddRef makes it owned.
  static ProductSession* Create() { return new ProductSession(); }
  unsigned long AddRef() { return ++_refs; }
  unsigned long Release() {
    unsigned long left = --_refs;
    if (left == 0) delete this;
    return left;
  }

  // New model objects, owned by the session (they may throw std::bad_alloc).
  ModelReference* NewReference();
  ModelInstance* NewInstance();
  size_t ReferenceCount() const { return _references.size(); }

 private:
  ~ProductSession() = default;

  std::atomic<unsigned long> _refs{0};
  std::deque<ModelReference> _references;
  std::deque<ModelInstance> _instances;
};

}  // namespace tarnxml

#endif
