// Basic platform types shared by the public classes and the platform layer:
// result codes, the text string, the string list, reference-counted handles
// and the keep-alive object lists.
//
// Everything here is header-only so that a program compiled against the
// installed headers needs no platform symbol from the library.
#ifndef TARNXML_MORTYPES_H
#define TARNXML_MORTYPES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Result codes. Any negative value is a failure.
typedef int32_t HRESULT;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
// A file, folder or entry that does not exist.
#define E_MOR_NOTFOUND ((HRESULT)0x80070002)
// Access refused by the operating system.
#define E_MOR_ACCESSDENIED ((HRESULT)0x80070005)

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

// ---------------------------------------------------------------------------
// MORUnicodeString: the platform's text. UTF-8 bytes underneath; positions and
// lengths are counted in bytes.
class MORUnicodeString {
 public:
  MORUnicodeString() = default;
  MORUnicodeString(const char* text) : _text(text ? text : "") {}  // NOLINT: implicit by design
  MORUnicodeString(const char* text, size_t length) : _text(text, length) {}
  MORUnicodeString(std::string text) : _text(std::move(text)) {}  // NOLINT: implicit by design

  // Narrow character form (UTF-8), zero-terminated.
  const char* CastToCharPtr() const { return _text.c_str(); }
  int GetLengthInByte() const { return static_cast<int>(_text.size()); }
  bool IsEmpty() const { return _text.empty(); }

  // Non-zero when both texts are equal, 0 otherwise (whole-text, byte-exact).
  int Compare(const MORUnicodeString& other) const { return _text == other._text ? 1 : 0; }

  // Position (in bytes, from 0) of `what` in this text, or -1 when absent.
  // mode 0 finds the first occurrence at or after `from`; mode 1 finds the last
  // occurrence that starts at or after `from`.
  int SearchSubString(const MORUnicodeString& what, int from = 0, int mode = 0) const {
    if (from < 0 || static_cast<size_t>(from) > _text.size()) return -1;
    size_t pos;
    if (mode == 1) {
      pos = _text.rfind(what._text);
      if (pos != std::string::npos && pos < static_cast<size_t>(from)) pos = std::string::npos;
    } else {
      pos = _text.find(what._text, static_cast<size_t>(from));
    }
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
  }

  // `length` bytes from `from`; a negative length means "to the end".
  MORUnicodeString SubString(int from, int length) const {
    if (from < 0 || static_cast<size_t>(from) > _text.size()) return MORUnicodeString();
    if (length < 0) return MORUnicodeString(_text.substr(static_cast<size_t>(from)));
    return MORUnicodeString(_text.substr(static_cast<size_t>(from), static_cast<size_t>(length)));
  }

  MORUnicodeString& Append(const MORUnicodeString& other) {
    _text += other._text;
    return *this;
  }
  MORUnicodeString& operator+=(const MORUnicodeString& other) { return Append(other); }
  friend MORUnicodeString operator+(MORUnicodeString a, const MORUnicodeString& b) {
    a._text += b._text;
    return a;
  }
  friend bool operator==(const MORUnicodeString& a, const MORUnicodeString& b) { return a._text == b._text; }
  friend bool operator!=(const MORUnicodeString& a, const MORUnicodeString& b) { return a._text != b._text; }
  friend bool operator<(const MORUnicodeString& a, const MORUnicodeString& b) { return a._text < b._text; }

  const std::string& str() const { return _text; }
  std::string& str() { return _text; }

 private:
  std::string _text;
};

// ---------------------------------------------------------------------------
// MORListValMORUnicodeString: an ordered list of texts, indexed from 1.
class MORListValMORUnicodeString {
 public:
  int Size() const { return static_cast<int>(_items.size()); }
  // 1-based access; the caller keeps the index within 1..Size().
  const MORUnicodeString& operator[](int i) const { return _items[static_cast<size_t>(i - 1)]; }
  MORUnicodeString& operator[](int i) { return _items[static_cast<size_t>(i - 1)]; }
  void Append(const MORUnicodeString& text) { _items.push_back(text); }
  void Append(MORUnicodeString&& text) { _items.push_back(std::move(text)); }
  void RemoveAll() { _items.clear(); }
  void Reserve(int n) { _items.reserve(static_cast<size_t>(n)); }

  std::vector<MORUnicodeString>::const_iterator begin() const { return _items.begin(); }
  std::vector<MORUnicodeString>::const_iterator end() const { return _items.end(); }

 private:
  std::vector<MORUnicodeString> _items;
};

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

// Interfaces named by the public classes' declarations. Their definitions live
// in the platform layer.
class MORIPrdASMReference;
class MORIPrdASMInstance;
class MORIXMLDOMDocumentBuilder;
class MORIDOMDocument;
class MORIDOMElement;

typedef MORObjectList<MORIPrdASMReference> MOROmxList;
typedef MORHandle<MORIXMLDOMDocumentBuilder> MORIXMLDOMDocumentBuilder_var;
typedef MORHandle<MORIDOMDocument> MORIDOMDocument_var;
typedef MORHandle<MORIDOMElement> MORIDOMElement_var;

#endif
