// The table of component factories and the current component source.
#include "platform/objects/component_registry.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

namespace tarnxml {

namespace {

// Maps type names to factory functions and picks the source that answers a creation request.
// Registration and lookup share one table under its mutex, while the current source is a separate
// atomic pointer that stays null until a ScopedComponentSource replaces it. Guards must end in
// reverse order of construction, across threads too, since each puts back the pointer it
// displaced.
class FactoryTable : public ComponentSource {
 public:
  void Register(const std::string& typeName, ComponentFactory factory) {
    std::lock_guard<std::mutex> lock(_mutex);
    _factories[typeName] = factory;
  }

  Status Create(const std::string& typeName, MORIUnknown_var& component) override {
    component = nullptr;
    ComponentFactory factory = nullptr;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      auto it = _factories.find(typeName);
      // Only the pointer is copied under the lock: the factory runs unlocked, so it may itself
      // register or create components without locking the mutex twice.
      if (it != _factories.end()) factory = it->second;
    }
    if (!factory) return Status{E_NOINTERFACE, std::string()};
    HRESULT hr = factory(component);
    if (SUCCEEDED(hr)) return Status::OK();
    component = nullptr;
    try {
      return Status::Error(hr, "cannot create component \"" + typeName + "\"");
    } catch (const std::bad_alloc&) {
      // Building the message can itself run out of memory; the factory's code still gets through.
      return Status{hr, std::string()};
    }
  }

 private:
  std::mutex _mutex;
  std::map<std::string, ComponentFactory> _factories;
};

FactoryTable& Table() {
  static FactoryTable* table = new FactoryTable();  // never destroyed: usable until exit
  return *table;
}

std::atomic<ComponentSource*> g_currentSource{nullptr};

}  // namespace

HRESULT RegisterComponentFactory(const std::string& typeName, ComponentFactory factory) {
  try {
    Table().Register(typeName, factory);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

ComponentSource* RegisteredComponents() { return &Table(); }

ComponentSource* CurrentComponentSource() {
  ComponentSource* source = g_currentSource.load(std::memory_order_acquire);
  return source ? source : RegisteredComponents();
}

// Null selects the registered table, even while an outer guard has another source installed.
ScopedComponentSource::ScopedComponentSource(ComponentSource* source)
    : _previous(g_currentSource.exchange(source ? source : RegisteredComponents(), std::memory_order_acq_rel)) {}

ScopedComponentSource::~ScopedComponentSource() { g_currentSource.store(_previous, std::memory_order_release); }

}  // namespace tarnxml
