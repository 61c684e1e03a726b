#include "views/exchange_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <utility>

namespace tarnxml {

namespace {

struct KindName {
  const char* tag;
  ExchangeNodeKind kind;
};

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

bool IsReferenceKind(ExchangeNodeKind kind) {
  return kind == ExchangeNodeKind::kProduct || kind == ExchangeNodeKind::kDrawing || kind == ExchangeNodeKind::kProcess;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The child of a node or a "File" whose text is being gathered.
enum class Field : unsigned char {
  kNone,        // not gathered (an element below an item)
  kOther,       // an item without a field of its own (kept as an item only)
  kName,        // "Name"
  kIdItem,      // "ID"
  kOwned,       // "Owned"
  kInstancing,  // "Instancing"
  kFileRef,     // "FileRef"
  kLocation,    // "Location" of a file
  kFormat,      // "Format" of a file
};

// The ties of a node as their texts, until every node is known.
struct PendingTies {
  ExchangeText owned = 0;
  ExchangeText instancing = 0;
  ExchangeText fileRef = 0;
};

// The fewest bytes a node element takes (<Product id="a"/>) and a text
// (<ID>a</ID>, or a=" " with its attribute).
constexpr uint64_t kSmallestNode = 17;
constexpr uint64_t kSmallestText = 5;

// Reads one document from pieces of text handed to Feed, then Finish.
class Reader {
 public:
  Reader(const std::string& source, const ExchangeReadOptions& options) : _source(source), _options(options) {
    // The document is taken as UTF-8, whatever its declaration says: the
    // builder writes nothing else.
    _parser = XML_ParserCreate("UTF-8");
    if (_parser) {
      XML_SetUserData(_parser, this);
      XML_SetElementHandler(_parser, &Reader::OnStart, &Reader::OnEnd);
      XML_SetCharacterDataHandler(_parser, &Reader::OnText);
    }
  }
  ~Reader() {
    if (_parser) XML_ParserFree(_parser);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool ok() const { return _parser != nullptr && _status.ok(); }
  const Status& status() const { return _status; }

  // How many bytes the next piece should have. The parser takes a token
  // (a tag with its attributes, a comment) only once it is whole, and scans
  // it again from its start with each new piece: the piece is at least as
  // large as what waits unparsed, so that a token of any size is scanned a
  // bounded number of times over, and the parse stays linear in its bytes.
  size_t NextPiece(size_t least) const {
    const uint64_t waiting = _fed - std::min(_fed, _consumed);
    const uint64_t most = static_cast<uint64_t>(INT32_MAX / 2);
    return static_cast<size_t>(std::min(most, std::max<uint64_t>(least, waiting)));
  }

  // Room, in address space alone, for as many nodes as `size` bytes of
  // document can hold. A list that grows by copying holds its old and its
  // new copy at once, half again and more of what it needs; pages that are
  // never written cost no memory. Without the room (a small address space)
  // the lists grow as they go.
  void Expect(uint64_t size) {
    const uint64_t most = std::min<uint64_t>(size / kSmallestNode + 1, kExchangeNone - 2);
    // A text takes at least the bytes of its element or attribute: <ID>a</ID>.
    const uint64_t texts = std::min<uint64_t>(size / kSmallestText + 1, UINT32_MAX - 2);
    try {
      _doc.nodes.reserve(static_cast<size_t>(most));
      _pending.reserve(static_cast<size_t>(most));
      _nodeOfText.reserve(static_cast<size_t>(texts + texts / 2));
      _doc.texts.Reserve(static_cast<size_t>(texts), static_cast<size_t>(std::min<uint64_t>(size, UINT32_MAX)));
    } catch (const std::exception&) {
      std::vector<ExchangeNode>().swap(_doc.nodes);
      std::vector<PendingTies>().swap(_pending);
      std::vector<ExchangeIndex>().swap(_nodeOfText);
    }
  }

  // Room for `size` bytes of input, null when none could be had.
  void* Buffer(size_t size) { return XML_GetBuffer(_parser, static_cast<int>(size)); }

  // Parses the `size` bytes put into Buffer; `last` for the end of the input.
  bool Parse(size_t size, bool last) {
    if (!ok()) return false;
    _fed += size;
    if (XML_ParseBuffer(_parser, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
      if (_status.ok()) {
        int line = static_cast<int>(XML_GetCurrentLineNumber(_parser));
        _status = Fail(line, std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(_parser)));
      }
      return false;
    }
    return true;
  }

  // After the last piece: checks what only the whole document can tell and
  // hands the document over.
  Status Finish(ExchangeData& out) {
    if (!ok()) return _status;
    if (!_sawProductStructure) {
      return Fail(_rootLine, "the document has no product structure (no \"ProductStructure\" element)");
    }
    Status status = Resolve();
    if (status.ok()) status = CheckCycles();
    if (!status.ok()) return status;
    _doc.texts.Seal();
    out = std::move(_doc);
    return Status::OK();
  }

  Status OutOfMemory() const {
    return Status::Error(E_OUTOFMEMORY, _source + ": out of memory while reading the document");
  }

 private:
  Status Fail(int line, const std::string& what) const {
    std::string message = _source;
    if (line > 0) message += ":" + std::to_string(line);
    message += ": " + what;
    return Status::Error(E_FAIL, message);
  }

  // Stops the parse with `status`.
  void Stop(Status status) {
    if (_status.ok()) _status = std::move(status);
    XML_StopParser(_parser, XML_FALSE);
  }

  int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(_parser)); }

  ExchangeText Intern(std::string_view text) {
    ExchangeText number = 0;
    if (!_doc.texts.Intern(text, number)) throw std::bad_alloc();
    return number;
  }

  // "Product "ID_3"" as messages name a node.
  std::string NodeName(const ExchangeNode& node) const {
    return std::string(ExchangeNodeTag(node.kind)) + " " + Quoted(_doc.Text(node.id));
  }

  static const char* Attribute(const char** attributes, const char* name) {
    for (size_t i = 0; attributes[i]; i += 2) {
      if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    }
    return nullptr;
  }

  void AddAttributes(const char** attributes, std::vector<ExchangeItem>& to, const char* skip) {
    for (size_t i = 0; attributes[i]; i += 2) {
      if (skip && std::strcmp(attributes[i], skip) == 0) continue;
      _scratch.assign("@");
      _scratch += attributes[i];
      to.push_back({Intern(_scratch), Intern(attributes[i + 1])});
    }
  }

  // How far the parser has got through the input: the end of the last
  // element tag or text it reported.
  void NoteProgress() {
    const XML_Index at = XML_GetCurrentByteIndex(_parser);
    if (at >= 0) _consumed = static_cast<uint64_t>(at) + static_cast<uint64_t>(XML_GetCurrentByteCount(_parser));
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reader* self = static_cast<Reader*>(data);
    self->NoteProgress();
    try {
      self->Start(name, attributes);
    } catch (const std::bad_alloc&) {
      self->Stop(self->OutOfMemory());
    }
  }
  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    Reader* self = static_cast<Reader*>(data);
    self->NoteProgress();
    try {
      self->End(name);
    } catch (const std::bad_alloc&) {
      self->Stop(self->OutOfMemory());
    }
  }
  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    Reader* self = static_cast<Reader*>(data);
    self->NoteProgress();
    if (self->_depth != self->_textDepth) return;
    try {
      self->_text.append(text, static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
      self->Stop(self->OutOfMemory());
    }
  }

