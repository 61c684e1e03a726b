// Reference-counted interface handles (the `_var` types) and the keep-alive
// lists of interface pointers that the platform's interfaces hand out.
#ifndef TARNXML_PLATFORM_OBJECTS_MORHANDLE_H
#define TARNXML_PLATFORM_OBJECTS_MORHANDLE_H

#include <cstddef>
#include <vector>

// ---------------------------------------------------------------------------
// MORHandle<T>: a reference-counted interface handle (the `_var` types). It
// holds one reference on the object it points to and gives it up when reset
// or destroyed. T needs AddRef() and Release(); only the functions that touch
// the object need T complete.
template <class T>
class MORHandle {
 public:
  MORHandle() = default;
  MORHandle(std::nullptr_t) {}  // NOLINT
  // Takes a new reference on `object`.
  explicit MORHandle(T* object) : _object(object) {
    if (_object) _object->AddRef();
  }
  MORHandle(const MORHandle& other) : _object(other._object) {
    if (_object) _object->AddRef();
  }
  MORHandle(MORHandle&& other) noexcept : _object(other._object) { other._object = nullptr; }
  ~MORHandle() { Reset(); }

  MORHandle& operator=(const MORHandle& other) {
    if (this != &other) {
      if (other._object) other._object->AddRef();
      Reset();
      _object = other._object;
    }
    return *this;
  }
  MORHandle& operator=(MORHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      _object = other._object;
      other._object = nullptr;
    }
    return *this;
  }
  MORHandle& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller already owns (no AddRef).
  void Attach(T* object) {
    Reset();
    _object = object;
  }
  // Gives up the reference without releasing it.
  T* Detach() {
    T* object = _object;
    _object = nullptr;
    return object;
  }
  void Reset() {
    if (_object) {
      T* object = _object;
      _object = nullptr;
      object->Release();
    }
  }

  T* get() const { return _object; }
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  operator T*() const { return _object; }  // NOLINT: handles pass where pointers are expected
  explicit operator bool() const { return _object != nullptr; }

 private:
  T* _object = nullptr;
};

// ---------------------------------------------------------------------------
// MORObjectList<T>: an ordered list of interface pointers, indexed from 0.
// The list keeps its entries alive (one reference each) so that pointers taken
// from it stay valid while the list holds them; the caller does not release
// the entries itself. Null entries are allowed.
template <class T>
class MORObjectList {
 public:
  MORObjectList() = default;
  MORObjectList(const MORObjectList& other) : _items(other._items) {
    for (T* item : _items)
      if (item) item->AddRef();
  }
  MORObjectList& operator=(const MORObjectList& other) {
    if (this != &other) {
      MORObjectList copy(other);
      Swap(copy);
    }
    return *this;
  }
  ~MORObjectList() { RemoveAll(); }

  int Size() const { return static_cast<int>(_items.size()); }
  T* operator[](int i) const { return _items[static_cast<size_t>(i)]; }
  void Append(T* item) {
    if (item) item->AddRef();
    _items.push_back(item);
  }
  // Removes every entry equal to `item` (pointer identity); returns how many.
  int Remove(T* item) {
    int removed = 0;
    for (size_t i = 0; i < _items.size();) {
      if (_items[i] == item) {
        if (item) item->Release();
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
      } else {
        ++i;
      }
    }
    return removed;
  }
  // Index of the first entry equal to `item`, or -1.
  int Locate(T* item) const {
    for (size_t i = 0; i < _items.size(); ++i)
      if (_items[i] == item) return static_cast<int>(i);
    return -1;
  }
  void RemoveAll() {
    std::vector<T*> items;
    items.swap(_items);
    for (T* item : items)
      if (item) item->Release();
  }
  void Reserve(int n) { _items.reserve(static_cast<size_t>(n)); }
  void Swap(MORObjectList& other) noexcept { _items.swap(other._items); }

 private:
  std::vector<T*> _items;
};

#endif
