// Conversion to UTF-8 through the system's iconv.
#include <iconv.h>

#include <new>

#include "platform/text/convert.h"

namespace tarnxml {

namespace {

// An iconv conversion handle, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : _handle(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(_handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return _handle != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return _handle; }

 private:
  iconv_t _handle;
};

const char* IconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16LE:
      return "UTF-16LE";
    case TextEncoding::kUtf16BE:
      return "UTF-16BE";
    case TextEncoding::kUsAscii:
      return "ASCII";
    case TextEncoding::kLatin1:
      return "ISO-8859-1";
    case TextEncoding::kWindows1252:
      return "CP1252";
  }
  return "UTF-8";
}

// Converts `size` bytes at `data` from `from` to `to` in one pass into a
// buffer of `growth` times the size, which is enough for each direction.
bool Convert(const char* to, const char* from, const char* data, size_t size, size_t growth, std::string& out) {
  out.clear();
  if (size == 0) return true;
  Converter converter(to, from);
  if (!converter.ok()) return false;
  out.resize(size * growth + 4);
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  char* next = &out[0];
  size_t toLeft = out.size();
  const size_t result = iconv(converter.get(), &in, &inLeft, &next, &toLeft);
  const bool converted = result != static_cast<size_t>(-1) && inLeft == 0;
  out.resize(out.size() - toLeft);
  return converted;
}

}  // namespace

// A byte becomes at most three bytes of UTF-8 (a UTF-16 unit of two bytes at
// most three, a pair of four bytes four).
bool ConvertValidText(const char* data, size_t size, TextEncoding encoding, std::string& out) {
  return Convert("UTF-8", IconvName(encoding), data, size, 3, out);
}

// A byte of UTF-8 becomes at most two bytes (a UTF-16 unit; four bytes of
// UTF-8 become a pair of four).
bool ConvertUtf8Text(const char* data, size_t size, TextEncoding encoding, std::string& out) {
  return Convert(IconvName(encoding), "UTF-8", data, size, 2, out);
}

}  // namespace tarnxml