  void Start(const char* name, const char** attributes) {
    ++_depth;
    switch (_depth) {
      case 1:
        _rootLine = Line();
        if (std::strcmp(name, "TARNXML") != 0) {
          return Stop(Fail(_rootLine, "the root element is " + Quoted(name) + ", not \"TARNXML\""));
        }
        return;
      case 2:
        return StartTopLevel(name, attributes);
      case 3:
        if (_inFile) return StartField(name);
        return StartNode(name, attributes);
      case 4:
        if (_inNode) {
          StartField(name);
          if (std::strcmp(name, "UniqueID") == 0 && !_uniqueIdSet) {
            _uniqueIdSet = true;
            const char* external = Attribute(attributes, "External");
            _node.uniqueId = Intern(external ? external : "");
          }
        }
        return;
      default:
        return;
    }
  }

  void StartTopLevel(const char* name, const char** attributes) {
    const bool product = std::strcmp(name, "ProductStructure") == 0;
    if (product || std::strcmp(name, "MultiStructure") == 0) {
      bool& seen = product ? _sawProductStructure : _sawMultiStructure;
      if (seen) return Stop(Fail(Line(), "a second " + Quoted(name) + " element"));
      seen = true;
      _container = product ? ExchangeContainer::kProductStructure : ExchangeContainer::kMultiStructure;
      _containerName = name;
      _inContainer = true;
      AddAttributes(attributes, product ? _doc.productStructureAttributes : _doc.multiStructureAttributes, nullptr);
      return;
    }
    if (std::strcmp(name, "File") == 0) {
      _file = ExchangeFile();
      _file.line = static_cast<uint32_t>(Line());
      const char* id = Attribute(attributes, "id");
      if (!id || !*id) return Stop(Fail(Line(), "\"File\" element without \"id\""));
      _file.id = Intern(id);
      _fileFields = 0;
      _inFile = true;
      return;
    }
    Stop(Fail(Line(), "unknown element " + Quoted(name) + " under \"TARNXML\""));
  }

