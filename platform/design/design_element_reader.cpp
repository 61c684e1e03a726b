// The design element reader: the text is decoded and checked (design_text),
// pugixml parses it, and the elements are read into a
// tarnxml::DesignDocument, each refusal recorded and the reading going on
// with the next element wherever the XML itself can still be trusted.
#include "platform/design/design_element_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/design/design_text.h"
#include "platform/design/design_uuids.h"

namespace tarnxml {

namespace {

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

class Reader {
 public:
  Reader(const std::string& path, const std::string& bytes, DesignDocument& doc)
      : _path(path), _doc(doc), _text(bytes), _uuids(path) {}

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
  // A fault of the text: nothing after it can be read.
  bool Stop(const DesignTextFault& fault) { return Stop(fault.line, fault.reason); }
  int LineOf(const pugi::xml_node& node) const { return _text.LineOf(node); }
  // The attributes of an element, by name, with references replaced; refuses
  // duplicates and names outside `allowed` (and reads the others).
  bool ReadAttributes(const pugi::xml_node& element, const std::vector<const char*>& allowed,
                      std::unordered_map<std::string, std::string>& values);
  // The attribute `name` that the element requires into `value`; false,
  // refused, when it is missing or empty.
  bool ReadRequired(const pugi::xml_node& element, const std::unordered_map<std::string, std::string>& values,
                    const char* name, std::string& value);
  // Name, description and a given uuid; false when the uuid is refused.
  bool ReadItem(const pugi::xml_node& element, const std::unordered_map<std::string, std::string>& values,
                DesignItem& item);
  // A uuid derived from `key` for an item that gives none.
  bool Derive(const std::string& key, DesignItem& item);
  void DeriveInstances(const std::string& holderKey, std::vector<DesignInstance>& instances);
  bool ReadInstance(const pugi::xml_node& element, DesignInstance& instance);
  void ReadLink(const pugi::xml_node& element);
  void ReadComponent(const pugi::xml_node& element);
  // The elements below the root (`root`) or a component: instances into
  // `instances`, links, and the components of the root.
  void ReadChildren(const pugi::xml_node& element, std::vector<DesignInstance>& instances, bool root);
  // Refuses every element below `element`; text, comments and processing
  // instructions are fine.
  void CheckLeaf(const pugi::xml_node& element);
  void CheckOtherNode(const pugi::xml_node& node, const char* parent);
  void ResolveComponentNames();

