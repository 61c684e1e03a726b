// The design-document reader: pugixml parses, and this file checks what
// pugixml's lenient parser lets through (duplicate attributes, undefined
// entity references, text around the root element, a second root element,
// entity declarations, a declaration naming another encoding) before it reads
// the document's elements into a tarnxml::DesignDocument.
#include "platform/design/design_document.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <unordered_map>

#include "platform/text/ascii.h"
#include "platform/text/line_table.h"
#include "platform/text/utf8.h"

namespace tarnxml {

namespace {

const char kRootElement[] = "DesignDocument";
const char kInstanceElement[] = "Instance";
const char kComponentElement[] = "Component";
const char kLinkElement[] = "Link";

// A refusal: the line (0 when none applies) and the reason.
struct Refusal {
  int line = 0;
  std::string reason;
};

// Replaces the references of a raw text (the parser leaves them alone so that
// an undefined one can be refused instead of being kept as plain text).
// `attribute` also refuses a raw "<", which XML does not allow in attribute
// values.
// `at` gets the offset in `raw` of what was refused.
bool DecodeReferences(const char* raw, bool attribute, std::string& out, std::string& reason, size_t& at) {
  out.clear();
  for (const char* p = raw; *p;) {
    at = static_cast<size_t>(p - raw);
    if (*p == '<' && attribute) {
      reason = "'<' is not allowed in an attribute value";
      return false;
    }
    if (*p != '&') {
      out += *p++;
      continue;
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
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A name-based uuid: SHA-256 of the file name and the element's position,
// cut to 128 bits and marked as a version 8 (custom), RFC 4122 variant uuid.
bool DeriveUuid(const std::string& fileName, const std::string& position, MORUuid& uuid) {
  std::string input = "tarnxml design element";
  input += '\0';
  input += fileName;
  input += '\0';
  input += position;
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

class Reader {
 public:
  Reader(const std::string& path, const std::string& bytes, DesignDocument& doc)
      : _path(path), _bytes(bytes), _doc(doc), _lines(bytes), _fileName(BaseName(path)) {}

  bool Read();
  const Refusal& refusal() const { return _refusal; }

 private:
  bool Refuse(int line, std::string reason) {
    _refusal.line = line;
    _refusal.reason = std::move(reason);
    return false;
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

  bool CheckBytes();
  bool CheckProlog(const pugi::xml_document& xml, pugi::xml_node& root);
  bool CheckText(const pugi::xml_node& node);
  // The attributes of an element, by name, with references replaced; refuses
  // duplicates and names outside `allowed`.
  bool ReadAttributes(const pugi::xml_node& element, const std::vector<const char*>& allowed,
                      std::unordered_map<std::string, std::string>& values);
  bool ReadItem(const pugi::xml_node& element, std::unordered_map<std::string, std::string>& values,
                const std::string& position, DesignItem& item);
  bool ReadInstance(const pugi::xml_node& element, const std::string& position, DesignInstance& instance);
  bool ReadLink(const pugi::xml_node& element);
  bool ReadComponent(const pugi::xml_node& element);
  // Refuses every element below `element`; text, comments and processing
  // instructions are fine.
  bool CheckLeaf(const pugi::xml_node& element);
  bool CheckOtherNode(const pugi::xml_node& node, const char* parent);
  bool ResolveComponentNames();

  const std::string& _path;
  const std::string& _bytes;
  DesignDocument& _doc;
  LineTable _lines;
  std::string _fileName;
  Refusal _refusal;
  size_t _bomLength = 0;
  std::unordered_map<std::string, size_t> _componentIndex;
};

bool Reader::CheckBytes() {
  size_t bad = FindInvalidUtf8(_bytes.data(), _bytes.size());
  if (bad != std::string::npos) return Refuse(_lines.LineOf(bad), "text is not valid UTF-8");
  bad = FindInvalidXmlChar(_bytes.data(), _bytes.size());
  if (bad != std::string::npos) return Refuse(_lines.LineOf(bad), "character not allowed in an XML document");
  if (_bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) _bomLength = 3;
  return true;
}

bool Reader::CheckText(const pugi::xml_node& node) {
  std::string decoded, reason;
  size_t at = 0;
  if (!DecodeReferences(node.value(), false, decoded, reason, at)) return Refuse(LineInText(node, at), reason);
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
          return Refuse(LineOf(node), "malformed XML: the XML declaration must stand at the start of the file");
        bool version = false;
        for (pugi::xml_attribute attr : node.attributes()) {
          std::string name = attr.name();
          if (name == "version") {
            version = true;
          } else if (name == "encoding") {
            if (!EqualsIgnoringAsciiCase(attr.value(), "UTF-8"))
              return Refuse(LineOf(node), std::string("encoding '") + attr.value() +
                                              "' is not supported: design documents are UTF-8");
          } else if (name != "standalone") {
            return Refuse(LineOf(node), "malformed XML: unknown item '" + name + "' in the XML declaration");
          }
        }
        if (!version) return Refuse(LineOf(node), "malformed XML: the XML declaration has no version");
        break;
      }
      case pugi::node_doctype: {
        if (seenDoctype || root)
          return Refuse(LineOf(node), "malformed XML: the document type must come once, before the root element");
        seenDoctype = true;
        std::string value = node.value();
        if (value.find("<!ENTITY") != std::string::npos)
          return Refuse(LineOf(node), "entity declarations are not allowed");
        for (size_t at = value.find("<!"); at != std::string::npos; at = value.find("<!", at + 2)) {
          if (value.compare(at, 4, "<!--") != 0)
            return Refuse(LineOf(node), "declarations in the document type are not supported");
        }
        break;
      }
      case pugi::node_element:
        if (root) return Refuse(LineOf(node), "malformed XML: more than one root element");
        root = node;
        break;
      case pugi::node_pcdata:
        return Refuse(LineInText(node, std::strspn(node.value(), " \t\r\n")),
                      "malformed XML: text outside the root element");
      case pugi::node_cdata:
        return Refuse(LineOf(node), "malformed XML: text outside the root element");
      default:  // comments, processing instructions
        break;
    }
    first = false;
  }
  if (!root) return Refuse(_lines.LineOf(_bytes.size()), "malformed XML: no root element");
  return true;
}

bool Reader::ReadAttributes(const pugi::xml_node& element, const std::vector<const char*>& allowed,
                            std::unordered_map<std::string, std::string>& values) {
  for (pugi::xml_attribute attr : element.attributes()) {
    std::string name = attr.name();
    bool known = false;
    for (const char* a : allowed) known = known || name == a;
    if (!known) return Refuse(LineOf(element), "unknown attribute '" + name + "' on " + element.name());
    std::string value, reason;
    size_t at = 0;
    if (!DecodeReferences(attr.value(), true, value, reason, at)) return Refuse(LineOf(element), reason);
    if (!values.emplace(name, std::move(value)).second)
      return Refuse(LineOf(element), "malformed XML: attribute '" + name + "' repeats on " + element.name());
  }
  return true;
}

bool Reader::ReadItem(const pugi::xml_node& element, std::unordered_map<std::string, std::string>& values,
                      const std::string& position, DesignItem& item) {
  item.line = LineOf(element);
  auto it = values.find("uuid");
  if (it != values.end()) {
    if (!MORUuid::Parse(it->second.c_str(), item.uuid))
      return Refuse(item.line, "uuid '" + it->second + "' is not a UUID");
    item.uuidGiven = true;
  } else if (!DeriveUuid(_fileName, position, item.uuid)) {
    return Refuse(item.line, "cannot derive a uuid");
  }
  it = values.find("name");
  if (it != values.end()) item.name = it->second;
  it = values.find("description");
  if (it != values.end()) item.description = it->second;
  return true;
}

bool Reader::CheckOtherNode(const pugi::xml_node& node, const char* parent) {
  switch (node.type()) {
    case pugi::node_pcdata:
      return CheckText(node);
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return true;
    case pugi::node_element:
      return Refuse(LineOf(node), std::string("unknown element '") + node.name() + "' in " + parent);
    default:
      return Refuse(LineOf(node), std::string("malformed XML: unexpected markup in ") + parent);
  }
}

bool Reader::CheckLeaf(const pugi::xml_node& element) {
  for (pugi::xml_node child : element.children()) {
    if (child.type() == pugi::node_element)
      return Refuse(LineOf(child), std::string("element '") + child.name() + "' is not allowed in " + element.name());
    if (!CheckOtherNode(child, element.name())) return false;
  }
  return true;
}

bool Reader::ReadInstance(const pugi::xml_node& element, const std::string& position, DesignInstance& instance) {
  if (_doc.type != DesignType::kProduct)
    return Refuse(LineOf(element),
                  std::string("Instance is only allowed in a MORProduct document, not in a ") + TypeName(_doc.type));
  std::unordered_map<std::string, std::string> values;
  if (!ReadAttributes(element, {"reference", "uuid", "name", "description"}, values)) return false;
  auto it = values.find("reference");
  if (it == values.end()) return Refuse(LineOf(element), "Instance has no 'reference' attribute");
  if (it->second.empty()) return Refuse(LineOf(element), "Instance has an empty 'reference'");
  instance.reference = it->second;
  if (!ReadItem(element, values, position, instance)) return false;
  if (instance.reference[0] != '#') {
    DesignTarget target;
    target.path = instance.reference;
    target.line = instance.line;
    target.link = false;
    _doc.targets.push_back(std::move(target));
  }
  return CheckLeaf(element);
}

bool Reader::ReadLink(const pugi::xml_node& element) {
  std::unordered_map<std::string, std::string> values;
  if (!ReadAttributes(element, {"document"}, values)) return false;
  auto it = values.find("document");
  if (it == values.end()) return Refuse(LineOf(element), "Link has no 'document' attribute");
  if (it->second.empty()) return Refuse(LineOf(element), "Link has an empty 'document'");
  DesignTarget target;
  target.path = it->second;
  target.line = LineOf(element);
  target.link = true;
  _doc.targets.push_back(std::move(target));
  return CheckLeaf(element);
}

bool Reader::ReadComponent(const pugi::xml_node& element) {
  if (_doc.type != DesignType::kProduct)
    return Refuse(LineOf(element),
                  std::string("Component is only allowed in a MORProduct document, not in a ") + TypeName(_doc.type));
  std::unordered_map<std::string, std::string> values;
  if (!ReadAttributes(element, {"id", "uuid", "name", "description"}, values)) return false;
  auto it = values.find("id");
  if (it == values.end()) return Refuse(LineOf(element), "Component has no 'id' attribute");
  if (it->second.empty()) return Refuse(LineOf(element), "Component has an empty 'id'");
  DesignComponent component;
  component.id = it->second;
  // Positions are joined with NUL, which no attribute value can hold, so an
  // id cannot imitate another element's position.
  std::string position = std::string("Component", 10) + component.id;
  if (!ReadItem(element, values, position, component)) return false;
  auto seen = _componentIndex.find(component.id);
  if (seen != _componentIndex.end())
    return Refuse(component.line, "component id '" + component.id + "' repeats (first at line " +
                                      std::to_string(_doc.components[seen->second].line) + ")");
  _componentIndex.emplace(component.id, _doc.components.size());
  for (pugi::xml_node child : element.children()) {
    if (child.type() == pugi::node_element) {
      if (std::strcmp(child.name(), kInstanceElement) == 0) {
        DesignInstance instance;
        std::string where = position + std::string("\0Instance", 9) + std::to_string(component.instances.size() + 1);
        if (!ReadInstance(child, where, instance)) return false;
        component.instances.push_back(std::move(instance));
      } else if (std::strcmp(child.name(), kLinkElement) == 0) {
        if (!ReadLink(child)) return false;
      } else if (std::strcmp(child.name(), kComponentElement) == 0) {
        return Refuse(LineOf(child), "a Component cannot stand inside a Component");
      } else {
        return Refuse(LineOf(child), std::string("unknown element '") + child.name() + "' in Component");
      }
    } else if (!CheckOtherNode(child, kComponentElement)) {
      return false;
    }
  }
  _doc.components.push_back(std::move(component));
  return true;
}

bool Reader::ResolveComponentNames() {
  auto resolve = [this](DesignInstance& instance) {
    if (instance.reference[0] != '#') return true;
    auto it = _componentIndex.find(instance.reference.substr(1));
    if (it == _componentIndex.end())
      return Refuse(instance.line, "'" + instance.reference + "' of instance '" + instance.name +
                                       "' names no component of this document");
    instance.component = static_cast<int>(it->second);
    return true;
  };
  for (DesignInstance& instance : _doc.instances)
    if (!resolve(instance)) return false;
  for (DesignComponent& component : _doc.components)
    for (DesignInstance& instance : component.instances)
      if (!resolve(instance)) return false;
  return true;
}

bool Reader::Read() {
  if (!DesignTypeOfPath(_path, &_doc.type)) return Refuse(0, "not a design document (unknown file type)");
  if (!CheckBytes()) return false;

  pugi::xml_document xml;
  // References are left in place (and checked here); the fragment mode keeps
  // text that stands outside the root element so that it can be refused.
  unsigned options = (pugi::parse_full | pugi::parse_fragment) & ~pugi::parse_escapes;
  pugi::xml_parse_result parsed = xml.load_buffer(_bytes.data(), _bytes.size(), options, pugi::encoding_utf8);
  if (!parsed) return Refuse(LineOf(parsed.offset), std::string("malformed XML: ") + parsed.description());

  pugi::xml_node root;
  if (!CheckProlog(xml, root)) return false;
  if (std::strcmp(root.name(), kRootElement) != 0)
    return Refuse(LineOf(root), std::string("root element is '") + root.name() + "', not '" + kRootElement + "'");

  std::unordered_map<std::string, std::string> values;
  if (!ReadAttributes(root, {"uuid", "name", "description"}, values)) return false;
  if (!ReadItem(root, values, kRootElement, _doc.root)) return false;

  for (pugi::xml_node child : root.children()) {
    if (child.type() == pugi::node_element) {
      if (std::strcmp(child.name(), kInstanceElement) == 0) {
        DesignInstance instance;
        std::string where = std::string("Instance", 9) + std::to_string(_doc.instances.size() + 1);
        if (!ReadInstance(child, where, instance)) return false;
        _doc.instances.push_back(std::move(instance));
      } else if (std::strcmp(child.name(), kComponentElement) == 0) {
        if (!ReadComponent(child)) return false;
      } else if (std::strcmp(child.name(), kLinkElement) == 0) {
        if (!ReadLink(child)) return false;
      } else {
        return Refuse(LineOf(child), std::string("unknown element '") + child.name() + "' in " + kRootElement);
      }
    } else if (!CheckOtherNode(child, kRootElement)) {
      return false;
    }
  }
  return ResolveComponentNames();
}

}  // namespace

bool DesignTypeOfPath(const std::string& path, DesignType* type) {
  std::string name = BaseName(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  static const DesignType kTypes[] = {DesignType::kProduct, DesignType::kPart, DesignType::kDrawing,
                                      DesignType::kProcess};
  for (DesignType candidate : kTypes) {
    if (extension == TypeName(candidate)) {
      if (type) *type = candidate;
      return true;
    }
  }
  return false;
}

HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            DesignDocumentError& error) {
  error = DesignDocumentError();
  try {
    doc = DesignDocument();
    Reader reader(path, bytes, doc);
    if (reader.Read()) return S_OK;
    const Refusal& refusal = reader.refusal();
    error.line = refusal.line;
    error.reason = refusal.reason;
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    error.line = 0;
    error.reason = "out of memory while reading the design document";
    return E_OUTOFMEMORY;
  } catch (...) {
    error.line = 0;
    error.reason = "the design document cannot be read";
    return E_FAIL;
  }
}

HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            std::string& error) {
  DesignDocumentError refusal;
  HRESULT hr = ParseDesignDocument(path, bytes, doc, refusal);
  try {
    if (FAILED(hr))
      error = refusal.line > 0 ? path + ":" + std::to_string(refusal.line) + ": " + refusal.reason
                               : path + ": " + refusal.reason;
  } catch (const std::bad_alloc&) {
    error.clear();
  }
  return hr;
}

}  // namespace tarnxml
