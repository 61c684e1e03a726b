// The XML document service, made for documents that are built once, in
// order, and written once: the document, element and text objects behind the
// host's handles, and the document builder.
//
// A document keeps its nodes in a NodeStore; the objects behind the handles
// only name a node by its number. A node is made at the top of its own tree;
// appending it links it below its parent, so a detached element can be
// filled and appended later without anything being copied or moved. The top
// record of every tree counts the node objects alive in that tree: when the
// last one goes and the document does not hold the tree, nothing can reach
// it any more and its records and values are given back for reuse. The
// writer serialises straight from the store into the file writer's pieces.
#include "platform/xml/MORXMLDOM.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/xml/node_store.h"
#include "platform/xml/serialiser.h"
#include "platform/xml/xml_checks.h"
#include "platform/xml/xml_writer.h"

const MORCLSID CLSID_XML4C5_DOM = {"CLSID_XML4C5_DOM"};

namespace tarnxml::dom {
namespace {

// Storage of the node objects (the handles' targets): one or two are made
// and dropped for every element, so a document keeps the blocks of the node
// objects that went and hands them out again. Under AddressSanitizer they go
// straight back to the allocator, so that a node object used after it went is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TARNXML_NODE_BLOCKS_KEPT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNXML_NODE_BLOCKS_KEPT 0
#endif
#endif
#ifndef TARNXML_NODE_BLOCKS_KEPT
#define TARNXML_NODE_BLOCKS_KEPT 1
#endif

// A document written while it is made. The frame (the root and the children
// it had when the write began) is written around the nodes appended to it;
// every frame element has a channel of the nodes appended to it, and the
// root has the last one. The nodes of the first channel go straight into the
// file; those of the others wait in spools (memory, then a scratch file),
// joined at the end, since their place comes after everything of the first. A node is written once it is
// complete (no node object of its tree is left) and all before it in its
// channel are; its records are then given back.
//
// Whatever the writing reports while the nodes are made (a platform call
// refused) is held and told when the write is completed, where a write of
// the whole tree would tell it.
class DocumentStream {
 public:
  // `write` null: nothing is written (complete nodes are let go).
  DocumentStream(NodeStore& store, uint32_t root, const std::string& indent, const MORUnicodeString& path,
                 std::unique_ptr<XmlFileWrite> write)
      : _store(store), _root(root), _path(path), _write(std::move(write)), _layout(store, indent), _heldLog(_held) {
    for (uint32_t c = store.nodes[root].first; c != kNone; c = store.nodes[c].next) _frame.push_back(c);
    _frame.push_back(root);
    _channels.resize(_frame.size());
    for (size_t i = 0; i < _frame.size(); ++i) {
      Channel& channel = _channels[i];
      channel.depth = i + 1 == _frame.size() ? 1 : 2;
      if (i > 0 && _write) {
        channel.layout.reset(new XmlLayout(store, indent));
        channel.layout->AfterTag();
      }
    }
    if (!_write) return;
    ScopedMessageLog hold(&_heldLog);
    _write->Begin();
    XmlPieceSink& out = _write->sink();
    _layout.OpenTag(out, root, 0);
    if (_frame.size() > 1) {
      out.Put('>');
      _layout.OpenTag(out, _frame[0], 1);
    }
  }
  DocumentStream(const DocumentStream&) = delete;
  DocumentStream& operator=(const DocumentStream&) = delete;

  bool open() const { return !_closed; }
  bool writes() const { return _write != nullptr; }
  const MORUnicodeString& path() const { return _path; }
  uint32_t root() const { return _root; }
  // The channel of the nodes appended to `element`, or -1 for an element
  // outside the frame.
  int ChannelOf(uint32_t element) const {
    for (size_t i = 0; i < _frame.size(); ++i)
      if (_frame[i] == element) return static_cast<int>(i);
    return -1;
  }

  // `top` (its `next` holding `channel`) was appended to the frame.
  void Add(int channel, uint32_t top) { _channels[static_cast<size_t>(channel)].waiting.push_back(top); }

  // The last node object of the tree of `top` went. `alone`: no node object
  // is left outside the frame, so that once the nodes waiting are written
  // nothing made since the write began is wanted any more.
  void Ready(uint32_t top, bool alone) {
    if (_closed) {
      _store.FreeTree(top);
      return;
    }
    Channel& channel = _channels[_store.nodes[top].next];
    if (channel.waiting.front() != top) return;  // written when those before it are
    ScopedMessageLog hold(&_heldLog);
    Drain(channel, false, alone);
  }

