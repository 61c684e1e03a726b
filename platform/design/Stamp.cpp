// Stamping the design documents of a folder (tarnxml/Stamp.h). A document is
// read as a build reads it, which gives each element's uuid, written or
// derived; the start tag of each element without one is found in the text,
// and the attribute is put in after its last attribute. The text is cut at
// those places and each piece turned back into the document's encoding: the
// pieces must give back exactly the bytes read, and the new document must
// read as the old one with every uuid now written, or it is left alone.
#include "tarnxml/Stamp.h"

#include <cstring>
#include <exception>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/design/design_document.h"
#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/text/encoding.h"
#include "platform/text/glob.h"
#include "platform/xml/xml_writer.h"

namespace tarnxml {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string UuidText(const MORUuid& uuid) {
  char buffer[MOR_UUID_TEXT_SIZE];
  uuid.UUID_to_chaine(buffer, 0);
  return buffer;
}

// The document's text as UTF-8, with what it was written in: the
// byte-order mark (kept as it is) and the encoding of the rest. As the
// reader decodes it; false when that cannot be done here.
bool Decode(const std::string& bytes, TextEncoding& encoding, std::string& mark, std::string& text) {
  encoding = TextEncoding::kUtf8;
  size_t skip = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    skip = 3;
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    encoding = TextEncoding::kUtf16LE;
    skip = 2;
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    encoding = TextEncoding::kUtf16BE;
    skip = 2;
  } else if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') {
    encoding = TextEncoding::kUtf16LE;
  } else if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<') {
    encoding = TextEncoding::kUtf16BE;
  } else if (bytes.compare(0, 5, "<?xml") == 0) {
    // A declared encoding, in a declaration that is ASCII in every
    // encoding read here.
    const size_t end = bytes.find("?>");
    const size_t at = bytes.find("encoding", 5);
    if (at != std::string::npos && at < end) {
      size_t p = at + 8;
      while (p < end && IsSpace(bytes[p])) ++p;
      if (p < end && bytes[p] == '=') ++p;
      while (p < end && IsSpace(bytes[p])) ++p;
      if (p < end && (bytes[p] == '"' || bytes[p] == '\'')) {
        const size_t close = bytes.find(bytes[p], p + 1);
        if (close == std::string::npos || close > end) return false;
        if (!EncodingOfName(bytes.substr(p + 1, close - p - 1), TextEncoding::kUtf16LE, encoding)) return false;
        if (encoding == TextEncoding::kUtf16LE) return false;
      }
    }
  }
  mark = bytes.substr(0, skip);
  return ConvertToUtf8(bytes.data() + skip, bytes.size() - skip, encoding, text);
}

// Where a uuid attribute goes into the start tag of `element`, whose name
// starts at `name` in `text`, and how it is written: after the last
// attribute, with the white space that stands before that attribute and in
// its quotes (after the name, with one space and double quotes, when the
// element has none). False when the tag is not where and what it should be.
bool PlanAttribute(const std::string& text, size_t name, const char* elementName, const std::string& uuid, size_t& at,
                   std::string& insertion) {
  const size_t n = text.size();
  const size_t length = std::strlen(elementName);
  if (name == 0 || name > n || text[name - 1] != '<' || text.compare(name, length, elementName) != 0) return false;
  size_t i = name + length;
  at = i;
  std::string separator = " ";
  char quote = '"';
  for (;;) {
    const size_t spaceStart = i;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) return false;
    if (text[i] == '/' || text[i] == '>') break;
    if (i == spaceStart) return false;
    const std::string space = text.substr(spaceStart, i - spaceStart);
    while (i < n && text[i] != '=' && !IsSpace(text[i])) ++i;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n || text[i] != '=') return false;
    ++i;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n || (text[i] != '"' && text[i] != '\'')) return false;
    const char q = text[i];
    const size_t close = text.find(q, i + 1);
    if (close == std::string::npos) return false;
    i = close + 1;
    at = i;
    separator = space;
    quote = q;
  }
  insertion = separator + "uuid=" + quote + uuid + quote;
  return true;
}