  const std::string& _path;
  DesignDocument& _doc;
  DesignText _text;
  DesignUuids _uuids;
  std::vector<Refusal> _refusals;
  bool _stopped = false;
  std::unordered_map<std::string, size_t> _componentIndex;
  // Ids of components that were refused for another fault.
  std::unordered_set<std::string> _refusedIds;
};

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

bool Reader::ReadRequired(const pugi::xml_node& element, const std::unordered_map<std::string, std::string>& values,
                          const char* name, std::string& value) {
  auto it = values.find(name);
  if (it == values.end())
    return Refuse(LineOf(element), std::string(element.name()) + " has no '" + name + "' attribute");
  if (it->second.empty()) return Refuse(LineOf(element), std::string(element.name()) + " has an empty '" + name + "'");
  value = it->second;
  return true;
}

bool Reader::ReadItem(const pugi::xml_node& element, const std::unordered_map<std::string, std::string>& values,
                      DesignItem& item) {
  item.line = LineOf(element);
  bool ok = true;
  auto it = values.find("uuid");
  if (it != values.end()) {
    if (MORUuid::Parse(it->second.c_str(), item.uuid)) {
      item.uuidGiven = true;
      _uuids.NoteGiven(item.uuid);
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
  if (!_uuids.Derive(key, item)) return Refuse(item.line, "cannot derive a uuid");
  return true;
}

void Reader::DeriveInstances(const std::string& holderKey, std::vector<DesignInstance>& instances) {
  std::vector<int> failed;
  _uuids.DeriveInstances(holderKey, instances, failed);
  for (int line : failed) Refuse(line, "cannot derive a uuid");
}

void Reader::CheckOtherNode(const pugi::xml_node& node, const char* parent) {
  switch (node.type()) {
    case pugi::node_pcdata: {
      DesignTextFault fault;
      if (!_text.CheckText(node, fault)) Stop(fault);
      return;
    }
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
    return Refuse(LineOf(element), std::string("Instance is only allowed in a MORProduct document, not in a ") +
                                       DesignTypeName(_doc.type));
  std::unordered_map<std::string, std::string> values;
  bool ok = ReadAttributes(element, AttributesOf(kDesignInstanceElement), values);
  if (_stopped) return false;
  ok = ReadRequired(element, values, "reference", instance.reference) && ok;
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
  bool ok = ReadAttributes(element, AttributesOf(kDesignLinkElement), values);
  if (_stopped) return;
  std::string document;
  if (ReadRequired(element, values, "document", document) && ok) {
    DesignTarget target;
    target.path = std::move(document);
    target.line = LineOf(element);
    target.link = true;
    _doc.targets.push_back(std::move(target));
  }
  CheckLeaf(element);
}

void Reader::ReadComponent(const pugi::xml_node& element) {
  if (_doc.type != DesignType::kProduct) {
    Refuse(LineOf(element),
           std::string("Component is only allowed in a MORProduct document, not in a ") + DesignTypeName(_doc.type));
    return;
  }
  std::unordered_map<std::string, std::string> values;
  bool ok = ReadAttributes(element, AttributesOf(kDesignComponentElement), values);
  if (_stopped) return;
  DesignComponent component;
  ok = ReadRequired(element, values, "id", component.id) && ok;
  ok = ReadItem(element, values, component) && ok;
  ok = Derive(DesignComponentKey(component.id), component) && ok;
  if (!component.id.empty()) {
    auto seen = _componentIndex.find(component.id);
    if (seen != _componentIndex.end()) {
      ok = Refuse(component.line, "component id '" + component.id + "' repeats (first at line " +
                                      std::to_string(_doc.components[seen->second].line) + ")");
    }
  }
  ReadChildren(element, component.instances, false);
  if (_stopped) return;
  if (!ok) {
    if (!component.id.empty() && !_componentIndex.count(component.id)) _refusedIds.insert(component.id);
    return;
  }
  _componentIndex.emplace(component.id, _doc.components.size());
  _doc.components.push_back(std::move(component));
}

void Reader::ReadChildren(const pugi::xml_node& element, std::vector<DesignInstance>& instances, bool root) {
  const char* holder = root ? kDesignRootElement : kDesignComponentElement;
  for (pugi::xml_node child : element.children()) {
    if (_stopped) return;
    if (child.type() != pugi::node_element) {
      CheckOtherNode(child, holder);
    } else if (std::strcmp(child.name(), kDesignInstanceElement) == 0) {
      DesignInstance instance;
      if (ReadInstance(child, instance)) instances.push_back(std::move(instance));
    } else if (std::strcmp(child.name(), kDesignLinkElement) == 0) {
      ReadLink(child);
    } else if (std::strcmp(child.name(), kDesignComponentElement) == 0) {
      if (root)
        ReadComponent(child);
      else
        Refuse(LineOf(child), "a Component cannot stand inside a Component");
    } else {
      Refuse(LineOf(child), std::string("unknown element '") + child.name() + "' in " + holder);
    }
  }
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
  DesignTextFault fault;
  if (!_text.Decode(fault)) {
    Stop(fault);
    return;
  }

  pugi::xml_document xml;
  // References are left in place (and checked here); the fragment mode keeps
  // text that stands outside the root element so that it can be refused.
  unsigned options = (pugi::parse_full | pugi::parse_fragment) & ~pugi::parse_escapes;
  const std::string& text = _text.text();
  pugi::xml_parse_result parsed = xml.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    Stop(_text.Malformed(parsed));
    return;
  }

  pugi::xml_node root;
  if (!_text.CheckProlog(xml, root, fault)) {
    Stop(fault);
    return;
  }
  if (std::strcmp(root.name(), kDesignRootElement) != 0) {
    Stop(LineOf(root), std::string("root element is '") + root.name() + "', not '" + kDesignRootElement + "'");
    return;
  }

  std::unordered_map<std::string, std::string> values;
  ReadAttributes(root, AttributesOf(kDesignRootElement), values);
  if (_stopped) return;
  ReadItem(root, values, _doc.root);
  Derive(DesignRootKey(), _doc.root);

  ReadChildren(root, _doc.instances, true);
  if (!_stopped) {
    DeriveInstances(DesignRootKey(), _doc.instances);
    for (DesignComponent& component : _doc.components)
      DeriveInstances(DesignComponentKey(component.id), component.instances);
    ResolveComponentNames();
  }
  // In document order; refusals of one line in the order they were made.
  // (std::sort in place: a stable sort would take a buffer of its own.)
  for (size_t i = 0; i < _refusals.size(); ++i) _refusals[i].order = i;
  std::sort(_refusals.begin(), _refusals.end(),
            [](const Refusal& a, const Refusal& b) { return a.line != b.line ? a.line < b.line : a.order < b.order; });
}

}  // namespace

void ReadDesignElements(const std::string& path, const std::string& bytes, DesignDocument& doc,
                        std::vector<DesignDocumentError>& refusals) {
  Reader reader(path, bytes, doc);
  reader.Read();
  for (const Refusal& refusal : reader.refusals())
    refusals.push_back(DesignDocumentError{refusal.line, refusal.reason});
}

}  // namespace tarnxml