  void StartNode(const char* name, const char** attributes) {
    if (!_inContainer) return;
    _node = ExchangeNode();
    _node.container = _container;
    _node.line = static_cast<uint32_t>(Line());
    if (!KindOfTag(name, _node.kind)) {
      return Stop(Fail(Line(), "unknown element " + Quoted(name) + " under " + Quoted(_containerName)));
    }
    const char* id = Attribute(attributes, "id");
    if (!id || !*id) return Stop(Fail(Line(), Quoted(name) + " element without \"id\""));
    _node.id = Intern(id);
    if (_node.id < _nodeOfText.size() && _nodeOfText[_node.id] != kExchangeNone) {
      return Stop(Fail(Line(), "the id " + Quoted(id) + " is given twice (first on line " +
                                   std::to_string(_doc.nodes[_nodeOfText[_node.id]].line) + ")"));
    }
    _ties = PendingTies();
    _nodeFields = 0;
    _uniqueIdSet = false;
    _nodeItems.clear();
    if (_options.items) AddAttributes(attributes, _nodeItems, "id");
    _inNode = true;
  }

  // Starts gathering the text of a child of a node or a file.
  void StartField(const char* name) {
    _text.clear();
    _textDepth = _depth;
    _field = FieldOf(name, _inFile);
  }

  // The field a child element of a node (or, `inFile`, of a file) gathers.
  // Told by the name's length first: a field element starts for nearly every
  // text of the document.
  static Field FieldOf(const char* name, bool inFile) {
    const std::string_view n(name);
    auto is = [&n](std::string_view field) { return n == field; };
    if (inFile) {
      if (is("Name")) return Field::kName;
      if (is("Location")) return Field::kLocation;
      if (is("Format")) return Field::kFormat;
      return Field::kOther;
    }
    switch (n.size()) {
      case 2:
        return is("ID") ? Field::kIdItem : Field::kOther;
      case 4:
        return is("Name") ? Field::kName : Field::kOther;
      case 5:
        return is("Owned") ? Field::kOwned : Field::kOther;
      case 7:
        return is("FileRef") ? Field::kFileRef : Field::kOther;
      case 10:
        return is("Instancing") ? Field::kInstancing : Field::kOther;
      default:
        return Field::kOther;
    }
  }

  // Whether `field` is met for the first time (the first child of a name
  // counts, as a DOM's child look-up would take it); marks it met.
  static bool First(unsigned& seen, Field field) {
    unsigned bit = 1u << static_cast<unsigned>(field);
    if (seen & bit) return false;
    seen |= bit;
    return true;
  }

  void End(const char* name) {
    const unsigned depth = _depth--;
    if (depth == 4 && _inNode) return EndNodeField(name);
    if (depth == 3 && _inFile) return EndFileField();
    if (depth == 3 && _inNode) return EndNode();
    if (depth == 2 && _inFile) return EndFile();
    if (depth == 2) _inContainer = false;
  }

