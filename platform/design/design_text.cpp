// Decoding and well-formedness checks of a design document's text: the byte
// order mark and the declaration tell the encoding, the text is converted to
// UTF-8 where it is not in it, and what pugixml lets through is refused here.
#include "platform/design/design_text.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/text/ascii.h"
#include "platform/text/encoding.h"
#include "platform/text/utf8.h"

namespace tarnxml {

bool DecodeReferences(const char* raw, bool attribute, std::string& out, std::string& reason, size_t& at) {
  out.clear();
  for (const char* p = raw; *p;) {
    // The plain characters up to the next reference, in one piece.
    const char* plain = p;
    while (*p && *p != '&' && (*p != '<' || !attribute)) ++p;
    out.append(plain, static_cast<size_t>(p - plain));
    if (!*p) break;
    at = static_cast<size_t>(p - raw);
    if (*p == '<') {
      reason = "'<' is not allowed in an attribute value";
      return false;
    }
    const char* end = std::strchr(p, ';');
    if (!end) {
      reason = "'&' does not start a reference";
      return false;
    }
    std::string name(p + 1, static_cast<size_t>(end - p - 1));
    if (name == "amp") {
      out += '&';
    } else if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x';
      size_t first = hex ? 2 : 1;
      uint32_t code = 0;
      bool ok = first < name.size() && name.size() - first <= 8;
      for (size_t i = first; ok && i < name.size(); ++i) {
        char ch = name[i];
        uint32_t digit;
        if (ch >= '0' && ch <= '9') {
          digit = static_cast<uint32_t>(ch - '0');
        } else if (hex && ch >= 'a' && ch <= 'f') {
          digit = static_cast<uint32_t>(ch - 'a' + 10);
        } else if (hex && ch >= 'A' && ch <= 'F') {
          digit = static_cast<uint32_t>(ch - 'A' + 10);
        } else {
          ok = false;
          break;
        }
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) ok = false;
      }
      if (!ok || !IsXmlChar(code)) {
        reason = "'&" + name + ";' is not a valid character reference";
        return false;
      }
      AppendUtf8(code, out);
    } else {
      reason = "undefined entity reference '&" + name + ";'";
      return false;
    }
    p = end + 1;
  }
  return true;
}

namespace {

const char kEncodingsRead[] = "design documents are read in UTF-8, UTF-16, US-ASCII, ISO-8859-1 or windows-1252";

// A declared encoding's name as a message shows it: read before the text is
// checked, it may hold any byte, so what is not printable ASCII (no
// encoding's name is) is shown as \xNN.
std::string ShownName(const std::string& name) { return PrintableAscii(name, Backslash::kAsItStands); }

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding an XML declaration at `start` of `text` names, looked for
// before the text is parsed (a declaration is ASCII in every encoding read
// here). False when the text does not start with a declaration or the
// declaration names no encoding; the parser's view of the declaration is
// compared with this one later.
bool SniffDeclaredEncoding(const std::string& text, size_t start, std::string& name) {
  if (text.compare(start, 5, "<?xml") != 0 || start + 5 >= text.size() || !IsXmlSpace(text[start + 5])) return false;
  size_t end = text.find("?>", start);
  if (end == std::string::npos) end = text.size();
  size_t p = text.find("encoding", start);
  if (p == std::string::npos || p >= end) return false;
  p += 8;
  while (p < end && IsXmlSpace(text[p])) ++p;
  if (p >= end || text[p] != '=') return false;
  ++p;
  while (p < end && IsXmlSpace(text[p])) ++p;
  if (p >= end || (text[p] != '"' && text[p] != '\'')) return false;
  size_t close = text.find(text[p], p + 1);
  if (close == std::string::npos || close > end) return false;
  name = text.substr(p + 1, close - p - 1);
  return true;
}

// What a text the parser refused leaves open at its end, when it was cut
// short: true with `what` ("<Instance>", "the comment", ...) and `at`, the
// offset where that opened. False when the markup closes up or goes wrong
// before the end (a fault the parser's own words describe better).
bool FindOpenAtEnd(const std::string& text, std::string& what, size_t& at) {
  std::vector<std::pair<std::string, size_t>> open;
  const size_t n = text.size();
  auto cut = [&](const char* construct, size_t from) {
    what = construct;
    at = from;
    return true;
  };
  for (size_t i = 0; i < n;) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const size_t start = i;
    if (text.compare(i, 4, "<!--") == 0) {
      size_t e = text.find("-->", i + 4);
      if (e == std::string::npos) return cut("the comment", start);
      i = e + 3;
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      size_t e = text.find("]]>", i + 9);
      if (e == std::string::npos) return cut("the CDATA section", start);
      i = e + 3;
    } else if (text.compare(i, 2, "<?") == 0) {
      size_t e = text.find("?>", i + 2);
      if (e == std::string::npos) return cut("the processing instruction", start);
      i = e + 2;
    } else if (text.compare(i, 2, "<!") == 0) {
      int depth = 0;
      size_t j = i + 2;
      for (; j < n; ++j) {
        if (text[j] == '[') ++depth;
        if (text[j] == ']') --depth;
        if (text[j] == '>' && depth <= 0) break;
      }
      if (j >= n) return cut("the document type", start);
      i = j + 1;
    } else if (text.compare(i, 2, "</") == 0) {
      size_t e = text.find('>', i);
      if (e == std::string::npos) break;
      size_t nameEnd = i + 2;
      while (nameEnd < e && !IsXmlSpace(text[nameEnd])) ++nameEnd;
      if (open.empty() || open.back().first != text.substr(i + 2, nameEnd - i - 2)) return false;
      open.pop_back();
      i = e + 1;
    } else {
      size_t j = i + 1;
      while (j < n && !IsXmlSpace(text[j]) && text[j] != '/' && text[j] != '>') ++j;
      std::string name = text.substr(i + 1, j - i - 1);
      for (; j < n && text[j] != '>'; ++j) {
        if (text[j] == '"' || text[j] == '\'') {
          size_t q = text.find(text[j], j + 1);
          if (q == std::string::npos) {
            j = n;
            break;
          }
          j = q;
        }
      }
      if (j >= n) {
        what = "<" + name + ">";
        at = start;
        return true;
      }
      if (text[j - 1] != '/') open.emplace_back(std::move(name), start);
      i = j + 1;
    }
  }
  if (open.empty()) return false;
  what = "<" + open.back().first + ">";
  at = open.back().second;
  return true;
}

}  // namespace

