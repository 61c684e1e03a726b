#include "views/exchange_parse.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "views/exchange_cycles.h"
#include "views/exchange_messages.h"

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

const char* Attribute(const char** attributes, const char* name) {
  for (size_t i = 0; attributes[i]; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  }
  return nullptr;
}

// The fewest bytes a node element takes (<Product id="a"/>) and a text
// (<ID>a</ID>, or a=" " with its attribute).
constexpr uint64_t kSmallestNode = 17;
constexpr uint64_t kSmallestText = 5;

}  // namespace

const char* ExchangeNodeTag(ExchangeNodeKind kind) {
  for (const KindName& entry : kKinds) {
    if (entry.kind == kind) return entry.tag;
  }
  return "";
}

ExchangeParser::ExchangeParser(const std::string& source, const ExchangeReadOptions& options)
    : _source(source), _options(options) {
  // The document is taken as UTF-8, whatever its declaration says: the
  // builder writes nothing else.
  _parser = XML_ParserCreate("UTF-8");
  if (_parser) {
    XML_SetUserData(_parser, this);
    XML_SetElementHandler(_parser, &ExchangeParser::OnStart, &ExchangeParser::OnEnd);
    XML_SetCharacterDataHandler(_parser, &ExchangeParser::OnText);
  }
}

ExchangeParser::~ExchangeParser() {
  if (_parser) XML_ParserFree(_parser);
}

size_t ExchangeParser::NextPiece(size_t least) const {
  const uint64_t waiting = _fed - std::min(_fed, _consumed);
  const uint64_t most = static_cast<uint64_t>(INT32_MAX / 2);
  return static_cast<size_t>(std::min(most, std::max<uint64_t>(least, waiting)));
}

void ExchangeParser::Expect(uint64_t size) {
  const uint64_t most = std::min<uint64_t>(size / kSmallestNode + 1, kExchangeNone - 2);
  // A text takes at least the bytes of its element or attribute: <ID>a</ID>.
  const uint64_t texts = std::min<uint64_t>(size / kSmallestText + 1, UINT32_MAX - 2);
  try {
    _doc.nodes.reserve(static_cast<size_t>(most));
    _ties.pending.reserve(static_cast<size_t>(most));
    _ties.nodeOfText.reserve(static_cast<size_t>(texts + texts / 2));
    _doc.texts.Reserve(static_cast<size_t>(texts), static_cast<size_t>(std::min<uint64_t>(size, UINT32_MAX)));
  } catch (const std::exception&) {
    std::vector<ExchangeNode>().swap(_doc.nodes);
    std::vector<PendingTies>().swap(_ties.pending);
    std::vector<ExchangeIndex>().swap(_ties.nodeOfText);
  }
}

bool ExchangeParser::Parse(size_t size, bool last) {
  if (!ok()) return false;
  _fed += size;
  if (XML_ParseBuffer(_parser, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
    if (_status.ok()) {
      _status = Fail(Line(), std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(_parser)));
    }
    return false;
  }
  return true;
}

ViewStatus ExchangeParser::Finish(ExchangeData& out) {
  if (!ok()) return _status;
  if (!_sawProductStructure) {
    const char* what = "the document has no product structure (no \"ProductStructure\" element)";
    return _rootLine ? Fail(*_rootLine, what) : ViewStatus::InFile(E_FAIL, _source, what);
  }
  ViewStatus status = ResolveExchangeTies(_source, _ties, _doc);
  if (status.ok()) status = CheckExchangeCycles(_source, _doc);
  if (!status.ok()) return status;
  _doc.texts.Seal();
  out = std::move(_doc);
  return ViewStatus::OK();
}

ViewStatus ExchangeParser::OutOfMemory() const {
  return ViewStatus::InFile(E_OUTOFMEMORY, _source, "out of memory while reading the document");
}

ViewStatus ExchangeParser::Fail(uint32_t line, std::string what) const {
  return ViewStatus::AtLine(E_FAIL, _source, line, std::move(what));
}

// Stops the parse with `status`.
void ExchangeParser::Stop(ViewStatus status) {
  if (_status.ok()) _status = std::move(status);
  XML_StopParser(_parser, XML_FALSE);
}

ExchangeText ExchangeParser::Intern(std::string_view text) {
  ExchangeText number = 0;
  if (!_doc.texts.Intern(text, number)) throw std::bad_alloc();
  return number;
}

void ExchangeParser::AddAttributes(const char** attributes, std::vector<ExchangeItem>& to, const char* skip) {
  for (size_t i = 0; attributes[i]; i += 2) {
    if (skip && std::strcmp(attributes[i], skip) == 0) continue;
    _scratch.assign("@");
    _scratch += attributes[i];
    to.push_back({Intern(_scratch), Intern(attributes[i + 1])});
  }
}

// How far the parser has got through the input: the end of the last
// element tag or text it reported.
void ExchangeParser::NoteProgress() {
  const XML_Index at = XML_GetCurrentByteIndex(_parser);
  if (at >= 0) _consumed = static_cast<uint64_t>(at) + static_cast<uint64_t>(XML_GetCurrentByteCount(_parser));
}

void XMLCALL ExchangeParser::OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  ExchangeParser* self = static_cast<ExchangeParser*>(data);
  self->NoteProgress();
  try {
    self->Start(name, attributes);
  } catch (const std::bad_alloc&) {
    self->Stop(self->OutOfMemory());
  }
}

void XMLCALL ExchangeParser::OnEnd(void* data, const XML_Char* name) {
  ExchangeParser* self = static_cast<ExchangeParser*>(data);
  self->NoteProgress();
  try {
    self->End(name);
  } catch (const std::bad_alloc&) {
    self->Stop(self->OutOfMemory());
  }
}