  // `name` is the field element's own (expat hands the end of an element
  // its name).
  void EndNodeField(const char* name) {
    _textDepth = 0;
    const bool first = First(_nodeFields, _field);
    switch (_field) {
      case Field::kName:
        if (first) _node.name = Intern(_text);
        break;
      case Field::kIdItem:
        if (first) _node.idItem = Intern(_text);
        break;
      case Field::kOwned:
        if (first) _ties.owned = Intern(_text);
        return;
      case Field::kInstancing:
        if (first) _ties.instancing = Intern(_text);
        return;
      case Field::kFileRef:
        if (first) _ties.fileRef = Intern(_text);
        return;
      default:
        break;
    }
    if (_options.items && std::strcmp(name, "UniqueID") != 0) _nodeItems.push_back({Intern(name), Intern(_text)});
  }

  void EndFileField() {
    _textDepth = 0;
    if (!First(_fileFields, _field)) return;
    switch (_field) {
      case Field::kName:
        _file.name = Intern(_text);
        break;
      case Field::kLocation:
        _file.location = Intern(_text);
        break;
      case Field::kFormat:
        _file.format = Intern(_text);
        break;
      default:
        break;
    }
  }

  void EndNode() {
    _inNode = false;
    if (_doc.nodes.size() >= kExchangeNone - 1) throw std::bad_alloc();
    const ExchangeIndex index = static_cast<ExchangeIndex>(_doc.nodes.size());
    if (_nodeOfText.size() <= _node.id) _nodeOfText.resize(_doc.texts.Count() + _doc.texts.Count() / 2, kExchangeNone);
    _nodeOfText[_node.id] = index;
    if (_options.items) {
      _node.firstItem = static_cast<uint32_t>(_doc.items.size());
      _node.itemCount = static_cast<uint32_t>(_nodeItems.size());
      _doc.items.insert(_doc.items.end(), _nodeItems.begin(), _nodeItems.end());
    }
    _doc.nodes.push_back(_node);
    _pending.push_back(_ties);
  }

  void EndFile() {
    _inFile = false;
    if (_fileOfText.size() <= _file.id) _fileOfText.resize(_doc.texts.Count() + _doc.texts.Count() / 2, kExchangeNone);
    ExchangeIndex& slot = _fileOfText[_file.id];
    if (slot != kExchangeNone) {
      return Stop(Fail(static_cast<int>(_file.line), "the \"File\" id " + Quoted(_doc.Text(_file.id)) +
                                                         " is given twice (first on line " +
                                                         std::to_string(_doc.files[slot].line) + ")"));
    }
    slot = static_cast<ExchangeIndex>(_doc.files.size());
    _doc.files.push_back(_file);
  }

  // The node that a tie's text names, or kExchangeNone.
  ExchangeIndex NodeNamed(ExchangeText text) const {
    return text < _nodeOfText.size() ? _nodeOfText[text] : kExchangeNone;
  }

  Status MissingNode(const ExchangeNode& node, const char* field, ExchangeText target) const {
    return Fail(static_cast<int>(node.line), NodeName(node) + ": \"" + field + "\" names " + Quoted(_doc.Text(target)) +
                                                 ", which is no node of the document");
  }