  // The whole document: the nodes still waiting, the end of the frame and
  // the spools, then the file into place.
  HRESULT Complete() {
    _closed = true;
    Replay();
    if (!_write) return S_OK;
    XmlPieceSink& out = _write->sink();
    try {
      for (Channel& channel : _channels) Drain(channel, true, false);
      const size_t last = _frame.size() - 1;
      for (size_t i = 0; i < _frame.size(); ++i) {
        Channel& channel = _channels[i];
        if (i > 0 && i < last) _layout.OpenTag(out, _frame[i], 1);
        if (i > 0 && channel.any) {
          if (i < last) out.Put('>');
          channel.sink->Flush();
          if (!channel.sink->status().ok()) FailSpool(channel, channel.sink->status());
          if (!_write->failed()) {
            const Status joined = channel.spool->Join(*_write);
            if (!joined.ok()) FailSpool(channel, joined);
          }
          _layout.flags = channel.layout->flags;
        }
        if (i == last) break;
        if (channel.any)
          _layout.CloseTag(out, _frame[i], 1);
        else
          out.Put(" />", 3);
      }
      if (_frame.size() == 1 && !_channels[0].any) {
        out.Put(" />", 3);
      } else {
        _layout.CloseTag(out, _root, 0);
      }
      _layout.End(out);
    } catch (const std::bad_alloc&) {
      _write->FailOutOfMemory();
    }
    RemoveSpools();
    return _write->Complete();
  }

  void Cancel() {
    if (_closed) return;
    _closed = true;
    _held.clear();
    RemoveSpools();
    if (_write) _write->Cancel();
  }

 private:
  struct Channel {
    unsigned depth = 1;
    std::deque<uint32_t> waiting;
    bool any = false;  // a node was written
    // Not the first channel: where its nodes wait.
    std::unique_ptr<XmlSpool> spool;
    std::unique_ptr<XmlPieceSink> sink;
    std::unique_ptr<XmlLayout> layout;
  };

  // Writes the channel's nodes from the first that are complete (`all`:
  // every one), giving their records back: all at once (the store rewound
  // to where it stood when the write began) when nothing else made since is
  // left, which is the way of a document made node by node.
  void Drain(Channel& channel, bool all, bool alone) {
    while (!channel.waiting.empty()) {
      const uint32_t top = channel.waiting.front();
      if (!all && (_store.nodes[top].parent & kCountMask) != 0) return;
      channel.waiting.pop_front();
      try {
        if (_write && !_write->failed()) Put(channel, top);
      } catch (const std::bad_alloc&) {
        _write->FailOutOfMemory();
      }
      if (alone && NothingWaits()) {
        _store.Rewind();
      } else if ((_store.nodes[top].parent & kCountMask) == 0) {
        _store.FreeTree(top);
      } else {
        // Still held: given back when its last node object goes.
        _store.nodes[top].parent &= ~kStreamBit;
      }
    }
  }

  bool NothingWaits() const {
    for (const Channel& channel : _channels)
      if (!channel.waiting.empty()) return false;
    return true;
  }

  void Put(Channel& channel, uint32_t top) {
    if (&channel == &_channels[0]) {
      XmlPieceSink& out = _write->sink();
      if (!channel.any) out.Put('>');  // the start tag of the frame element was left open
      channel.any = true;
      _layout.Tree(out, top, channel.depth);
      return;
    }
    if (!channel.spool) {
      channel.spool.reset(new XmlSpool(_write->folder()));
      channel.sink.reset(new XmlPieceSink(channel.spool.get()));
    }
    channel.any = true;
    channel.layout->Tree(*channel.sink, top, channel.depth);
    if (!channel.sink->status().ok()) FailSpool(channel, channel.sink->status());
  }

  void FailSpool(Channel& channel, const Status& status) {
    _write->Fail(status.code, (status.message.empty() ? std::string("failed") : status.message));
    (void)channel;
  }

  // The spools' scratch files go with them.
  void RemoveSpools() {
    for (Channel& channel : _channels) {
      channel.sink.reset();
      channel.spool.reset();
    }
  }

