// The write of a document while it is made: the frame's tags around the
// channels, the first channel straight into the file, the others through
// their spools, and the records of every written node given back.
#include "platform/xml/document_stream.h"

#include <new>
#include <utility>

namespace tarnxml::dom {

DocumentStream::DocumentStream(NodeStore& store, uint32_t root, const std::string& indent, const MORUnicodeString& path,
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

void DocumentStream::Ready(uint32_t top, bool alone) {
  if (_closed) {
    _store.FreeTree(top);
    return;
  }
  Channel& channel = _channels[_store.nodes[top].next];
  if (channel.waiting.front() != top) return;  // written when those before it are
  ScopedMessageLog hold(&_heldLog);
  Drain(channel, false, alone);
}

HRESULT DocumentStream::Complete() {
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
        if (!channel.sink->status().ok()) FailSpool(channel.sink->status());
        if (!_write->failed()) {
          const Status joined = channel.spool->Join(*_write);
          if (!joined.ok()) FailSpool(joined);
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

void DocumentStream::Cancel() {
  if (_closed) return;
  _closed = true;
  _held.clear();
  RemoveSpools();
  if (_write) _write->Cancel();
}

void DocumentStream::Drain(Channel& channel, bool all, bool alone) {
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

bool DocumentStream::NothingWaits() const {
  for (const Channel& channel : _channels)
    if (!channel.waiting.empty()) return false;
  return true;
}

void DocumentStream::Put(Channel& channel, uint32_t top) {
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
  if (!channel.sink->status().ok()) FailSpool(channel.sink->status());
}

void DocumentStream::FailSpool(const Status& status) {
  _write->Fail(status.code, (status.message.empty() ? std::string("failed") : status.message));
}

void DocumentStream::RemoveSpools() {
  for (Channel& channel : _channels) {
    channel.sink.reset();
    channel.spool.reset();
  }
}

void DocumentStream::Replay() {
  std::vector<tarnxml::Message> held;
  held.swap(_held);
  for (const tarnxml::Message& m : held) {
    if (m.severity == tarnxml::Severity::Error)
      ReportError(m.file, m.line, m.text);
    else
      ReportWarning(m.kind, m.file, m.line, m.text);
  }
}

}  // namespace tarnxml::dom
