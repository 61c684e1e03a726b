// The design-document reader under arbitrary bytes.
//
// The bytes are read as a product, a part, a drawing and a process document.
// Whatever they are, the reader must answer without crashing and:
// - on a refusal, give a message in valid UTF-8 that starts with the path;
// - on success, give a record whose texts a DOM can hold, whose "#id"
//   instances point at the component of that id, whose target list is
//   exactly the instances' document paths plus the links, and which reads
//   the same a second time;
// - accept a part, drawing or process document exactly when the other two
//   are accepted, and then also as a product with the same record (those
//   types differ only in refusing instances and components);
// - read back the same record from a document written out of the record
//   (names, descriptions, given and derived uuids, ids, references, targets).
#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "platform/design/design_document.h"
#include "platform/text/utf8.h"

namespace tarnxml_fuzz {
namespace {

struct Outcome {
  HRESULT hr = E_FAIL;
  tarnxml::DesignDocument doc;
  std::string error;
};

Outcome Parse(const std::string& path, const std::string& bytes) {
  Outcome out;
  out.hr = tarnxml::ParseDesignDocument(path, bytes, out.doc, out.error);
  return out;
}

std::string UuidText(const MORUuid& uuid) {
  char text[MOR_UUID_TEXT_SIZE];
  uuid.UUID_to_chaine(text, 0);
  return text;
}

// The record without line numbers (which a rewrite does not keep) and with
// the targets in a canonical order (a rewrite moves links out of components).
// Derived uuids depend on the file name; `derived` false leaves them out.
std::string Canonical(const tarnxml::DesignDocument& doc, bool derived = true) {
  std::string out;
  auto item = [&out, derived](const char* tag, const tarnxml::DesignItem& it) {
    out += tag;
    out += '\0';
    if (it.uuidGiven || derived) out += UuidText(it.uuid);
    out += it.uuidGiven ? "+" : "-";
    out += '\0';
    out += it.name;
    out += '\0';
    out += it.description;
    out += '\0';
  };
  auto instance = [&](const tarnxml::DesignInstance& in) {
    item("I", in);
    out += in.reference;
    out += '\0';
    out += std::to_string(in.component);
    out += '\0';
  };
  out += std::to_string(static_cast<int>(doc.type));
  item("R", doc.root);
  for (const tarnxml::DesignInstance& in : doc.instances) instance(in);
  for (const tarnxml::DesignComponent& c : doc.components) {
    item("C", c);
    out += c.id;
    out += '\0';
    for (const tarnxml::DesignInstance& in : c.instances) instance(in);
    out += "E";
  }
  std::vector<std::pair<std::string, bool>> targets;
  for (const tarnxml::DesignTarget& t : doc.targets) targets.emplace_back(t.path, t.link);
  std::sort(targets.begin(), targets.end());
  for (const auto& t : targets) {
    out += t.second ? "L" : "T";
    out += t.first;
    out += '\0';
  }
  return out;
}

// Escapes a text for a double-quoted attribute value. Tabs and line breaks
// are written as references, since a raw one would read back as a space.
std::string Attr(const char* name, const std::string& value) {
  std::string out = " ";
  out += name;
  out += "=\"";
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string ItemAttrs(const tarnxml::DesignItem& item) {
  std::string out;
  if (item.uuidGiven) out += Attr("uuid", UuidText(item.uuid));
  if (!item.name.empty()) out += Attr("name", item.name);
  if (!item.description.empty()) out += Attr("description", item.description);
  return out;
}

std::string InstanceXml(const tarnxml::DesignInstance& in) {
  return "<Instance" + Attr("reference", in.reference) + ItemAttrs(in) + "/>\n";
}

// A design document that holds the record: root instances, components, then
// the links (wherever they stood).
std::string Rewrite(const tarnxml::DesignDocument& doc) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DesignDocument" + ItemAttrs(doc.root) + ">\n";
  for (const tarnxml::DesignInstance& in : doc.instances) out += InstanceXml(in);
  for (const tarnxml::DesignComponent& c : doc.components) {
    out += "<Component" + Attr("id", c.id) + ItemAttrs(c) + ">\n";
    for (const tarnxml::DesignInstance& in : c.instances) out += InstanceXml(in);
    out += "</Component>\n";
  }
  for (const tarnxml::DesignTarget& t : doc.targets)
    if (t.link) out += "<Link" + Attr("document", t.path) + "/>\n";
  out += "</DesignDocument>\n";
  return out;
}

bool XmlText(const std::string& text) { return tarnxml::IsXmlText(text); }

// The properties of one accepted record; "" when they hold.
std::string CheckRecord(const std::string& path, const tarnxml::DesignDocument& doc, int lineCount) {
  tarnxml::DesignType type;
  if (!tarnxml::DesignTypeOfPath(path, &type) || type != doc.type) return "record type differs from the path's type";
  if (doc.type != tarnxml::DesignType::kProduct && (!doc.instances.empty() || !doc.components.empty()))
    return "instances or components accepted in a document that is not a product";

  std::multiset<std::string> instancePaths;
  auto checkItem = [&](const tarnxml::DesignItem& item, const char* what) -> std::string {
    if (!XmlText(item.name) || !XmlText(item.description))
      return std::string(what) + " name or description is not XML text";
    if (item.line < 1 || item.line > lineCount) return std::string(what) + " line out of range";
    if (!item.uuidGiven && item.uuid.IsNil()) return std::string(what) + " has a nil derived uuid";
    return "";
  };
  auto checkInstance = [&](const tarnxml::DesignInstance& in) -> std::string {
    std::string problem = checkItem(in, "instance");
    if (!problem.empty()) return problem;
    if (in.reference.empty() || !XmlText(in.reference)) return "instance reference empty or not XML text";
    if (in.reference[0] == '#') {
      if (in.component < 0 || static_cast<size_t>(in.component) >= doc.components.size())
        return "'#' instance without a valid component index";
      if (doc.components[static_cast<size_t>(in.component)].id != in.reference.substr(1))
        return "'#' instance points at a component of another id";
    } else {
      if (in.component != -1) return "document instance carries a component index";
      instancePaths.insert(in.reference);
    }
    return "";
  };

  std::string problem = checkItem(doc.root, "root");
  if (!problem.empty()) return problem;
  for (const tarnxml::DesignInstance& in : doc.instances)
    if (!(problem = checkInstance(in)).empty()) return problem;
  std::set<std::string> ids;
  for (const tarnxml::DesignComponent& c : doc.components) {
    if (!(problem = checkItem(c, "component")).empty()) return problem;
    if (c.id.empty() || !XmlText(c.id)) return "component id empty or not XML text";
    if (!ids.insert(c.id).second) return "component id accepted twice";
    for (const tarnxml::DesignInstance& in : c.instances)
      if (!(problem = checkInstance(in)).empty()) return problem;
  }

  std::multiset<std::string> targetPaths;
  for (const tarnxml::DesignTarget& t : doc.targets) {
    if (t.path.empty() || !XmlText(t.path)) return "target path empty or not XML text";
    if (t.line < 1 || t.line > lineCount) return "target line out of range";
    if (!t.link) targetPaths.insert(t.path);
    // Resolution is lexical; it must cope with any accepted text.
    tarnxml::ResolveDesignTarget(path, t.path);
    tarnxml::ResolveDesignTarget("Doc.MORProduct", t.path);
  }
  if (targetPaths != instancePaths) return "targets differ from the instances' document paths";
  return "";
}

std::string CheckOne(const std::string& path, const std::string& bytes, Outcome& first) {
  first = Parse(path, bytes);
  if (FAILED(first.hr)) {
    if (first.error.compare(0, path.size() + 1, path + ":") != 0)
      return path + ": refusal does not start with the path";
    if (first.error.size() <= path.size() + 2) return path + ": refusal without a reason";
    if (!tarnxml::IsValidUtf8(first.error)) return path + ": refusal is not valid UTF-8";
  } else {
    int lineCount = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) +
                    static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
    std::string problem = CheckRecord(path, first.doc, lineCount);
    if (!problem.empty()) return path + ": " + problem;
  }
  Outcome again = Parse(path, bytes);
  if (again.hr != first.hr || again.error != first.error ||
      (SUCCEEDED(first.hr) && Canonical(again.doc) != Canonical(first.doc)))
    return path + ": a second reading differs";
  if (SUCCEEDED(first.hr)) {
    std::string rewritten = Rewrite(first.doc);
    Outcome back = Parse(path, rewritten);
    if (FAILED(back.hr)) return path + ": the rewritten record is refused: " + back.error;
    if (Canonical(back.doc) != Canonical(first.doc)) return path + ": the rewritten record reads back differently";
  }
  return "";
}

}  // namespace

std::string CheckDesignDocument(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  static const char* const kPaths[] = {"job/Doc.MORProduct", "job/Doc.MORPart", "job/Doc.MORDrawing",
                                       "job/Doc.MORProcess"};
  Outcome outcomes[4];
  for (int i = 0; i < 4; ++i) {
    std::string problem = CheckOne(kPaths[i], bytes, outcomes[i]);
    if (!problem.empty()) return problem;
  }
  // Part, drawing and process documents obey the same rules.
  for (int i = 2; i < 4; ++i)
    if (SUCCEEDED(outcomes[i].hr) != SUCCEEDED(outcomes[1].hr))
      return std::string(kPaths[i]) + ": accepted differently from a part";
  if (SUCCEEDED(outcomes[1].hr)) {
    if (FAILED(outcomes[0].hr)) return "accepted as a part but refused as a product: " + outcomes[0].error;
    tarnxml::DesignDocument asProduct = outcomes[1].doc;
    asProduct.type = tarnxml::DesignType::kProduct;
    if (Canonical(asProduct, false) != Canonical(outcomes[0].doc, false))
      return "a part reads differently as a product";
  }
  return "";
}

}  // namespace tarnxml_fuzz
