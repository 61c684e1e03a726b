#include "platform/text/encoding.h"

#include "platform/text/ascii.h"
#include "platform/text/convert.h"
#include "platform/text/utf8.h"

namespace tarnxml {

namespace {

// Where the first sequence that is invalid in `encoding` begins, or `size`
// when there is none. The platform decides this itself rather than leaving
// it to the system's converter, so that the same bytes are accepted or
// refused on every system: bytes over 0x7F in US-ASCII, the five bytes that
// windows-1252 leaves undefined, and in UTF-16 a unit left over at the end
// or a surrogate without its partner.
size_t FirstInvalid(const unsigned char* data, size_t size, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
    case TextEncoding::kLatin1:
      return size;
    case TextEncoding::kUsAscii:
      for (size_t i = 0; i < size; ++i)
        if (data[i] > 0x7F) return i;
      return size;
    case TextEncoding::kWindows1252:
      for (size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) return i;
      }
      return size;
    case TextEncoding::kUtf16LE:
    case TextEncoding::kUtf16BE: {
      const bool little = encoding == TextEncoding::kUtf16LE;
      auto unit = [&](size_t at) {
        return little ? static_cast<unsigned>(data[at] | (data[at + 1] << 8))
                      : static_cast<unsigned>((data[at] << 8) | data[at + 1]);
      };
      size_t i = 0;
      while (i + 1 < size) {
        const unsigned u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (i + 3 >= size) return i;
          const unsigned next = unit(i + 2);
          if (next < 0xDC00 || next > 0xDFFF) return i;
          i += 4;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          return i;
        } else {
          i += 2;
        }
      }
      return i;  // an odd byte at the end is invalid
    }
  }
  return size;
}

}  // namespace

// `encoding` is left untouched when the name is not known.
bool EncodingOfName(const std::string& name, TextEncoding utf16, TextEncoding& encoding) {
  if (EqualsIgnoringAsciiCase(name, "UTF-8")) {
    encoding = TextEncoding::kUtf8;
  } else if (EqualsIgnoringAsciiCase(name, "UTF-16")) {
    encoding = utf16;
  } else if (EqualsIgnoringAsciiCase(name, "US-ASCII")) {
    encoding = TextEncoding::kUsAscii;
  } else if (EqualsIgnoringAsciiCase(name, "ISO-8859-1")) {
    encoding = TextEncoding::kLatin1;
  } else if (EqualsIgnoringAsciiCase(name, "windows-1252")) {
    encoding = TextEncoding::kWindows1252;
  } else {
    return false;
  }
  return true;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16LE:
    case TextEncoding::kUtf16BE:
      return "UTF-16";
    case TextEncoding::kUsAscii:
      return "US-ASCII";
    case TextEncoding::kLatin1:
      return "ISO-8859-1";
    case TextEncoding::kWindows1252:
      return "windows-1252";
  }
  return "UTF-8";
}

bool ConvertToUtf8(const char* data, size_t size, TextEncoding encoding, std::string& out) {
  out.clear();
  if (encoding == TextEncoding::kUtf8) {
    const size_t bad = FindInvalidUtf8(data, size);
    out.assign(data, bad == std::string::npos ? size : bad);
    return bad == std::string::npos;
  }
  const size_t valid = FirstInvalid(reinterpret_cast<const unsigned char*>(data), size, encoding);
  if (!ConvertValidText(data, valid, encoding, out)) {
    out.clear();
    return false;
  }
  return valid == size;
}

bool ConvertFromUtf8(const char* data, size_t size, TextEncoding encoding, std::string& out) {
  out.clear();
  const size_t bad = FindInvalidUtf8(data, size);
  if (encoding == TextEncoding::kUtf8) {
    out.assign(data, bad == std::string::npos ? size : bad);
    return bad == std::string::npos;
  }
  if (bad != std::string::npos) return false;
  if (!ConvertUtf8Text(data, size, encoding, out)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace tarnxml
