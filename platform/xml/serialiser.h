// Inside the XML document service: writing a tree of the document store out
// as XML text. Only the XML room includes this.
#ifndef TARNXML_PLATFORM_XML_SERIALISER_H
#define TARNXML_PLATFORM_XML_SERIALISER_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xml/node_store.h"
#include "platform/xml/xml_writer.h"

namespace tarnxml::dom {

// The layout the document writer always gives: `indent` for each level
// (none when empty), a text-only element on one line, an empty element as
// "<name />". A tag goes on a new line, indented, except right after text,
// so that text stays exactly where it stands. A document can be put out in
// pieces (a tree, an element's start or end tag) as long as one layout
// writes them all in their order.
class XmlLayout {
 public:
  XmlLayout(const NodeStore& store, const std::string& indent) : _store(store), _indent(indent) {}

  // `root` and everything below it, `root` at `depth`.
  void Tree(XmlPieceSink& out, uint32_t root, unsigned depth);
  // "<name" and the attributes of `element` at `depth`: the caller puts
  // ">" or " />" after it.
  void OpenTag(XmlPieceSink& out, uint32_t element, unsigned depth);
  void CloseTag(XmlPieceSink& out, uint32_t element, unsigned depth);
  // The next tag follows a tag (the children of an element written on
  // their own, after its start tag).
  void AfterTag() { flags = kNewline | kIndent; }
  // The line end after the document element.
  void End(XmlPieceSink& out) {
    if (flags & kNewline) out.Put('\n');
  }

 private:
  enum : unsigned { kNewline = 1, kIndent = 2 };
  void StartLine(XmlPieceSink& out, unsigned depth) {
    if (flags & kIndent) {
      const size_t bytes = depth * _indent.size();
      if (_lines.size() < bytes + 1) GrowLines(bytes + 1);
      if (flags & kNewline)
        out.Put(_lines.data(), bytes + 1);
      else
        out.Put(_lines.data() + 1, bytes);
    } else if (flags & kNewline) {
      out.Put('\n');
    }
  }
  void GrowLines(size_t bytes);
  // "<name" and "</name>" of element name `name`, made at its first use.
  struct Tags {
    std::string open;
    std::string close;
  };
  const Tags& TagsOf(uint32_t name) {
    if (name < _tags.size() && !_tags[name].open.empty()) return _tags[name];
    return MakeTags(name);
  }
  const Tags& MakeTags(uint32_t name);
  void PutName(XmlPieceSink& out, uint32_t name) const;

  const NodeStore& _store;
  std::string _indent;
  // A line end and the indentation of every depth reached so far, put in
  // one piece.
  std::string _lines = std::string("\n");
  std::vector<Tags> _tags;

 public:
  // Whether the next start or end tag goes on a new line, indented.
  unsigned flags = kIndent;
};

// Whether `size` bytes of text are plain: ASCII from the space to "~"
// without "&", "<" and ">": text XML can hold, written as it is. (A false
// answer tells nothing: the text is checked and escaped the long way.)
bool IsPlainText(const char* text, size_t size);

// Serialises `root` and everything below it as a whole document element.
void Serialise(const NodeStore& store, uint32_t root, XmlPieceSink& out, const std::string& indent);

}  // namespace tarnxml::dom

#endif