  Status Resolve() {
    std::vector<ExchangeNode>& nodes = _doc.nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
      ExchangeNode& node = nodes[i];
      const PendingTies& ties = _pending[i];
      const int line = static_cast<int>(node.line);
      const bool instance = node.kind == ExchangeNodeKind::kInstance;
      const bool representation = node.kind == ExchangeNodeKind::kRepresentation;

      if (ties.fileRef != 0) {
        node.fileIndex = ties.fileRef < _fileOfText.size() ? _fileOfText[ties.fileRef] : kExchangeNone;
        if (node.fileIndex == kExchangeNone) {
          return Fail(line, NodeName(node) + ": \"FileRef\" names " + Quoted(_doc.Text(ties.fileRef)) +
                                ", which is no \"File\" of the document");
        }
      }

      if (ties.owned != 0) {
        if (!instance && !representation) {
          return Fail(line, NodeName(node) +
                                " has an \"Owned\" child; only instances and "
                                "representations are owned");
        }
        node.ownedIndex = NodeNamed(ties.owned);
        if (node.ownedIndex == kExchangeNone) return MissingNode(node, "Owned", ties.owned);
        const ExchangeNode& owner = nodes[node.ownedIndex];
        if (owner.kind != ExchangeNodeKind::kProduct) {
          return Fail(line, NodeName(node) + ": \"Owned\" names " + NodeName(owner) + ", which is not a \"Product\"");
        }
      } else if (instance || representation) {
        return Fail(line, NodeName(node) + " has no \"Owned\"");
      }

      if (ties.instancing != 0) {
        if (!instance) return Fail(line, NodeName(node) + " has an \"Instancing\" child; only instances have one");
        node.instancingIndex = NodeNamed(ties.instancing);
        if (node.instancingIndex == kExchangeNone) return MissingNode(node, "Instancing", ties.instancing);
        const ExchangeNode& target = nodes[node.instancingIndex];
        if (!IsReferenceKind(target.kind)) {
          return Fail(line,
                      NodeName(node) + ": \"Instancing\" names " + NodeName(target) + ", which is not a reference");
        }
      } else if (instance) {
        return Fail(line, NodeName(node) + " has no \"Instancing\"");
      }
    }
    std::vector<PendingTies>().swap(_pending);
    std::vector<ExchangeIndex>().swap(_nodeOfText);
    std::vector<ExchangeIndex>().swap(_fileOfText);