  void Replay() {
    std::vector<tarnxml::Message> held;
    held.swap(_held);
    for (const tarnxml::Message& m : held) {
      if (m.severity == tarnxml::Severity::Error)
        ReportError(m.file, m.line, m.text);
      else
        ReportWarning(m.kind, m.file, m.line, m.text);
    }
  }

  NodeStore& _store;
  uint32_t _root;
  MORUnicodeString _path;
  std::unique_ptr<XmlFileWrite> _write;
  XmlLayout _layout;
  std::vector<uint32_t> _frame;
  std::vector<Channel> _channels;
  std::vector<tarnxml::Message> _held;
  MessageLog _heldLog;
  bool _closed = false;
};

class XmlDocument final : public RefCounted<MORIDOMDocument> {
 public:
  XmlDocument() = default;
  ~XmlDocument() override {
    _stream.reset();
    while (_blocks) {
      Block* next = _blocks->next;
      ::operator delete(_blocks);
      _blocks = next;
    }
  }

  HRESULT QueryInterface(const MORIID& iid, void** out) override;
  HRESULT appendChild(MORIDOMNode* child) override;
  HRESULT createElement(const MORUnicodeString& name, MORIDOMElement_var& element) override;
  HRESULT createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) override;

  // Appends the tree of `child` below element `parent`; the checks and
  // messages of appendChild.
  HRESULT Attach(uint32_t parent, MORIDOMNode* child);
  HRESULT SetAttribute(uint32_t element, const std::string& name, const std::string& value);
  // A new element `name` below `parent`, holding the text `value` or (with
  // `attrName`) carrying the attribute with `value`, made with no object.
  HRESULT AppendItem(uint32_t parent, const std::string& name, const std::string* attrName, const std::string& value);
  HRESULT SetText(uint32_t text, const std::string& value) {
    return _store.SetText(text, value) ? S_OK : E_OUTOFMEMORY;
  }
  // A node object of `node` went: the node's tree is given back when it
  // was the last one of that tree and the document does not hold the tree.
  void ObjectGone(uint32_t node);
  bool IsText(uint32_t node) const { return _store.nodes[node].name == kTextName; }
  bool IsAttached(uint32_t node) const {
    uint32_t parent = _store.nodes[node].parent;
    return !(parent & kTopBit) || (parent & (kHeldBit | kStreamBit));
  }
  std::string Describe(uint32_t node) const {
    return IsText(node) ? std::string("text node") : "element \"" + _store.names.Name(_store.nodes[node].name) + "\"";
  }
  const NodeStore& store() const { return _store; }

  // The write while the document is made (see MORIXMLDOMDocumentBuilder).
  HRESULT BeginStream(uint32_t root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                      const MORListValMORUnicodeString* values);
  DocumentStream* stream() { return _stream.get(); }
  // Whether no node object is alive outside the frame of the stream but
  // `going` ones whose last release is under way.
  bool Alone(unsigned long going) const {
    return !_documentElementSinceStream && _nodeObjects - going == (_store.nodes[_stream->root()].parent & kCountMask);
  }
  HRESULT CompleteStream();

  // Node objects' storage; their count holds one reference on the document.
  void* TakeBlock(size_t size);
  void GiveBlock(void* block);
  void AddNodeObject() {
    if (_nodeObjects++ == 0) AddRef();
  }
  void RemoveNodeObject() {
    if (--_nodeObjects == 0) Release();  // may delete the document
  }

 private:
  // The checks appendChild makes of every node it is given to append: one
  // of this document's, at the top of its own tree. Its number in `index`.
  HRESULT CheckDetached(MORIDOMNode* child, uint32_t& index) const;
  // A new node, its value `text` (for a text node), and its object.
  template <class Object>
  Object* MakeNode(uint32_t name, const std::string& text);