struct Insertion {
  size_t at = 0;  // in the UTF-8 text
  std::string text;
};

// The uuids of a read document, in reading order: root, root instances,
// then each component and its instances.
std::vector<const DesignItem*> ItemsOf(const DesignDocument& doc) {
  std::vector<const DesignItem*> items;
  items.push_back(&doc.root);
  for (const DesignInstance& instance : doc.instances) items.push_back(&instance);
  for (const DesignComponent& component : doc.components) {
    items.push_back(&component);
    for (const DesignInstance& instance : component.instances) items.push_back(&instance);
  }
  return items;
}

class DocumentStamp {
 public:
  DocumentStamp(const std::string& path, StampResult& result) : _path(path), _result(result) {}

  // Stamps one document (only plans it in a dry run). False when it was
  // left alone for a fault, with a message.
  bool Run(bool dryRun) {
    std::string bytes;
    const Status status = CurrentEnv()->ReadFile(_path, bytes);
    if (!status.ok()) return Leave(status.message.empty() ? "cannot be read" : status.message, false);
    DesignDocument doc;
    std::vector<DesignDocumentError> errors;
    if (FAILED(ParseDesignDocument(_path, bytes, doc, errors))) {
      for (const DesignDocumentError& error : errors) ReportError(_path, error.line, error.reason);
      return Leave("is not stamped: it does not read as a design document", false);
    }
    std::vector<Insertion> insertions;
    if (!Plan(bytes, doc, insertions)) return false;
    if (insertions.empty()) {
      ++_result.complete;
      return true;
    }
    std::string stamped;
    if (!Rewrite(bytes, insertions, stamped) || !SameDocument(doc, stamped)) return false;
    if (!dryRun && FAILED(ReplaceFileWith(stamped, MORUnicodeString(_path)))) {
      return Leave("is not stamped: it cannot be replaced", false);
    }
    _result.stamped.push_back(StampedDocument{_path, static_cast<uint64_t>(insertions.size())});
    return true;
  }

 private:
  bool Leave(const std::string& why, bool exactness) {
    ReportError(_path, 0,
                exactness ? "is left as it is: " + why + "; give its elements their uuid attributes by hand" : why);
    return false;
  }

  bool Plan(const std::string& bytes, const DesignDocument& doc, std::vector<Insertion>& insertions) {
    if (!Decode(bytes, _encoding, _mark, _text)) return Leave("its encoding cannot be written back", true);
    pugi::xml_document xml;
    const unsigned options = pugi::parse_minimal | pugi::parse_pi | pugi::parse_comments | pugi::parse_declaration |
                             pugi::parse_doctype | pugi::parse_fragment;
    if (!xml.load_buffer(_text.data(), _text.size(), options, pugi::encoding_utf8))
      return Leave("its text cannot be followed", true);
    pugi::xml_node root;
    for (pugi::xml_node node : xml.children())
      if (node.type() == pugi::node_element) root = node;
    const std::vector<const DesignItem*> items = ItemsOf(doc);
    size_t next = 0;
    bool matched = true;
    auto plan = [&](const pugi::xml_node& element) {
      if (next >= items.size()) {
        matched = false;
        return;
      }
      const DesignItem& item = *items[next++];
      if (item.uuidGiven) return;
      Insertion insertion;
      if (element.attribute("uuid") ||
          !PlanAttribute(_text, static_cast<size_t>(element.offset_debug()), element.name(), UuidText(item.uuid),
                         insertion.at, insertion.text)) {
        matched = false;
        return;
      }
      insertions.push_back(std::move(insertion));
    };
    plan(root);
    std::vector<pugi::xml_node> components;
    for (pugi::xml_node child : root.children()) {
      if (child.type() != pugi::node_element) continue;
      if (std::strcmp(child.name(), "Instance") == 0) plan(child);
      if (std::strcmp(child.name(), "Component") == 0) components.push_back(child);
    }
    for (const pugi::xml_node& component : components) {
      plan(component);
      for (pugi::xml_node child : component.children())
        if (child.type() == pugi::node_element && std::strcmp(child.name(), "Instance") == 0) plan(child);
    }
    if (!matched || next != items.size()) return Leave("its elements cannot be matched with its text", true);
    return true;
  }

