// The design-document reader: the text is decoded to UTF-8 from the encoding
// its byte-order mark or declaration names, pugixml parses, and this file
// checks what pugixml's lenient parser lets through (duplicate attributes,
// undefined entity references, text around the root element, a second root
// element, entity declarations) before it reads the document's elements into
// a tarnxml::DesignDocument, reporting every refusal of a well-formed
// document rather than only the first.
#include "platform/design/design_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/system/MORSystem.h"
#include "platform/text/ascii.h"
#include "platform/text/encoding.h"
#include "platform/text/line_table.h"
#include "platform/text/utf8.h"

namespace tarnxml {

namespace {

const char kRootElement[] = "DesignDocument";
const char kInstanceElement[] = "Instance";
const char kComponentElement[] = "Component";
const char kLinkElement[] = "Link";

// The attributes of each element, as DesignDocumentForms() gives them.
const std::vector<const char*>& AttributesOf(const char* element) {
  for (const DesignElementForm& form : DesignDocumentForms())
    if (std::strcmp(form.element, element) == 0) return form.attributes;
  static const std::vector<const char*> kNone;
  return kNone;
}

// A refusal: the line (0 when none applies) and the reason.
struct Refusal {
  int line = 0;
  std::string reason;
  size_t order = 0;  // which refusal of the document it was
};

// Replaces the references of a raw text (the parser leaves them alone so that
// an undefined one can be refused instead of being kept as plain text).
// `attribute` also refuses a raw "<", which XML does not allow in attribute
// values.
// `at` gets the offset in `raw` of what was refused.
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

std::string BaseName(const std::string& path) {
  size_t cut = LastSeparator(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A name-based uuid: SHA-256 of the file name and the element's key (what
// the element is known by in its document), cut to 128 bits and marked as a
// version 8 (custom), RFC 4122 variant uuid.
bool DeriveUuid(const std::string& fileName, const std::string& key, MORUuid& uuid) {
  std::string input = "tarnxml design element";
  input += '\0';
  input += fileName;
  input += '\0';
  input += key;
  uint32_t words[8];
  if (FAILED(Sha256Digest(input.data(), input.size(), words))) return false;
  unsigned char bytes[16];
  for (int i = 0; i < 4; ++i) {
    bytes[4 * i] = static_cast<unsigned char>(words[i] >> 24);
    bytes[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
    bytes[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
    bytes[4 * i + 3] = static_cast<unsigned char>(words[i]);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  uuid = MORUuid(bytes);
  return true;
}

// Keys are joined with NUL, which no attribute value can hold, so that no
// name or id can imitate another element's key.
const std::string kNul(1, '\0');

// The key of the document's root: its kind alone (the file name is hashed
// with every key).
std::string RootKey() { return kRootElement; }
// A component is known by its id.
std::string ComponentKey(const std::string& id) { return std::string(kComponentElement) + kNul + id; }
// An instance by its holder (the root, or the component by its key), its
// name, and which of the holder's instances of that name it is (from 1; the
// nameless count among themselves). So inserting, removing or reordering
// instances leaves every other instance's key as it was.
std::string InstanceKey(const std::string& holder, const std::string& name, int occurrence) {
  return holder + kNul + kInstanceElement + kNul + name + kNul + std::to_string(occurrence);
}

const char* TypeName(DesignType type) {
  switch (type) {
    case DesignType::kProduct:
      return "MORProduct";
    case DesignType::kPart:
      return "MORPart";
    case DesignType::kDrawing:
      return "MORDrawing";
    case DesignType::kProcess:
      return "MORProcess";
  }
  return "";
}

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

class Reader {
 public:
  Reader(const std::string& path, const std::string& bytes, DesignDocument& doc)
      : _path(path), _bytes(bytes), _doc(doc), _text(&bytes), _lines(std::string()), _fileName(BaseName(path)) {}

  // Reads the document; the refusals, in document order, are in refusals().
  void Read();
  const std::vector<Refusal>& refusals() const { return _refusals; }

 private:
  // Records a refusal; the reading goes on with the next element.
  bool Refuse(int line, std::string reason) {
    _refusals.push_back(Refusal{line, std::move(reason), 0});
    return false;
  }
  // Records a refusal after which nothing more can be read: the XML itself
  // is broken (or in a form that is not read), and what follows the fault
  // cannot be trusted.
  bool Stop(int line, std::string reason) {
    _stopped = true;
    return Refuse(line, std::move(reason));
  }
  int LineOf(ptrdiff_t offset) const { return offset < 0 ? 0 : _lines.LineOf(static_cast<size_t>(offset)); }
  int LineOf(const pugi::xml_node& node) const { return LineOf(node.offset_debug()); }
  // The line of byte `at` of a text node's value, which starts where the
  // node does and keeps its line breaks.
  int LineInText(const pugi::xml_node& node, size_t at) const {
    const char* value = node.value();
    int line = LineOf(node);
    for (size_t i = 0; i < at && value[i]; ++i)
      if (value[i] == '\n') ++line;
    return line;
  }

  // Finds the encoding and leaves the text, as UTF-8, in *_text.
  bool Decode();
  bool CheckChars();
  void RefuseMalformed(const pugi::xml_parse_result& parsed);
  bool CheckProlog(const pugi::xml_document& xml, pugi::xml_node& root);
  bool CheckText(const pugi::xml_node& node);
  // The attributes of an element, by name, with references replaced; refuses
  // duplicates and names outside `allowed` (and reads the others).
  bool ReadAttributes(const pugi::xml_node& element, const std::vector<const char*>& allowed,
                      std::unordered_map<std::string, std::string>& values);
  // Name, description and a given uuid; false when the uuid is refused.
  bool ReadItem(const pugi::xml_node& element, const std::unordered_map<std::string, std::string>& values,
                DesignItem& item);
  // A uuid derived from `key` for an item that gives none.
  bool Derive(const std::string& key, DesignItem& item);
  // The uuids of a holder's instances that give none, once the whole
  // document is read (which of its namesakes an instance is needs them all,
  // and a derived uuid must not be one the document gives).
  void DeriveInstances(const std::string& holderKey, std::vector<DesignInstance>& instances);
  bool ReadInstance(const pugi::xml_node& element, DesignInstance& instance);
  void ReadLink(const pugi::xml_node& element);
  void ReadComponent(const pugi::xml_node& element);
  // Refuses every element below `element`; text, comments and processing
  // instructions are fine.
  void CheckLeaf(const pugi::xml_node& element);
  void CheckOtherNode(const pugi::xml_node& node, const char* parent);
  void ResolveComponentNames();

  const std::string& _path;
  const std::string& _bytes;
  DesignDocument& _doc;
  // The text as UTF-8: the bytes themselves, or their conversion.
  const std::string* _text;
  std::string _converted;
  LineTable _lines;
  std::string _fileName;
  std::vector<Refusal> _refusals;
  bool _stopped = false;
  size_t _bomLength = 0;
  // The encoding the declaration names as first read, and whether it names one.
  std::string _declared;
  bool _declares = false;
  std::unordered_map<std::string, size_t> _componentIndex;
  // Ids of components that were refused for another fault.
  std::unordered_set<std::string> _refusedIds;
  // The uuids the document gives, as bytes.
  std::unordered_set<std::string> _givenUuids;
};

bool Reader::Decode() {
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
    if (!converted) return Stop(_lines.LineOf(_converted.size()), "text is not valid UTF-16");
    _declares = SniffDeclaredEncoding(_converted, 0, _declared);
    if (_declares && !EqualsIgnoringAsciiCase(_declared, "UTF-16")) {
      TextEncoding named;
      if (!EncodingOfName(_declared, encoding, named))
        return Stop(1, "declares encoding \"" + ShownName(_declared) + "\"; " + kEncodingsRead);
      return Stop(1, "declares encoding \"" + ShownName(_declared) + "\" but is written in UTF-16");
    }
    return true;
  }

  _declares = SniffDeclaredEncoding(b, skip, _declared);
  if (_declares) {
    if (!EncodingOfName(_declared, TextEncoding::kUtf16LE, encoding))
      return Stop(1, "declares encoding \"" + ShownName(_declared) + "\"; " + kEncodingsRead);
    if (encoding == TextEncoding::kUtf16LE)
      return Stop(1, "declares encoding \"" + ShownName(_declared) +
                         "\" but is not written in UTF-16 (it has no byte-order mark)");
    if (skip == 3 && encoding != TextEncoding::kUtf8)
      return Stop(1, "declares encoding \"" + ShownName(_declared) + "\" but starts with the byte-order mark of UTF-8");
  }
  if (encoding == TextEncoding::kUtf8) {
    // Read in place: the common case costs no copy.
    _lines = LineTable(b);
    const size_t bad = FindInvalidUtf8(b.data(), b.size());
    if (bad != std::string::npos) return Stop(_lines.LineOf(bad), "text is not valid UTF-8");
    _bomLength = skip;
    return true;
  }
  const bool converted = ConvertToUtf8(b.data(), b.size(), encoding, _converted);
  _text = &_converted;
  _lines = LineTable(_converted);
  if (!converted)
    return Stop(_lines.LineOf(_converted.size()), std::string("text is not valid ") + EncodingName(encoding));
  return true;
}

bool Reader::CheckChars() {
  const size_t bad = FindInvalidXmlChar(_text->data(), _text->size());
  if (bad != std::string::npos) return Stop(_lines.LineOf(bad), "character not allowed in an XML document");
  return true;
}

void Reader::RefuseMalformed(const pugi::xml_parse_result& parsed) {
  std::string what;
  size_t at = 0;
  if (FindOpenAtEnd(*_text, what, at)) {
    // The fault is where the text ends: the line of its last byte.
    Stop(_lines.LineOf(_text->empty() ? 0 : _text->size() - 1),
         "unexpected end of the document: " + what + " opened at line " + std::to_string(_lines.LineOf(at)) +
             " is not closed");
    return;
  }
  Stop(LineOf(parsed.offset), std::string("malformed XML: ") + parsed.description());
}

bool Reader::CheckText(const pugi::xml_node& node) {
  std::string decoded, reason;
  size_t at = 0;
  if (!DecodeReferences(node.value(), false, decoded, reason, at)) return Stop(LineInText(node, at), reason);
  return true;
}

bool Reader::CheckProlog(const pugi::xml_document& xml, pugi::xml_node& root) {
  bool first = true;
  bool seenDoctype = false;
  for (pugi::xml_node node : xml.children()) {
    switch (node.type()) {
      case pugi::node_declaration: {
        // The declaration's name starts two bytes after "<?", right at the
        // start of the file (after a byte order mark).
        if (!first || node.offset_debug() != static_cast<ptrdiff_t>(_bomLength + 2))
          return Stop(LineOf(node), "malformed XML: the XML declaration must stand at the start of the file");
        bool version = false;
        for (pugi::xml_attribute attr : node.attributes()) {
          std::string name = attr.name();
          if (name == "version") {
            version = true;
          } else if (name == "encoding") {
            // Honoured when the text was decoded; a declaration that the
            // first look read otherwise is refused as not read.
            if (!_declares || !EqualsIgnoringAsciiCase(attr.value(), _declared.c_str()))
              return Stop(LineOf(node), "declares encoding \"" + ShownName(attr.value()) + "\"; " + kEncodingsRead);
          } else if (name != "standalone") {
            return Stop(LineOf(node), "malformed XML: unknown item '" + name + "' in the XML declaration");
          }
        }
        if (!version) return Stop(LineOf(node), "malformed XML: the XML declaration has no version");
        break;
      }
      case pugi::node_doctype: {
        if (seenDoctype || root)
          return Stop(LineOf(node), "malformed XML: the document type must come once, before the root element");
        seenDoctype = true;
        std::string value = node.value();
        if (value.find("<!ENTITY") != std::string::npos)
          return Stop(LineOf(node), "entity declarations are not allowed");
        for (size_t at = value.find("<!"); at != std::string::npos; at = value.find("<!", at + 2)) {
          if (value.compare(at, 4, "<!--") != 0)
            return Stop(LineOf(node), "declarations in the document type are not supported");
        }
        break;
      }
      case pugi::node_element:
        if (root) return Stop(LineOf(node), "malformed XML: more than one root element");
        root = node;
        break;
      case pugi::node_pcdata:
        return Stop(LineInText(node, std::strspn(node.value(), " \t\r\n")),
                    "malformed XML: text outside the root element");
      case pugi::node_cdata:
        return Stop(LineOf(node), "malformed XML: text outside the root element");
      default:  // comments, processing instructions
        break;
    }
    first = false;
  }
  if (!root) return Stop(_lines.LineOf(_text->size()), "malformed XML: no root element");
  return true;
}

bool Reader::ReadAttributes(const pugi::xml_node& element, const std::vector<const char*>& allowed,
                            std::unordered_map<std::string, std::string>& values) {
  bool ok = true;
  for (pugi::xml_attribute attr : element.attributes()) {
    std::string name = attr.name();
    std::string value, reason;
    size_t at = 0;
    if (!DecodeReferences(attr.value(), true, value, reason, at)) return Stop(LineOf(element), reason);
    if (values.count(name))
      return Stop(LineOf(element), "malformed XML: attribute '" + name + "' repeats on " + element.name());
    bool known = false;
    for (const char* a : allowed) known = known || name == a;
    if (!known) {
      ok = Refuse(LineOf(element), "unknown attribute '" + name + "' on " + element.name());
      values.emplace(std::move(name), std::string());
      continue;
    }
    values.emplace(std::move(name), std::move(value));
  }
  // Unknown ones were kept only to tell repeats; they are no values.
  if (!ok)
    for (auto it = values.begin(); it != values.end();) {
      bool known = false;
      for (const char* a : allowed) known = known || it->first == a;
      it = known ? std::next(it) : values.erase(it);
    }
  return ok;
}

bool Reader::ReadItem(const pugi::xml_node& element, const std::unordered_map<std::string, std::string>& values,
                      DesignItem& item) {
  item.line = LineOf(element);
  bool ok = true;
  auto it = values.find("uuid");
  if (it != values.end()) {
    if (MORUuid::Parse(it->second.c_str(), item.uuid)) {
      item.uuidGiven = true;
      _givenUuids.emplace(reinterpret_cast<const char*>(item.uuid.Bytes()), 16);
    } else
      ok = Refuse(item.line, "uuid '" + it->second + "' is not a UUID");
  }
  it = values.find("name");
  if (it != values.end()) item.name = it->second;
  it = values.find("description");
  if (it != values.end()) item.description = it->second;
  return ok;
}

bool Reader::Derive(const std::string& key, DesignItem& item) {
  if (item.uuidGiven) return true;
  if (!DeriveUuid(_fileName, key, item.uuid)) return Refuse(item.line, "cannot derive a uuid");
  return true;
}

void Reader::DeriveInstances(const std::string& holderKey, std::vector<DesignInstance>& instances) {
  bool deriving = false;
  for (const DesignInstance& instance : instances) deriving = deriving || !instance.uuidGiven;
  if (!deriving) return;
  std::unordered_map<std::string, int> seen;
  // The uuids derived for this holder so far, as bytes.
  std::unordered_set<std::string> derived;
  for (DesignInstance& instance : instances) {
    const int occurrence = ++seen[instance.name];
    if (instance.uuidGiven) continue;
    // A uuid written into the document may be one this derivation gives: a
    // stamped instance keeps the uuid its place once gave it, and an
    // unstamped namesake that now takes that place would get it again. Such
    // an instance takes the next occurrence number whose uuid is free, so
    // two elements never share one; a document without written uuids never
    // gets here.
    for (int n = occurrence;; ++n) {
      if (!Derive(InstanceKey(holderKey, instance.name, n), instance)) break;
      std::string bytes(reinterpret_cast<const char*>(instance.uuid.Bytes()), 16);
      if (_givenUuids.count(bytes) == 0 && derived.insert(std::move(bytes)).second) break;
    }
  }
}

void Reader::CheckOtherNode(const pugi::xml_node& node, const char* parent) {
  switch (node.type()) {
    case pugi::node_pcdata:
      CheckText(node);
      return;
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return;
    case pugi::node_element:
      Refuse(LineOf(node), std::string("unknown element '") + node.name() + "' in " + parent);
      return;
    default:
      Stop(LineOf(node), std::string("malformed XML: unexpected markup in ") + parent);
      return;
  }
}

void Reader::CheckLeaf(const pugi::xml_node& element) {
  for (pugi::xml_node child : element.children()) {
    if (_stopped) return;
    if (child.type() == pugi::node_element)
      Refuse(LineOf(child), std::string("element '") + child.name() + "' is not allowed in " + element.name());
    else
      CheckOtherNode(child, element.name());
  }
}

bool Reader::ReadInstance(const pugi::xml_node& element, DesignInstance& instance) {
  if (_doc.type != DesignType::kProduct)
    return Refuse(LineOf(element),
                  std::string("Instance is only allowed in a MORProduct document, not in a ") + TypeName(_doc.type));
  std::unordered_map<std::string, std::string> values;
  bool ok = ReadAttributes(element, AttributesOf(kInstanceElement), values);
  if (_stopped) return false;
  auto it = values.find("reference");
  if (it == values.end())
    ok = Refuse(LineOf(element), "Instance has no 'reference' attribute");
  else if (it->second.empty())
    ok = Refuse(LineOf(element), "Instance has an empty 'reference'");
  else
    instance.reference = it->second;
  ok = ReadItem(element, values, instance) && ok;
  CheckLeaf(element);
  if (!ok || _stopped) return false;
  if (instance.reference[0] != '#') {
    DesignTarget target;
    target.path = instance.reference;
    target.line = instance.line;
    target.link = false;
    _doc.targets.push_back(std::move(target));
  }
  return true;
}

void Reader::ReadLink(const pugi::xml_node& element) {
  std::unordered_map<std::string, std::string> values;
  bool ok = ReadAttributes(element, AttributesOf(kLinkElement), values);
  if (_stopped) return;
  auto it = values.find("document");
  if (it == values.end()) {
    ok = Refuse(LineOf(element), "Link has no 'document' attribute");
  } else if (it->second.empty()) {
    ok = Refuse(LineOf(element), "Link has an empty 'document'");
  }
  if (ok) {
    DesignTarget target;
    target.path = it->second;
    target.line = LineOf(element);
    target.link = true;
    _doc.targets.push_back(std::move(target));
  }
  CheckLeaf(element);
}

void Reader::ReadComponent(const pugi::xml_node& element) {
  if (_doc.type != DesignType::kProduct) {
    Refuse(LineOf(element),
           std::string("Component is only allowed in a MORProduct document, not in a ") + TypeName(_doc.type));
    return;
  }
  std::unordered_map<std::string, std::string> values;
  bool ok = ReadAttributes(element, AttributesOf(kComponentElement), values);
  if (_stopped) return;
  DesignComponent component;
  auto it = values.find("id");
  if (it == values.end())
    ok = Refuse(LineOf(element), "Component has no 'id' attribute");
  else if (it->second.empty())
    ok = Refuse(LineOf(element), "Component has an empty 'id'");
  else
    component.id = it->second;
  ok = ReadItem(element, values, component) && ok;
  ok = Derive(ComponentKey(component.id), component) && ok;
  if (!component.id.empty()) {
    auto seen = _componentIndex.find(component.id);
    if (seen != _componentIndex.end()) {
      ok = Refuse(component.line, "component id '" + component.id + "' repeats (first at line " +
                                      std::to_string(_doc.components[seen->second].line) + ")");
    }
  }
  for (pugi::xml_node child : element.children()) {
    if (_stopped) return;
    if (child.type() == pugi::node_element) {
      if (std::strcmp(child.name(), kInstanceElement) == 0) {
        DesignInstance instance;
        if (ReadInstance(child, instance)) component.instances.push_back(std::move(instance));
      } else if (std::strcmp(child.name(), kLinkElement) == 0) {
        ReadLink(child);
      } else if (std::strcmp(child.name(), kComponentElement) == 0) {
        Refuse(LineOf(child), "a Component cannot stand inside a Component");
      } else {
        Refuse(LineOf(child), std::string("unknown element '") + child.name() + "' in Component");
      }
    } else {
      CheckOtherNode(child, kComponentElement);
    }
  }
  if (!ok) {
    if (!component.id.empty() && !_componentIndex.count(component.id)) _refusedIds.insert(component.id);
    return;
  }
  _componentIndex.emplace(component.id, _doc.components.size());
  _doc.components.push_back(std::move(component));
}

void Reader::ResolveComponentNames() {
  // A component that was refused is not named "no component": its own
  // refusal says what is wrong.
  auto resolve = [this](DesignInstance& instance) {
    if (instance.reference[0] != '#') return;
    auto it = _componentIndex.find(instance.reference.substr(1));
    if (it == _componentIndex.end()) {
      if (_refusedIds.count(instance.reference.substr(1))) return;
      Refuse(instance.line,
             "'" + instance.reference + "' of instance '" + instance.name + "' names no component of this document");
      return;
    }
    instance.component = static_cast<int>(it->second);
  };
  for (DesignInstance& instance : _doc.instances) resolve(instance);
  for (DesignComponent& component : _doc.components)
    for (DesignInstance& instance : component.instances) resolve(instance);
}

void Reader::Read() {
  if (!DesignTypeOfPath(_path, &_doc.type)) {
    Stop(0, "not a design document (unknown file type)");
    return;
  }
  if (!Decode() || !CheckChars()) return;

  pugi::xml_document xml;
  // References are left in place (and checked here); the fragment mode keeps
  // text that stands outside the root element so that it can be refused.
  unsigned options = (pugi::parse_full | pugi::parse_fragment) & ~pugi::parse_escapes;
  pugi::xml_parse_result parsed = xml.load_buffer(_text->data(), _text->size(), options, pugi::encoding_utf8);
  if (!parsed) {
    RefuseMalformed(parsed);
    return;
  }

  pugi::xml_node root;
  if (!CheckProlog(xml, root)) return;
  if (std::strcmp(root.name(), kRootElement) != 0) {
    Stop(LineOf(root), std::string("root element is '") + root.name() + "', not '" + kRootElement + "'");
    return;
  }

  std::unordered_map<std::string, std::string> values;
  ReadAttributes(root, AttributesOf(kRootElement), values);
  if (_stopped) return;
  ReadItem(root, values, _doc.root);
  Derive(RootKey(), _doc.root);

  for (pugi::xml_node child : root.children()) {
    if (_stopped) break;
    if (child.type() == pugi::node_element) {
      if (std::strcmp(child.name(), kInstanceElement) == 0) {
        DesignInstance instance;
        if (ReadInstance(child, instance)) _doc.instances.push_back(std::move(instance));
      } else if (std::strcmp(child.name(), kComponentElement) == 0) {
        ReadComponent(child);
      } else if (std::strcmp(child.name(), kLinkElement) == 0) {
        ReadLink(child);
      } else {
        Refuse(LineOf(child), std::string("unknown element '") + child.name() + "' in " + kRootElement);
      }
    } else {
      CheckOtherNode(child, kRootElement);
    }
  }
  if (!_stopped) {
    DeriveInstances(RootKey(), _doc.instances);
    for (DesignComponent& component : _doc.components) DeriveInstances(ComponentKey(component.id), component.instances);
    ResolveComponentNames();
  }
  // In document order; refusals of one line in the order they were made.
  // (std::sort in place: a stable sort would take a buffer of its own.)
  for (size_t i = 0; i < _refusals.size(); ++i) _refusals[i].order = i;
  std::sort(_refusals.begin(), _refusals.end(),
            [](const Refusal& a, const Refusal& b) { return a.line != b.line ? a.line < b.line : a.order < b.order; });
}

}  // namespace

const std::vector<DesignElementForm>& DesignDocumentForms() {
  static const std::vector<DesignElementForm> kForms = {
      {kRootElement, nullptr, {"uuid", "name", "description"}},
      {kComponentElement, "id", {"id", "uuid", "name", "description"}},
      {kInstanceElement, "reference", {"reference", "uuid", "name", "description"}},
      {kLinkElement, "document", {"document"}},
  };
  return kForms;
}

bool DesignTypeOfPath(const std::string& path, DesignType* type) {
  static const DesignType kTypes[] = {DesignType::kProduct, DesignType::kPart, DesignType::kDrawing,
                                      DesignType::kProcess};
  const std::string_view extension = FileExtension(path);
  for (DesignType candidate : kTypes) {
    if (extension == TypeName(candidate)) {
      if (type) *type = candidate;
      return true;
    }
  }
  return false;
}

const char* DesignTypeButForCase(const std::string& path) {
  static const DesignType kTypes[] = {DesignType::kProduct, DesignType::kPart, DesignType::kDrawing,
                                      DesignType::kProcess};
  const std::string_view extension = FileExtension(path);
  for (DesignType candidate : kTypes) {
    const char* name = TypeName(candidate);
    if (extension != name && EqualsIgnoringAsciiCase(std::string(extension), name)) return name;
  }
  return nullptr;
}

HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            std::vector<DesignDocumentError>& errors) {
  errors.clear();
  try {
    doc = DesignDocument();
    Reader reader(path, bytes, doc);
    reader.Read();
    if (reader.refusals().empty()) return S_OK;
    for (const Refusal& refusal : reader.refusals())
      errors.push_back(DesignDocumentError{refusal.line, refusal.reason});
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    errors.clear();
    errors.push_back(DesignDocumentError{0, "out of memory while reading the design document"});
    return E_OUTOFMEMORY;
  } catch (...) {
    errors.clear();
    errors.push_back(DesignDocumentError{0, "the design document cannot be read"});
    return E_FAIL;
  }
}

HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            std::string& error) {
  std::vector<DesignDocumentError> refusals;
  HRESULT hr = ParseDesignDocument(path, bytes, doc, refusals);
  try {
    error.clear();
    for (const DesignDocumentError& refusal : refusals) {
      if (!error.empty()) error += '\n';
      error += refusal.line > 0 ? path + ":" + std::to_string(refusal.line) + ": " + refusal.reason
                                : path + ": " + refusal.reason;
    }
  } catch (const std::bad_alloc&) {
    error.clear();
  }
  return hr;
}

}  // namespace tarnxml