bool DesignText::Fail(int line, std::string reason, DesignTextFault& fault) const {
  fault.line = line;
  fault.reason = std::move(reason);
  return false;
}

int DesignText::LineInText(const pugi::xml_node& node, size_t at) const {
  const char* value = node.value();
  int line = LineOf(node);
  for (size_t i = 0; i < at && value[i]; ++i)
    if (value[i] == '\n') ++line;
  return line;
}

bool DesignText::Convert(DesignTextFault& fault) {
  const std::string& b = _bytes;
  TextEncoding encoding = TextEncoding::kUtf8;
  bool utf16 = false;
  size_t skip = 0;
  if (b.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    skip = 3;
  } else if (b.compare(0, 2, "\xFF\xFE") == 0) {
    encoding = TextEncoding::kUtf16LE;
    utf16 = true;
    skip = 2;
  } else if (b.compare(0, 2, "\xFE\xFF") == 0) {
    encoding = TextEncoding::kUtf16BE;
    utf16 = true;
    skip = 2;
  } else if (b.size() >= 2 && b[0] == '<' && b[1] == '\0') {
    // UTF-16 without a byte-order mark, told by its first character.
    encoding = TextEncoding::kUtf16LE;
    utf16 = true;
  } else if (b.size() >= 2 && b[0] == '\0' && b[1] == '<') {
    encoding = TextEncoding::kUtf16BE;
    utf16 = true;
  }

  if (utf16) {
    const bool converted = ConvertToUtf8(b.data() + skip, b.size() - skip, encoding, _converted);
    _text = &_converted;
    _lines = LineTable(_converted);
    if (!converted) return Fail(_lines.LineOf(_converted.size()), "text is not valid UTF-16", fault);
    _declares = SniffDeclaredEncoding(_converted, 0, _declared);
    if (_declares && !EqualsIgnoringAsciiCase(_declared, "UTF-16")) {
      TextEncoding named;
      if (!EncodingOfName(_declared, encoding, named))
        return Fail(1, "declares encoding \"" + ShownName(_declared) + "\"; " + kEncodingsRead, fault);
      return Fail(1, "declares encoding \"" + ShownName(_declared) + "\" but is written in UTF-16", fault);
    }
    return true;
  }

  _declares = SniffDeclaredEncoding(b, skip, _declared);
  if (_declares) {
    if (!EncodingOfName(_declared, TextEncoding::kUtf16LE, encoding))
      return Fail(1, "declares encoding \"" + ShownName(_declared) + "\"; " + kEncodingsRead, fault);
    if (encoding == TextEncoding::kUtf16LE)
      return Fail(
          1,
          "declares encoding \"" + ShownName(_declared) + "\" but is not written in UTF-16 (it has no byte-order mark)",
          fault);
    if (skip == 3 && encoding != TextEncoding::kUtf8)
      return Fail(1, "declares encoding \"" + ShownName(_declared) + "\" but starts with the byte-order mark of UTF-8",
                  fault);
  }
  if (encoding == TextEncoding::kUtf8) {
    // Read in place: the common case costs no copy.
    _lines = LineTable(b);
    const size_t bad = FindInvalidUtf8(b.data(), b.size());
    if (bad != std::string::npos) return Fail(_lines.LineOf(bad), "text is not valid UTF-8", fault);
    _bomLength = skip;
    return true;
  }
  const bool converted = ConvertToUtf8(b.data(), b.size(), encoding, _converted);
  _text = &_converted;
  _lines = LineTable(_converted);
  if (!converted)
    return Fail(_lines.LineOf(_converted.size()), std::string("text is not valid ") + EncodingName(encoding), fault);
  return true;
}