  struct Block {
    Block* next;
  };
  NodeStore _store;
  std::unique_ptr<DocumentStream> _stream;
  // Options of beginWrite that write() refuses, with their messages.
  HRESULT _optionsFailure = S_OK;
  std::vector<tarnxml::Message> _optionsMessages;
  bool _hasDocumentElement = false;
  // A document element was set after the stream began: the store is never
  // rewound, since that element lives above the mark.
  bool _documentElementSinceStream = false;
  unsigned long _nodeObjects = 0;
  Block* _blocks = nullptr;
};

void* XmlDocument::TakeBlock(size_t size) {
  if (TARNXML_NODE_BLOCKS_KEPT && _blocks) {
    Block* block = _blocks;
    _blocks = block->next;
    return block;
  }
  return ::operator new(size);
}

void XmlDocument::GiveBlock(void* memory) {
  if (!TARNXML_NODE_BLOCKS_KEPT) {
    ::operator delete(memory);
    return;
  }
  Block* block = static_cast<Block*>(memory);
  block->next = _blocks;
  _blocks = block;
}

void XmlDocument::ObjectGone(uint32_t node) {
  uint32_t top = _store.Top(node);
  Node& t = _store.nodes[top];
  --t.parent;
  if ((t.parent & kCountMask) != 0 || (t.parent & kHeldBit)) return;
  if (t.parent & kStreamBit) {
    // Called as a handle goes: nothing may escape. The stream keeps what
    // went wrong for its write.
    try {
      _stream->Ready(top, Alone(1));
    } catch (...) {
    }
    return;
  }
  // The last node object of a document without a document element: every
  // other tree went when its last object did, so this tree holds every
  // record left, and the stores are emptied whole instead of record by
  // record (the end of every build, just before the document goes).
  if (_nodeObjects == 1 && !_hasDocumentElement) {
    _store.Clear();
    return;
  }
  _store.FreeTree(top);
}

HRESULT AnswerUnknown(MORIUnknown* self, const MORIID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!(iid == IID_MORIUnknown)) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

// The object behind a handle: the document and the node's number. A node has
// one object at most, made with the node.
template <class Interface>
class NodeObject : public Interface {
 public:
  NodeObject(XmlDocument* document, uint32_t index) : _document(document), _index(index) { _document->AddNodeObject(); }
  virtual ~NodeObject() = default;
  NodeObject(const NodeObject&) = delete;
  NodeObject& operator=(const NodeObject&) = delete;

  XmlDocument* document() const { return _document; }
  uint32_t index() const { return _index; }

  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }
  // A plain count: a document and its nodes are used by one thread at a time.
  unsigned long AddRef() override { return ++_refs; }
  unsigned long Release() override {
    unsigned long left = --_refs;
    if (left == 0) {
      XmlDocument* document = _document;
      document->ObjectGone(_index);
      this->~NodeObject();
      document->GiveBlock(this);
      document->RemoveNodeObject();
    }
    return left;
  }

 private:
  XmlDocument* _document;
  uint32_t _index;
  unsigned long _refs = 0;
};

class XmlElement final : public NodeObject<MORIDOMElement> {
 public:
  using NodeObject::NodeObject;

  HRESULT appendChild(MORIDOMNode* child) override {
    return Guarded(Call::kXmlAppendChild, [&] { return document()->Attach(index(), child); });
  }

  HRESULT setAttribute(const MORUnicodeString& name, const MORUnicodeString& value) override {
    return Guarded(Call::kXmlSetAttribute, [&] { return document()->SetAttribute(index(), name.str(), value.str()); });
  }

  HRESULT appendTextElement(const MORUnicodeString& name, const MORUnicodeString& text) override {
    return Guarded(Call::kXmlAppendItem,
                   [&] { return document()->AppendItem(index(), name.str(), nullptr, text.str()); });
  }

  HRESULT appendAttributeElement(const MORUnicodeString& name, const MORUnicodeString& attrName,
                                 const MORUnicodeString& value) override {
    return Guarded(Call::kXmlAppendItem,
                   [&] { return document()->AppendItem(index(), name.str(), &attrName.str(), value.str()); });
  }
};

class XmlText final : public NodeObject<MORIDOMText> {
 public:
  using NodeObject::NodeObject;

  HRESULT appendChild(MORIDOMNode*) override {
    return Guarded(Call::kXmlAppendChild, [] {
      try {
        ReportError("XML appendChild: a text node cannot hold children");
      } catch (...) {
        // The refusal stands without its message.
      }
      return E_FAIL;
    });
  }

  HRESULT setNodeValue(const MORUnicodeString& value) override {
    return Guarded(Call::kXmlSetNodeValue, [&] {
      if (!CheckText(value.str(), "XML text value")) return E_INVALIDARG;
      return document()->SetText(index(), value.str());
    });
  }
};

