/*
 * Reads an exchange document into a flat ExchangeDocument, whose nodes and files refer to each
 * other by index instead of by id. ReadExchangeDocument settles which file is meant and loads it
 * through the current Env; ParseExchangeDocument hands the text to a Parser and turns exhausted
 * memory into a Status. The Parser first collects the elements, then resolves their ids, then
 * looks for cycles, and each stage relies on the one before. The caller's document is cleared at
 * the start and filled only when every stage succeeded, so a failure leaves it empty.
 */
#include "cli/exchange_document.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <unordered_map>
#include <utility>

#include "platform/system/MORSystem.h"
#include "platform/text/line_table.h"

namespace tarnxml {

namespace {

struct KindName {
  const char* tag;
  ExchangeNodeKind kind;
};

// Read in both directions: KindOfTag goes from tag to kind, ExchangeNodeTag from kind to tag. Each
// tag and each kind must therefore stand here once, or the first entry wins. Tags are compared
// exactly, including case.
const KindName kKinds[] = {
    {"Product", ExchangeNodeKind::kProduct},
    {"Drawing", ExchangeNodeKind::kDrawing},
    {"ManufacturingContext", ExchangeNodeKind::kProcess},
    {"Rep3DAggr", ExchangeNodeKind::kRepresentation},
    {"ProductInst", ExchangeNodeKind::kInstance},
    {"DefinitionForCADDoc", ExchangeNodeKind::kDefinitionDocument},
    {"ClassificationForCADDoc", ExchangeNodeKind::kClassificationDocument},
    {"Document", ExchangeNodeKind::kDocument},
};

bool KindOfTag(const char* tag, ExchangeNodeKind& kind) {
  for (const KindName& entry : kKinds) {
    if (std::strcmp(entry.tag, tag) == 0) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

// The kinds an "Instancing" may name, and the ones the cycle check walks through.
bool IsReferenceKind(ExchangeNodeKind kind) {
  return kind == ExchangeNodeKind::kProduct || kind == ExchangeNodeKind::kDrawing || kind == ExchangeNodeKind::kProcess;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Serves one parse: Run moves the collected document out at the end. It keeps references to the
// text and the source name, so both must outlive it.
class Parser {
 public:
  Parser(const std::string& text, const std::string& source) : _text(text), _source(source), _lines(text) {}

  // `out` is assigned only after the last check. The pugixml tree lives only inside this method,
  // which is why the values of the elements are copied into strings.
  Status Run(ExchangeDocument& out) {
    pugi::xml_document xml;
    // An element's text of white space only (a name of spaces) is kept; the
    // indentation between elements is still dropped.
    pugi::xml_parse_result parsed = xml.load_buffer(
        _text.data(), _text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    // The encoding is fixed to UTF-8, so pugixml converts nothing and its offsets count bytes of
    // _text, as the line lookup needs.
    if (!parsed) {
      return Fail(LineOf(parsed.offset), std::string("malformed XML: ") + parsed.description());
    }
    pugi::xml_node root = xml.document_element();
    if (!root) return Fail(0, "no root element");
    if (std::strcmp(root.name(), "TARNXML") != 0) {
      return Fail(LineOf(root), "the root element is " + Quoted(root.name()) + ", not \"TARNXML\"");
    }

    // Ids are resolved only after everything is read, because a node may name one that comes
    // later. CheckCycles follows the indices without testing them, so it may run only after
    // Resolve has succeeded.
    Status status = ReadRoot(root);
    if (status.ok()) status = Resolve();
    if (status.ok()) status = CheckCycles();
    if (!status.ok()) return status;
    out = std::move(_doc);
    return Status::OK();
  }

 private:
  // Line (from 1) of a parser offset; 0 when the offset is unknown.
  int LineOf(ptrdiff_t offset) const { return offset < 0 ? 0 : _lines.LineOf(static_cast<size_t>(offset)); }
  int LineOf(const pugi::xml_node& node) const { return LineOf(node.offset_debug()); }

  Status Fail(int line, const std::string& what) const {
    std::string message = _source;
    if (line > 0) message += ":" + std::to_string(line);
    message += ": " + what;
    return Status::Error(E_FAIL, message);
  }

  // "Product "ID_3"" as messages name a node.
  static std::string NodeName(const ExchangeNode& node) {
    return std::string(ExchangeNodeTag(node.kind)) + " " + Quoted(node.id);
  }

  // The containers are gathered first and read afterwards, so nodes of "ProductStructure" get the
  // lower indices even if "MultiStructure" comes first in the text. Either container may be
  // absent, but neither may appear twice.
  Status ReadRoot(const pugi::xml_node& root) {
    pugi::xml_node productStructure;
    pugi::xml_node multiStructure;
    std::vector<pugi::xml_node> fileElements;
    for (pugi::xml_node child : root.children()) {
      if (child.type() != pugi::node_element) continue;
      const char* name = child.name();
      // Points at the handle to fill. It is set whenever the chain below falls through, since
      // "File" continues and an unknown name returns.
      pugi::xml_node* container = nullptr;
      if (std::strcmp(name, "ProductStructure") == 0) {
        container = &productStructure;
      } else if (std::strcmp(name, "MultiStructure") == 0) {
        container = &multiStructure;
      } else if (std::strcmp(name, "File") == 0) {
        fileElements.push_back(child);
        continue;
      } else {
        return Fail(LineOf(child), "unknown element " + Quoted(name) + " under \"TARNXML\"");
      }
      if (*container) return Fail(LineOf(child), "a second " + Quoted(name) + " element");
      *container = child;
    }
    Status status = ReadContainer(productStructure, ExchangeContainer::kProductStructure);
    if (status.ok()) status = ReadContainer(multiStructure, ExchangeContainer::kMultiStructure);
    for (size_t i = 0; status.ok() && i < fileElements.size(); ++i) status = ReadFile(fileElements[i]);
    return status;
  }

  Status ReadContainer(const pugi::xml_node& container, ExchangeContainer where) {
    if (!container) return Status::OK();
    for (pugi::xml_node element : container.children()) {
      if (element.type() != pugi::node_element) continue;
      ExchangeNode node;
      node.container = where;
      node.line = LineOf(element);
      if (!KindOfTag(element.name(), node.kind)) {
        return Fail(node.line, "unknown element " + Quoted(element.name()) + " under " + Quoted(container.name()));
      }
      pugi::xml_attribute id = element.attribute("id");
      // A missing attribute and an empty one are refused alike.
      if (!id || !*id.value()) return Fail(node.line, Quoted(element.name()) + " element without \"id\"");
      node.id = id.value();
      // child_value gives an empty text for a missing child, so from here on an absent child and
      // an empty one are the same; Resolve takes empty as not given.
      node.name = element.child_value("Name");
      node.owned = element.child_value("Owned");
      node.instancing = element.child_value("Instancing");
      node.fileRef = element.child_value("FileRef");
      // The index is the place the node takes in the push_back below: with two nodes read, the
      // third gets 2. emplace keeps the first entry on a duplicate, which is how the message finds
      // the earlier line. The map spans both containers, so an id must be unique across them.
      auto inserted = _nodeIds.emplace(node.id, _doc.nodes.size());
      if (!inserted.second) {
        return Fail(node.line, "the id " + Quoted(node.id) + " is given twice (first on line " +
                                   std::to_string(_doc.nodes[inserted.first->second].line) + ")");
      }
      _doc.nodes.push_back(std::move(node));
    }
    return Status::OK();
  }

  Status ReadFile(const pugi::xml_node& element) {
    ExchangeFile file;
    file.line = LineOf(element);
    pugi::xml_attribute id = element.attribute("id");
    if (!id || !*id.value()) return Fail(file.line, "\"File\" element without \"id\"");
    file.id = id.value();
    file.name = element.child_value("Name");
    file.location = element.child_value("Location");
    file.format = element.child_value("Format");
    // File ids have a map of their own, so a file and a node may carry the same id.
    auto inserted = _fileIds.emplace(file.id, _doc.files.size());
    if (!inserted.second) {
      return Fail(file.line, "the \"File\" id " + Quoted(file.id) + " is given twice (first on line " +
                                 std::to_string(_doc.files[inserted.first->second].line) + ")");
    }
    _doc.files.push_back(std::move(file));
    return Status::OK();
  }

  // Finds the node that `field` of `node` names; a name that matches no node is
  // an error.
  Status FindNode(const ExchangeNode& node, const char* field, const std::string& target, size_t& index) const {
    auto found = _nodeIds.find(target);
    if (found == _nodeIds.end()) {
      return Fail(node.line, NodeName(node) + ": \"" + field + "\" names " + Quoted(target) +
                                 ", which is no node of the document");
    }
    index = found->second;
    return Status::OK();
  }

  // The first pass turns ids into indices and checks who may name whom; the second fills in the
  // reverse links. An instance needs both "Owned" and "Instancing", a representation needs "Owned"
  // and may not have "Instancing", and other kinds may have neither. "FileRef" is optional for
  // every kind.
  Status Resolve() {
    std::vector<ExchangeNode>& nodes = _doc.nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
      ExchangeNode& node = nodes[i];
      const bool instance = node.kind == ExchangeNodeKind::kInstance;
      const bool representation = node.kind == ExchangeNodeKind::kRepresentation;

      if (!node.fileRef.empty()) {
        auto found = _fileIds.find(node.fileRef);
        if (found == _fileIds.end()) {
          return Fail(node.line, NodeName(node) + ": \"FileRef\" names " + Quoted(node.fileRef) +
                                     ", which is no \"File\" of the document");
        }
        node.fileIndex = found->second;
      }

      if (!node.owned.empty()) {
        if (!instance && !representation) {
          return Fail(node.line, NodeName(node) +
                                     " has an \"Owned\" child; only instances and "
                                     "representations are owned");
        }
        Status status = FindNode(node, "Owned", node.owned, node.ownedIndex);
        if (!status.ok()) return status;
        const ExchangeNode& owner = nodes[node.ownedIndex];
        // Only products own nodes. A drawing or a process can be instanced but has nothing beneath
        // it, so a cycle can run only through products.
        if (owner.kind != ExchangeNodeKind::kProduct) {
          return Fail(node.line,
                      NodeName(node) + ": \"Owned\" names " + NodeName(owner) + ", which is not a \"Product\"");
        }
      } else if (instance || representation) {
        return Fail(node.line, NodeName(node) + " has no \"Owned\"");
      }

      if (!node.instancing.empty()) {
        if (!instance) {
          return Fail(node.line, NodeName(node) + " has an \"Instancing\" child; only instances have one");
        }
        Status status = FindNode(node, "Instancing", node.instancing, node.instancingIndex);
        if (!status.ok()) return status;
        const ExchangeNode& target = nodes[node.instancingIndex];
        if (!IsReferenceKind(target.kind)) {
          return Fail(node.line,
                      NodeName(node) + ": \"Instancing\" names " + NodeName(target) + ", which is not a reference");
        }
      } else if (instance) {
        return Fail(node.line, NodeName(node) + " has no \"Instancing\"");
      }
    }

    // Back ties, in document order.
    for (size_t i = 0; i < nodes.size(); ++i) {
      const ExchangeNode& node = nodes[i];
      if (node.ownedIndex != kExchangeNone) {
        ExchangeNode& owner = nodes[node.ownedIndex];
        if (node.kind == ExchangeNodeKind::kRepresentation) {
          // Asked before this node joins ownedNodes, or it would find itself. If nodes 4 and 7
          // both represent product 1, the question at 7 finds 4 and the document is refused.
          size_t earlier = _doc.RepresentationOf(owner);
          if (earlier != kExchangeNone) {
            return Fail(node.line, NodeName(node) + ": " + NodeName(owner) + " already has the representation " +
                                       Quoted(nodes[earlier].id));
          }
        }
        owner.ownedNodes.push_back(i);
      }
      if (node.instancingIndex != kExchangeNone) ++nodes[node.instancingIndex].instancedBy;
    }
    return Status::OK();
  }

  // A reference that reaches itself through instances would make the
  // structure endless. Depth-first walk with an explicit stack, so that a deep
  // structure cannot exhaust the call stack.
  Status CheckCycles() const {
    const std::vector<ExchangeNode>& nodes = _doc.nodes;
    // kOnPath marks references between the start and the current one; meeting one again closes a
    // cycle. kDone marks those whose whole substructure was walked without finding one, so a
    // reference instanced many times is walked once.
    enum : unsigned char { kUnseen, kOnPath, kDone };
    std::vector<unsigned char> state(nodes.size(), kUnseen);
    struct Frame {
      size_t node;  // a reference node
      size_t next;  // position in its ownedNodes
      size_t via;   // the instance that led here (kExchangeNone at the top)
    };
    std::vector<Frame> path;
    for (size_t start = 0; start < nodes.size(); ++start) {
      if (state[start] != kUnseen || !IsReferenceKind(nodes[start].kind)) continue;
      path.push_back({start, 0, kExchangeNone});
      state[start] = kOnPath;
      while (!path.empty()) {
        // This reference into `path` must not be used after the push_back below, which may move
        // the frames.
        Frame& top = path.back();
        const ExchangeNode& node = nodes[top.node];
        if (top.next == node.ownedNodes.size()) {
          state[top.node] = kDone;
          path.pop_back();
          continue;
        }
        // Advanced before descending, so that the walk resumes with the next owned node when this
        // frame is on top again.
        size_t child = node.ownedNodes[top.next++];
        if (nodes[child].kind != ExchangeNodeKind::kInstance) continue;
        size_t target = nodes[child].instancingIndex;
        if (state[target] == kDone) continue;
        // This also catches a product that directly holds an instance of itself, since the start
        // is marked before its nodes are looked at.
        if (state[target] == kOnPath) return CycleError(path, child, target);
        state[target] = kOnPath;
        path.push_back({target, 0, child});
      }
    }
    return Status::OK();
  }

  // A template because Frame is local to CheckCycles and cannot be named here.
  template <class Path>
  Status CycleError(const Path& path, size_t closing, size_t target) const {
    const std::vector<ExchangeNode>& nodes = _doc.nodes;
    // The search needs no bound: the target is marked kOnPath, so it is in `path`. Frames before
    // it only lead to the cycle and are left out.
    size_t from = 0;
    while (path[from].node != target) ++from;
    std::string chain = Quoted(nodes[target].id);
    // If A holds i1 of B and B holds i2 of A, the chain is "A" -> "i1" -> "B" -> "i2" -> "A". The
    // loop gives i1 and B; the closing instance i2 is not in `path` and is added after it.
    for (size_t i = from + 1; i < path.size(); ++i) {
      chain += " -> " + Quoted(nodes[path[i].via].id) + " -> " + Quoted(nodes[path[i].node].id);
    }
    chain += " -> " + Quoted(nodes[closing].id) + " -> " + Quoted(nodes[target].id);
    return Fail(nodes[closing].line, "the instances lead back to where they start: " + chain);
  }

  const std::string& _text;
  const std::string& _source;
  LineTable _lines;
  ExchangeDocument _doc;
  // From id to index in _doc.nodes; _fileIds does the same for _doc.files.
  std::unordered_map<std::string, size_t> _nodeIds;
  std::unordered_map<std::string, size_t> _fileIds;
};

}  // namespace

const char* ExchangeNodeTag(ExchangeNodeKind kind) {
  for (const KindName& entry : kKinds) {
    if (entry.kind == kind) return entry.tag;
  }
  return "";
}

// Gives the first one owned, and Resolve lets no product have a second. It reads ownedNodes, so it
// answers correctly only once those links are filled in.
size_t ExchangeDocument::RepresentationOf(const ExchangeNode& node) const {
  for (size_t owned : node.ownedNodes) {
    if (nodes[owned].kind == ExchangeNodeKind::kRepresentation) return owned;
  }
  return kExchangeNone;
}

bool ExchangeDocument::IsPart(const ExchangeNode& node) const {
  return node.kind == ExchangeNodeKind::kProduct && RepresentationOf(node) != kExchangeNone;
}

// The node's own file comes first, then that of its representation; null when neither has one. The
// pointer goes into `files` and lasts only as long as that vector is left unchanged.
const ExchangeFile* ExchangeDocument::FileOf(const ExchangeNode& node) const {
  size_t index = node.fileIndex;
  if (index == kExchangeNone) {
    size_t representation = RepresentationOf(node);
    if (representation != kExchangeNone) index = nodes[representation].fileIndex;
  }
  return index == kExchangeNone ? nullptr : &files[index];
}

// The Parser is created inside the try, so running out of memory while the line table is built is
// reported too.
Status ParseExchangeDocument(const std::string& text, const std::string& source, ExchangeDocument& document) {
  document = ExchangeDocument();
  try {
    return Parser(text, source).Run(document);
  } catch (const std::bad_alloc&) {
    document = ExchangeDocument();
    return Status::Error(E_OUTOFMEMORY, source + ": out of memory while reading the document");
  }
}

// A folder stands for the TARNXML.xml in it: "job" and "job/" both become "job/TARNXML.xml".
// Messages of the parse name that final path, not the one given.
Status ReadExchangeDocument(const MORUnicodeString& path, ExchangeDocument& document, std::string* readPath) {
  document = ExchangeDocument();
  Env* env = CurrentEnv();
  std::string file = ToSystemPath(path);
  // Besides refusing the empty name, this makes file.back() below valid.
  if (file.empty()) return Status::Error(E_INVALIDARG, "no document named");

  // OnCall is asked before each access to the system; when it gives an error, the access is not
  // made and that error is returned.
  Status status = env->OnCall(Call::kStat);
  FileInfo info;
  if (status.ok()) status = env->Stat(file, info);
  if (!status.ok()) return status;
  if (!info.exists) return Status::Error(E_MOR_NOTFOUND, file + ": no such file or folder");
  if (info.directory) {
    file += (file.back() == '/' ? "" : "/");
    file += "TARNXML.xml";
  }
  // Set before reading, so the caller knows the path even when reading or parsing fails. The
  // returns above leave it untouched.
  if (readPath) *readPath = file;

  std::string text;
  status = env->OnCall(Call::kReadFile);
  if (status.ok()) status = env->ReadFile(file, text);
  if (!status.ok()) return status;
  return ParseExchangeDocument(text, file, document);
}

}  // namespace tarnxml