bool DesignText::Decode(DesignTextFault& fault) {
  if (!Convert(fault)) return false;
  const size_t bad = FindInvalidXmlChar(_text->data(), _text->size());
  if (bad != std::string::npos) return Fail(_lines.LineOf(bad), "character not allowed in an XML document", fault);
  return true;
}

DesignTextFault DesignText::Malformed(const pugi::xml_parse_result& parsed) const {
  std::string what;
  size_t at = 0;
  DesignTextFault fault;
  if (FindOpenAtEnd(*_text, what, at)) {
    // The fault is where the text ends: the line of its last byte.
    Fail(_lines.LineOf(_text->empty() ? 0 : _text->size() - 1),
         "unexpected end of the document: " + what + " opened at line " + std::to_string(_lines.LineOf(at)) +
             " is not closed",
         fault);
    return fault;
  }
  Fail(LineOf(parsed.offset), std::string("malformed XML: ") + parsed.description(), fault);
  return fault;
}

bool DesignText::CheckText(const pugi::xml_node& node, DesignTextFault& fault) const {
  std::string decoded, reason;
  size_t at = 0;
  if (!DecodeReferences(node.value(), false, decoded, reason, at)) return Fail(LineInText(node, at), reason, fault);
  return true;
}

bool DesignText::CheckProlog(const pugi::xml_document& xml, pugi::xml_node& root, DesignTextFault& fault) const {
  bool first = true;
  bool seenDoctype = false;
  for (pugi::xml_node node : xml.children()) {
    switch (node.type()) {
      case pugi::node_declaration: {
        // The declaration's name starts two bytes after "<?", right at the
        // start of the file (after a byte order mark).
        if (!first || node.offset_debug() != static_cast<ptrdiff_t>(_bomLength + 2))
          return Fail(LineOf(node), "malformed XML: the XML declaration must stand at the start of the file", fault);
        bool version = false;
        for (pugi::xml_attribute attr : node.attributes()) {
          std::string name = attr.name();
          if (name == "version") {
            version = true;
          } else if (name == "encoding") {
            // Honoured when the text was decoded; a declaration that the
            // first look read otherwise is refused as not read.
            if (!_declares || !EqualsIgnoringAsciiCase(attr.value(), _declared.c_str()))
              return Fail(LineOf(node), "declares encoding \"" + ShownName(attr.value()) + "\"; " + kEncodingsRead,
                          fault);
          } else if (name != "standalone") {
            return Fail(LineOf(node), "malformed XML: unknown item '" + name + "' in the XML declaration", fault);
          }
        }
        if (!version) return Fail(LineOf(node), "malformed XML: the XML declaration has no version", fault);
        break;
      }
      case pugi::node_doctype: {
        if (seenDoctype || root)
          return Fail(LineOf(node), "malformed XML: the document type must come once, before the root element", fault);
        seenDoctype = true;
        std::string value = node.value();
        if (value.find("<!ENTITY") != std::string::npos)
          return Fail(LineOf(node), "entity declarations are not allowed", fault);
        for (size_t at = value.find("<!"); at != std::string::npos; at = value.find("<!", at + 2)) {
          if (value.compare(at, 4, "<!--") != 0)
            return Fail(LineOf(node), "declarations in the document type are not supported", fault);
        }
        break;
      }
      case pugi::node_element:
        if (root) return Fail(LineOf(node), "malformed XML: more than one root element", fault);
        root = node;
        break;
      case pugi::node_pcdata:
        return Fail(LineInText(node, std::strspn(node.value(), " \t\r\n")),
                    "malformed XML: text outside the root element", fault);
      case pugi::node_cdata:
        return Fail(LineOf(node), "malformed XML: text outside the root element", fault);
      default:  // comments, processing instructions
        break;
    }
    first = false;
  }
  if (!root) return Fail(_lines.LineOf(_text->size()), "malformed XML: no root element", fault);
  return true;
}

}  // namespace tarnxml
