// The basic types of the public calls: result codes, the text string and the
// list of texts. The platform layer builds on them too.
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
//
// On Windows they are the system's own: the type is the system's HRESULT and
// the codes the system defines come from its header, so that a host source
// may include <windows.h> before or after this header. Elsewhere they are
// defined here with the same values.
#if defined(_WIN32)
#include <winerror.h>
#ifndef _HRESULT_DEFINED
#define _HRESULT_DEFINED
typedef long HRESULT;
#endif
#else
typedef int32_t HRESULT;
#endif

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif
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

#endif