void XMLCALL ExchangeParser::OnText(void* data, const XML_Char* text, int length) {
  ExchangeParser* self = static_cast<ExchangeParser*>(data);
  self->NoteProgress();
  if (self->_depth != self->_textDepth) return;
  try {
    self->_text.append(text, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    self->Stop(self->OutOfMemory());
  }
}

void ExchangeParser::Start(const char* name, const char** attributes) {
  ++_depth;
  switch (_depth) {
    case 1:
      _rootLine = Line();
      if (std::strcmp(name, "TARNXML") != 0) {
        return Stop(Fail(*_rootLine, "the root element is " + ExchangeQuoted(name) + ", not \"TARNXML\""));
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

void ExchangeParser::StartTopLevel(const char* name, const char** attributes) {
  const bool product = std::strcmp(name, "ProductStructure") == 0;
  if (product || std::strcmp(name, "MultiStructure") == 0) {
    bool& seen = product ? _sawProductStructure : _sawMultiStructure;
    if (seen) return Stop(Fail(Line(), "a second " + ExchangeQuoted(name) + " element"));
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
  Stop(Fail(Line(), "unknown element " + ExchangeQuoted(name) + " under \"TARNXML\""));
}

void ExchangeParser::StartNode(const char* name, const char** attributes) {
  if (!_inContainer) return;
  _node = ExchangeNode();
  _node.container = _container;
  _node.line = static_cast<uint32_t>(Line());
  if (!KindOfTag(name, _node.kind)) {
    return Stop(Fail(Line(), "unknown element " + ExchangeQuoted(name) + " under " + ExchangeQuoted(_containerName)));
  }
  const char* id = Attribute(attributes, "id");
  if (!id || !*id) return Stop(Fail(Line(), ExchangeQuoted(name) + " element without \"id\""));
  _node.id = Intern(id);
  const ExchangeIndex earlier = _ties.NodeNamed(_node.id);
  if (earlier != kExchangeNone) {
    return Stop(Fail(Line(), "the id " + ExchangeQuoted(id) + " is given twice (first on line " +
                                 std::to_string(_doc.nodes[earlier].line) + ")"));
  }
  _nodeTies = PendingTies();
  _nodeFields = 0;
  _uniqueIdSet = false;
  _nodeItems.clear();
  if (_options.items) AddAttributes(attributes, _nodeItems, "id");
  _inNode = true;
}

// Starts gathering the text of a child of a node or a file.
void ExchangeParser::StartField(const char* name) {
  _text.clear();
  _textDepth = _depth;
  _field = FieldOf(name, _inFile);
}

// The field a child element of a node (or, `inFile`, of a file) gathers.
// Told by the name's length first: a field element starts for nearly every
// text of the document.
ExchangeParser::Field ExchangeParser::FieldOf(const char* name, bool inFile) {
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
bool ExchangeParser::First(unsigned& seen, Field field) {
  unsigned bit = 1u << static_cast<unsigned>(field);
  if (seen & bit) return false;
  seen |= bit;
  return true;
}

void ExchangeParser::End(const char* name) {
  const unsigned depth = _depth--;
  if (depth == 4 && _inNode) return EndNodeField(name);
  if (depth == 3 && _inFile) return EndFileField();
  if (depth == 3 && _inNode) return EndNode();
  if (depth == 2 && _inFile) return EndFile();
  if (depth == 2) _inContainer = false;
}

// `name` is the field element's own (expat hands the end of an element
// its name).
void ExchangeParser::EndNodeField(const char* name) {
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
      if (first) _nodeTies.owned = Intern(_text);
      return;
    case Field::kInstancing:
      if (first) _nodeTies.instancing = Intern(_text);
      return;
    case Field::kFileRef:
      if (first) _nodeTies.fileRef = Intern(_text);
      return;
    default:
      break;
  }
  if (_options.items && std::strcmp(name, "UniqueID") != 0) _nodeItems.push_back({Intern(name), Intern(_text)});
}

void ExchangeParser::EndFileField() {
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

void ExchangeParser::EndNode() {
  _inNode = false;
  if (_doc.nodes.size() >= kExchangeNone - 1) throw std::bad_alloc();
  const ExchangeIndex index = static_cast<ExchangeIndex>(_doc.nodes.size());
  std::vector<ExchangeIndex>& nodeOfText = _ties.nodeOfText;
  if (nodeOfText.size() <= _node.id) nodeOfText.resize(_doc.texts.Count() + _doc.texts.Count() / 2, kExchangeNone);
  nodeOfText[_node.id] = index;
  if (_options.items) {
    _node.firstItem = static_cast<uint32_t>(_doc.items.size());
    _node.itemCount = static_cast<uint32_t>(_nodeItems.size());
    _doc.items.insert(_doc.items.end(), _nodeItems.begin(), _nodeItems.end());
  }
  _doc.nodes.push_back(_node);
  _ties.pending.push_back(_nodeTies);
}

void ExchangeParser::EndFile() {
  _inFile = false;
  std::vector<ExchangeIndex>& fileOfText = _ties.fileOfText;
  if (fileOfText.size() <= _file.id) fileOfText.resize(_doc.texts.Count() + _doc.texts.Count() / 2, kExchangeNone);
  ExchangeIndex& slot = fileOfText[_file.id];
  if (slot != kExchangeNone) {
    return Stop(Fail(_file.line, "the \"File\" id " + ExchangeQuoted(_doc.Text(_file.id)) +
                                     " is given twice (first on line " + std::to_string(_doc.files[slot].line) + ")"));
  }
  slot = static_cast<ExchangeIndex>(_doc.files.size());
  _doc.files.push_back(_file);
}

}  // namespace tarnxml