// The document and node of an interface pointer of this service; false for
// anything else (a node of another implementation, a document).
template <class Object>
bool AsObject(MORIDOMNode* node, XmlDocument*& document, uint32_t& index) {
  if (typeid(*node) != typeid(Object)) return false;
  auto* object = static_cast<Object*>(node);
  document = object->document();
  index = object->index();
  return true;
}
bool AsNode(MORIDOMNode* node, XmlDocument*& document, uint32_t& index) {
  return node && (AsObject<XmlElement>(node, document, index) || AsObject<XmlText>(node, document, index));
}

HRESULT XmlDocument::CheckDetached(MORIDOMNode* child, uint32_t& index) const {
  if (!child) {
    ReportError("XML appendChild: no node to append");
    return E_INVALIDARG;
  }
  XmlDocument* owner = nullptr;
  if (!AsNode(child, owner, index)) {
    ReportError("XML appendChild: the node to append is not an element or text node of this service");
    return E_INVALIDARG;
  }
  if (owner != this) {
    ReportError("XML appendChild: " + owner->Describe(index) + " belongs to another document");
    return E_INVALIDARG;
  }
  if (IsAttached(index)) {
    ReportError("XML appendChild: " + Describe(index) + " is already attached");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT XmlDocument::Attach(uint32_t parent, MORIDOMNode* child) {
  uint32_t index = kNone;
  HRESULT hr = CheckDetached(child, index);
  if (FAILED(hr)) return hr;
  // The child is the top of its own tree: below itself means the parent is
  // in that tree.
  uint32_t top = _store.Top(parent);
  if (top == index) {
    ReportError("XML appendChild: " + Describe(index) + " cannot be appended below itself");
    return E_INVALIDARG;
  }
  Node& c = _store.nodes[index];
  if (_stream) {
    const int channel = _stream->ChannelOf(parent);
    if (channel >= 0) {
      if (!_stream->open()) {
        ReportError("XML appendChild: the document was written already");
        return E_FAIL;
      }
      // The node stays the top of its own tree until it is written.
      c.parent |= kStreamBit;
      c.next = static_cast<uint32_t>(channel);
      _stream->Add(channel, index);
      return S_OK;
    }
  }
  const uint32_t objects = c.parent & kCountMask;
  c.parent = parent;
  _store.Link(parent, index);
  _store.nodes[top].parent += objects;  // the child's objects now keep the parent's tree
  return S_OK;
}

HRESULT XmlDocument::SetAttribute(uint32_t element, const std::string& name, const std::string& value) {
  if (_stream && _stream->ChannelOf(element) >= 0) {
    ReportError("XML setAttribute: element \"" + _store.names.Name(_store.nodes[element].name) +
                "\" is being written and takes no more attributes");
    return E_FAIL;
  }
  uint32_t id = _store.names.Intern(name, "XML attribute name");
  if (id == kNone) return E_INVALIDARG;
  if (!CheckAttributeValue(name, value)) return E_INVALIDARG;
  return _store.SetAttribute(element, id, value) ? S_OK : E_OUTOFMEMORY;
}

HRESULT XmlDocument::AppendItem(uint32_t parent, const std::string& name, const std::string* attrName,
                                const std::string& value) {
  const uint32_t id = _store.names.Intern(name, "XML element name");
  if (id == kNone) return E_INVALIDARG;
  uint32_t attrId = kNone;
  bool plain = false;
  if (attrName) {
    attrId = _store.names.Intern(*attrName, "XML attribute name");
    if (attrId == kNone || !CheckAttributeValue(*attrName, value)) return E_INVALIDARG;
  } else {
    // A plain text is checked and made ready to write in one pass.
    plain = IsPlainText(value.data(), value.size());
    if (!plain && !CheckText(value, "XML text value")) return E_INVALIDARG;
    if (value.size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  }
  int channel = -1;
  if (_stream) {
    channel = _stream->ChannelOf(parent);
    if (channel >= 0 && !_stream->open()) {
      ReportError("XML appendChild: the document was written already");
      return E_FAIL;
    }
  }
  uint32_t element;
  if (attrName) {
    element = _store.NewNode(id);
    _store.nodes[element].parent = kTopBit;  // no object: nothing holds it but its parent
    try {
      if (!_store.SetAttribute(element, attrId, value)) {
        _store.FreeTree(element);
        return E_OUTOFMEMORY;
      }
    } catch (...) {
      _store.FreeTree(element);
      throw;
    }
  } else {
    // The text is kept in the element's own record.
    element = _store.NewItem(id, value, plain);
    if (element == kNone) return E_OUTOFMEMORY;
  }
  if (channel >= 0) {
    _store.nodes[element].parent |= kStreamBit;
    _store.nodes[element].next = static_cast<uint32_t>(channel);
    _stream->Add(channel, element);
    _stream->Ready(element, Alone(0));
    return S_OK;
  }
  _store.nodes[element].parent = parent;
  _store.Link(parent, element);
  return S_OK;
}

template <class Object>
Object* XmlDocument::MakeNode(uint32_t name, const std::string& text) {
  uint32_t node = _store.NewNode(name);
  void* block;
  try {
    if (!text.empty()) _store.SetText(node, text);
    block = TakeBlock(sizeof(Object));
  } catch (...) {
    _store.FreeTree(node);
    throw;
  }
  return ::new (block) Object(this, node);
}

HRESULT XmlDocument::BeginStream(uint32_t root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                                 const MORListValMORUnicodeString* values) {
  if (_stream) {
    ReportError("XML write: the document is being written already");
    return E_FAIL;
  }
  const Node& r = _store.nodes[root];
  if (!(r.parent & kTopBit) || (r.parent & kStreamBit)) {
    ReportError("XML write: the root to write is attached to another element");
    return E_INVALIDARG;
  }
  for (uint32_t c = r.first; c != kNone; c = _store.nodes[c].next) {
    if (_store.nodes[c].name == kTextName || _store.nodes[c].first != kNone) {
      ReportError("XML write: the root's children must be elements without children when the write begins");
      return E_INVALIDARG;
    }
  }
  std::unique_ptr<XmlFileWrite> write;
  XmlWriteOptions options;
  if (names) {
    write.reset(new XmlFileWrite(path));
    std::vector<tarnxml::Message> held;
    HRESULT parsed;
    {
      MessageLog log(held);
      ScopedMessageLog hold(&log);
      parsed = ParseXmlWriteOptions(*names, *values, options);
    }
    if (FAILED(parsed)) {
      // Told by write(), with nothing made.
      _stream.reset(new DocumentStream(_store, root, options.indent, path, nullptr));
      _store.SetMark();
      _optionsFailure = parsed;
      _optionsMessages.swap(held);
      return S_OK;
    }
  }
  _stream.reset(new DocumentStream(_store, root, options.indent, path, std::move(write)));
  _store.SetMark();
  return S_OK;
}

HRESULT XmlDocument::CompleteStream() {
  if (FAILED(_optionsFailure)) {
    _stream->Cancel();
    for (const tarnxml::Message& m : _optionsMessages) ReportError(m.file, m.line, m.text);
    _optionsMessages.clear();
    return _optionsFailure;
  }
  return _stream->Complete();
}

HRESULT XmlDocument::QueryInterface(const MORIID& iid, void** out) { return AnswerUnknown(this, iid, out); }

HRESULT XmlDocument::appendChild(MORIDOMNode* child) {
  return Guarded(Call::kXmlAppendChild, [&] {
    XmlDocument* owner = nullptr;
    uint32_t index = kNone;
    if (AsNode(child, owner, index) && owner->IsText(index)) {
      ReportError("XML appendChild: a document holds only an element");
      return E_INVALIDARG;
    }
    if (_hasDocumentElement) {
      ReportError("XML appendChild: the document already has its document element");
      return E_FAIL;
    }
    HRESULT hr = CheckDetached(child, index);
    if (FAILED(hr)) return hr;
    _store.nodes[index].parent |= kHeldBit;  // the document's element lives as long as the document
    _hasDocumentElement = true;
    if (_stream) _documentElementSinceStream = true;
    return S_OK;
  });
}

HRESULT XmlDocument::createElement(const MORUnicodeString& name, MORIDOMElement_var& element) {
  element = nullptr;
  return Guarded(Call::kXmlCreateElement, [&] {
    uint32_t id = _store.names.Intern(name.str(), "XML element name");
    if (id == kNone) return E_INVALIDARG;
    element = MORIDOMElement_var(MakeNode<XmlElement>(id, std::string()));
    return S_OK;
  });
}

HRESULT XmlDocument::createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) {
  textNode = nullptr;
  return Guarded(Call::kXmlCreateTextNode, [&] {
    if (!CheckText(text.str(), "XML text value")) return E_INVALIDARG;
    if (text.str().size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    textNode = MORIDOMText_var(MakeNode<XmlText>(kTextName, text.str()));
    return S_OK;
  });
}

class XmlBuilder final : public RefCounted<MORIXMLDOMDocumentBuilder> {
 public:
  HRESULT QueryInterface(const MORIID& iid, void** out) override { return AnswerUnknown(this, iid, out); }

  HRESULT createDocument(MORIDOMDocument_var& document) override {
    document = nullptr;
    return Guarded(Call::kXmlCreateDocument, [&] {
      document = MORIDOMDocument_var(new XmlDocument());
      return S_OK;
    });
  }

  HRESULT write(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString& optionNames,
                const MORListValMORUnicodeString& optionValues) override {
    return Guarded(Call::kXmlWrite, [&] {
      XmlElement* element = root && typeid(*root) == typeid(XmlElement) ? static_cast<XmlElement*>(root) : nullptr;
      if (!element) {
        ReportError("cannot write the XML document \"" + path.str() +
                    "\": " + (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      XmlDocument* document = element->document();
      if (DocumentStream* stream = document->stream()) {
        if (stream->root() == element->index() && stream->writes() && stream->open()) {
          if (!(stream->path().str() == path.str())) {
            ReportError("cannot write the XML document \"" + path.str() + "\": it is being written to \"" +
                        stream->path().str() + "\"");
            return E_INVALIDARG;
          }
          return document->CompleteStream();
        }
        if (stream->root() == element->index() || stream->open()) {
          ReportError("cannot write the XML document \"" + path.str() +
                      "\": " + (stream->open() ? "it is being checked, not written" : "it was written already"));
          return E_FAIL;
        }
      }
      XmlWriteOptions options;
      HRESULT hr = ParseXmlWriteOptions(optionNames, optionValues, options);
      if (FAILED(hr)) return hr;
      const NodeStore& store = document->store();
      const uint32_t top = element->index();
      return WriteXmlFile([&](XmlPieceSink& out) { Serialise(store, top, out, options.indent); }, path);
    });
  }

  HRESULT beginWrite(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString& optionNames,
                     const MORListValMORUnicodeString& optionValues) override {
    return Begin(root, path, &optionNames, &optionValues);
  }
  HRESULT beginDiscard(MORIDOMElement* root) override { return Begin(root, MORUnicodeString(), nullptr, nullptr); }

  void cancelWrite(MORIDOMElement* root) override {
    XmlElement* element = AsElement(root);
    if (!element) return;
    try {
      DocumentStream* stream = element->document()->stream();
      if (stream && stream->root() == element->index()) stream->Cancel();
    } catch (...) {
      // Cancelling gives back and removes; a message that cannot be made is dropped.
    }
  }

 private:
  static XmlElement* AsElement(MORIDOMElement* root) {
    return root && typeid(*root) == typeid(XmlElement) ? static_cast<XmlElement*>(root) : nullptr;
  }
  HRESULT Begin(MORIDOMElement* root, const MORUnicodeString& path, const MORListValMORUnicodeString* names,
                const MORListValMORUnicodeString* values) {
    try {
      XmlElement* element = AsElement(root);
      if (!element) {
        ReportError(std::string("cannot begin the XML document's write: ") +
                    (root ? "the root is not an element of this service" : "there is no root element"));
        return E_INVALIDARG;
      }
      return element->document()->BeginStream(element->index(), path, names, values);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

}  // namespace
}  // namespace tarnxml::dom

HRESULT CreateMORIXMLDOMDocumentBuilder(MORIXMLDOMDocumentBuilder_var& builder, const MORCLSID& clsid) {
  builder = nullptr;
  return tarnxml::Guarded(tarnxml::Call::kXmlCreateBuilder, [&] {
    if (&clsid != &CLSID_XML4C5_DOM && !(clsid.name && std::string(clsid.name) == CLSID_XML4C5_DOM.name)) {
      tarnxml::ReportError(std::string("no XML document service for the class id \"") + (clsid.name ? clsid.name : "") +
                           "\"");
      return E_INVALIDARG;
    }
    builder = MORIXMLDOMDocumentBuilder_var(new tarnxml::dom::XmlBuilder());
    return S_OK;
  });
}