    // The representation of each part, the first one in document order.
    for (size_t i = 0; i < nodes.size(); ++i) {
      const ExchangeNode& node = nodes[i];
      if (node.kind != ExchangeNodeKind::kRepresentation) continue;
      ExchangeNode& owner = nodes[node.ownedIndex];
      if (owner.representationIndex != kExchangeNone) {
        return Fail(static_cast<int>(node.line), NodeName(node) + ": " + NodeName(owner) +
                                                     " already has the representation " +
                                                     Quoted(_doc.Text(nodes[owner.representationIndex].id)));
      }
      owner.representationIndex = static_cast<ExchangeIndex>(i);
    }
    // Back ties: each owner's list in document order, made back to front.
    for (size_t i = nodes.size(); i-- > 0;) {
      ExchangeNode& node = nodes[i];
      if (node.ownedIndex != kExchangeNone) {
        ExchangeNode& owner = nodes[node.ownedIndex];
        node.nextOwned = owner.firstOwned;
        owner.firstOwned = static_cast<ExchangeIndex>(i);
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
    enum : unsigned char { kUnseen, kOnPath, kDone };
    std::vector<unsigned char> state(nodes.size(), kUnseen);
    struct Frame {
      ExchangeIndex node;  // a reference node
      ExchangeIndex next;  // the next of its owned nodes to visit
      ExchangeIndex via;   // the instance that led here (kExchangeNone at the top)
    };
    std::vector<Frame> path;
    for (size_t start = 0; start < nodes.size(); ++start) {
      if (state[start] != kUnseen || !IsReferenceKind(nodes[start].kind)) continue;
      path.push_back({static_cast<ExchangeIndex>(start), nodes[start].firstOwned, kExchangeNone});
      state[start] = kOnPath;
      while (!path.empty()) {
        Frame& top = path.back();
        if (top.next == kExchangeNone) {
          state[top.node] = kDone;
          path.pop_back();
          continue;
        }
        const ExchangeIndex child = top.next;
        top.next = nodes[child].nextOwned;
        if (nodes[child].kind != ExchangeNodeKind::kInstance) continue;
        const ExchangeIndex target = nodes[child].instancingIndex;
        if (state[target] == kDone) continue;
        if (state[target] == kOnPath) return CycleError(path, child, target);
        state[target] = kOnPath;
        path.push_back({target, nodes[target].firstOwned, child});
      }
    }
    return Status::OK();
  }

  template <class Path>
  Status CycleError(const Path& path, size_t closing, size_t target) const {
    const std::vector<ExchangeNode>& nodes = _doc.nodes;
    size_t from = 0;
    while (path[from].node != target) ++from;
    std::string chain = Quoted(_doc.Text(nodes[target].id));
    for (size_t i = from + 1; i < path.size(); ++i) {
      chain += " -> " + Quoted(_doc.Text(nodes[path[i].via].id)) + " -> " + Quoted(_doc.Text(nodes[path[i].node].id));
    }
    chain += " -> " + Quoted(_doc.Text(nodes[closing].id)) + " -> " + Quoted(_doc.Text(nodes[target].id));
    return Fail(static_cast<int>(nodes[closing].line), "the instances lead back to where they start: " + chain);
  }

  const std::string& _source;
  const ExchangeReadOptions _options;
  XML_Parser _parser = nullptr;
  Status _status;
  ExchangeData _doc;

  // Where the parse stands: the bytes handed over and those reported.
  uint64_t _fed = 0;
  uint64_t _consumed = 0;
  unsigned _depth = 0;
  unsigned _textDepth = 0;  // depth of the element whose text is gathered, 0 for none
  int _rootLine = 0;
  bool _sawProductStructure = false;
  bool _sawMultiStructure = false;
  bool _inContainer = false;
  bool _inNode = false;
  bool _inFile = false;
  ExchangeContainer _container = ExchangeContainer::kProductStructure;
  std::string _containerName;

  // The node or file being read.
  ExchangeNode _node;
  PendingTies _ties;
  unsigned _nodeFields = 0;
  bool _uniqueIdSet = false;
  std::vector<ExchangeItem> _nodeItems;
  ExchangeFile _file;
  unsigned _fileFields = 0;
  Field _field = Field::kNone;
  std::string _text;
  std::string _scratch;

  // Ties by text: the node or file whose "id" is text n; kept until resolved.
  std::vector<PendingTies> _pending;
  std::vector<ExchangeIndex> _nodeOfText;
  std::vector<ExchangeIndex> _fileOfText;
};

// Size of the pieces the file is read in, at the least.
constexpr size_t kPiece = 1 << 20;

// A failure of the env as the views report it: one that ran out of memory
// without a message (the env could not build one) names the document.
Status Named(Status status, const std::string& file) {
  if (status.code == E_OUTOFMEMORY && status.message.empty())
    return Status::Error(E_OUTOFMEMORY, file + ": out of memory while reading the document");
  return status;
}

Status Stream(Env& env, const std::string& file, const ExchangeReadOptions& options, ExchangeData& document) {
  Reader reader(file, options);
  if (!reader.ok()) return reader.OutOfMemory();
  // A FIFO given by name is read as a stream; one that gets no writer is
  // refused by the env after a while, never waited on for ever.
  std::unique_ptr<SequentialFile> input;
  Status opened = env.NewSequentialFile(file, SequentialFileOptions(), input);
  if (!opened.ok()) return Named(std::move(opened), file);
  if (input->Size() > 0) reader.Expect(input->Size());
  for (;;) {
    // A piece is filled whole unless the input ends: a pipe hands over a
    // little at a time.
    const size_t piece = reader.NextPiece(kPiece);
    char* buffer = static_cast<char*>(reader.Buffer(piece));
    if (!buffer) return reader.OutOfMemory();
    size_t got = 0;
    bool end = false;
    while (got < piece) {
      size_t some = 0;
      Status read = input->Read(buffer + got, piece - got, some);
      if (!read.ok()) return Named(std::move(read), file);
      if (some == 0) {
        end = true;
        break;
      }
      got += some;
    }
    if (!reader.Parse(got, end)) return reader.status();
    if (end) break;
  }
  return reader.Finish(document);
}

// What stands at `file`, as the env tells it; absent is a failure here.
Status Look(Env& env, const std::string& file, FileInfo& info) {
  Status status = env.Stat(file, info);
  if (!status.ok()) return Named(std::move(status), file);
  if (!info.exists) return Status::Error(E_MOR_NOTFOUND, file + ": no such file or folder");
  return Status::OK();
}

}  // namespace

ExchangeTexts::ExchangeTexts() : _starts{0, 0} {}

bool ExchangeTexts::Intern(std::string_view text, ExchangeText& number) {
  if (text.empty()) {
    number = 0;
    return true;
  }
  auto textOf = [this](uint32_t held) { return Get(held); };
  _index.Reserve(_index.size() + 1, textOf);
  const TextIndex::Place place = _index.Look(text, textOf);
  if (place.number != TextIndex::kNone) {
    number = place.number;
    return true;
  }
  if (_bytes.size() + text.size() > UINT32_MAX || Count() >= UINT32_MAX - 1) return false;
  _bytes.append(text.data(), text.size());
  number = static_cast<ExchangeText>(Count());
  _starts.push_back(static_cast<uint32_t>(_bytes.size()));
  _index.Put(place, number);
  return true;
}

void ExchangeTexts::Seal() {
  _index.Clear();
  _bytes.shrink_to_fit();
  _starts.shrink_to_fit();
}

const char* ExchangeNodeTag(ExchangeNodeKind kind) {
  for (const KindName& entry : kKinds) {
    if (entry.kind == kind) return entry.tag;
  }
  return "";
}

std::vector<size_t> ExchangeData::OwnedNodes(const ExchangeNode& node) const {
  std::vector<size_t> owned;
  for (ExchangeIndex i = node.firstOwned; i != kExchangeNone; i = nodes[i].nextOwned) owned.push_back(i);
  return owned;
}

const ExchangeFile* ExchangeData::FileOf(const ExchangeNode& node) const {
  ExchangeIndex index = node.fileIndex;
  if (index == kExchangeNone && node.representationIndex != kExchangeNone) {
    index = nodes[node.representationIndex].fileIndex;
  }
  return index == kExchangeNone ? nullptr : &files[index];
}

Status ParseExchangeDocument(const std::string& text, const std::string& source, ExchangeData& document,
                             const ExchangeReadOptions& options) {
  document = ExchangeData();
  try {
    Reader reader(source, options);
    if (!reader.ok()) return reader.OutOfMemory();
    // Handed over in pieces, as a file is read, so that both ways meet the
    // same parser.
    size_t at = 0;
    do {
      const size_t size = std::min(reader.NextPiece(kPiece), text.size() - at);
      void* buffer = reader.Buffer(size == 0 ? 1 : size);
      if (!buffer) return reader.OutOfMemory();
      std::memcpy(buffer, text.data() + at, size);
      at += size;
      if (!reader.Parse(size, at == text.size())) return reader.status();
    } while (at < text.size());
    return reader.Finish(document);
  } catch (const std::bad_alloc&) {
    document = ExchangeData();
    return Status::Error(E_OUTOFMEMORY, source + ": out of memory while reading the document");
  }
}

Status ReadExchangeDocument(const MORUnicodeString& path, ExchangeData& document, std::string* readPath,
                            const ExchangeReadOptions& options) {
  document = ExchangeData();
  // "\\" counts as a separator, as in the library's paths.
  std::string file = path.str();
  std::replace(file.begin(), file.end(), '\\', '/');
  if (file.empty()) return Status::Error(E_INVALIDARG, "no document named");

  Env& env = *CurrentEnv();
  FileInfo info;
  Status looked = Look(env, file, info);
  if (!looked.ok()) return looked;
  // A folder's document is a file: anything else standing there (a FIFO
  // above all, which would wait for a writer) is refused before it is opened.
  // A FIFO or device named on purpose is read as a stream.
  const bool inFolder = info.directory;
  if (inFolder) {
    file += (file.back() == '/' ? "" : "/");
    file += "TARNXML.xml";
    looked = Look(env, file, info);
    if (!looked.ok()) return looked;
  }
  if (readPath) *readPath = file;
  if (info.directory || (inFolder && !info.regular))
    return Status::Error(E_FAIL, file + ": is not a regular file" +
                                     (info.fifo        ? std::string(" (a FIFO)")
                                      : info.directory ? std::string(" (a folder)")
                                                       : std::string()));

  Status status;
  try {
    status = Stream(env, file, options, document);
  } catch (const std::bad_alloc&) {
    status = Status::Error(E_OUTOFMEMORY, file + ": out of memory while reading the document");
  }
  if (!status.ok()) document = ExchangeData();
  return status;
}

}  // namespace tarnxml