  // The document's bytes with the insertions, in its encoding; false when
  // the text does not turn back into exactly the bytes read.
  bool Rewrite(const std::string& bytes, const std::vector<Insertion>& insertions, std::string& out) {
    out = _mark;
    std::string original = _mark;
    std::string piece;
    size_t from = 0;
    for (size_t i = 0; i <= insertions.size(); ++i) {
      const size_t to = i < insertions.size() ? insertions[i].at : _text.size();
      if (to < from || !ConvertFromUtf8(_text.data() + from, to - from, _encoding, piece))
        return Leave("its text does not convert back to its own bytes", true);
      out += piece;
      original += piece;
      if (i < insertions.size()) {
        if (!ConvertFromUtf8(insertions[i].text.data(), insertions[i].text.size(), _encoding, piece))
          return Leave("its encoding cannot hold the uuid attribute", true);
        out += piece;
      }
      from = to;
    }
    if (original != bytes) return Leave("its text does not convert back to its own bytes", true);
    return true;
  }

  // The stamped bytes read as the document did, each uuid now written.
  bool SameDocument(const DesignDocument& before, const std::string& stamped) {
    DesignDocument after;
    std::vector<DesignDocumentError> errors;
    bool same = SUCCEEDED(ParseDesignDocument(_path, stamped, after, errors));
    if (same) {
      const std::vector<const DesignItem*> a = ItemsOf(before);
      const std::vector<const DesignItem*> b = ItemsOf(after);
      same = a.size() == b.size() && after.targets.size() == before.targets.size();
      for (size_t i = 0; same && i < a.size(); ++i)
        same = b[i]->uuidGiven && a[i]->uuid == b[i]->uuid && a[i]->name == b[i]->name;
    }
    if (!same) return Leave("the stamped document would not read as the same document", true);
    return true;
  }

  const std::string& _path;
  StampResult& _result;
  TextEncoding _encoding = TextEncoding::kUtf8;
  std::string _mark;
  std::string _text;
};

}  // namespace

StampResult StampFolder(const std::string& folder, const StampOptions& options) {
  StampResult result;
  try {
    MessageLog log(result.messages);
    ScopedMessageLog installed(&log);
    for (const std::string& glob : options.exclude) {
      const std::string fault = GlobFault(glob);
      if (fault.empty()) continue;
      ReportError("exclusion glob \"" + glob + "\" cannot be matched: " + fault);
      result.ok = false;
    }
    if (!result.ok) return result;
    MORListValMORUnicodeString names;
    if (FAILED(MORListDirectory(MORUnicodeString(folder), names))) {
      result.ok = false;
      return result;
    }
    std::string base = ToSystemPath(MORUnicodeString(folder));
    if (!base.empty() && base.back() != '/') base += '/';
    const bool ignoreCase = FileNamesIgnoreCase();
    for (const MORUnicodeString& name : names) {
      if (!DesignTypeOfPath(name.str(), nullptr)) continue;
      bool excluded = false;
      for (const std::string& glob : options.exclude) excluded = excluded || GlobMatches(glob, name.str(), ignoreCase);
      if (excluded) continue;
      const std::string path = base + name.str();
      DocumentStamp stamp(path, result);
      if (!stamp.Run(options.dryRun)) result.ok = false;
    }
  } catch (const std::bad_alloc&) {
    result.ok = false;
    try {
      result.messages.push_back(
          Message{Severity::Error, folder, 0, "out of memory while stamping", MessageKind::Other});
    } catch (...) {
    }
  } catch (const std::exception& error) {
    result.ok = false;
    try {
      result.messages.push_back(
          Message{Severity::Error, folder, 0, std::string("stamping failed: ") + error.what(), MessageKind::Other});
    } catch (...) {
    }
  }
  return result;
}

}  // namespace tarnxml
