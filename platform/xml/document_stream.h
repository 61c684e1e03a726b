// A document written while it is made. The frame (the root and the children
// it had when the write began) is written around the nodes appended to it;
// every frame element has a channel of the nodes appended to it, and the
// root has the last one. The nodes of the first channel go straight into the
// file; those of the others wait in spools (memory, then a scratch file),
// joined at the end, since their place comes after everything of the first.
// A node is written once it is complete (no node object of its tree is left)
// and all before it in its channel are; its records are then given back.
//
// Whatever the writing reports while the nodes are made (a platform call
// refused) is held and told when the write is completed, where a write of
// the whole tree would tell it.
#ifndef TARNXML_PLATFORM_XML_DOCUMENT_STREAM_H
#define TARNXML_PLATFORM_XML_DOCUMENT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/xml/node_store.h"
#include "platform/xml/serialiser.h"
#include "platform/xml/xml_writer.h"
#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"

namespace tarnxml::dom {

class DocumentStream {
 public:
  // `write` null: nothing is written (complete nodes are let go).
  DocumentStream(NodeStore& store, uint32_t root, const std::string& indent, const MORUnicodeString& path,
                 std::unique_ptr<XmlFileWrite> write);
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
  void Ready(uint32_t top, bool alone);

  // The whole document: the nodes still waiting, the end of the frame and
  // the spools, then the file into place.
  HRESULT Complete();

  void Cancel();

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
  void Drain(Channel& channel, bool all, bool alone);
  bool NothingWaits() const;
  void Put(Channel& channel, uint32_t top);
  void FailSpool(const Status& status);
  // The spools' scratch files go with them.
  void RemoveSpools();
  // The messages held while the nodes were written, told now.
  void Replay();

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

}  // namespace tarnxml::dom

#endif
