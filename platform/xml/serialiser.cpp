// Writes a tree of the document store straight from its records into the
// file writer's pieces, escaping values eight bytes at a time.
#include "platform/xml/serialiser.h"

#include <cstring>

namespace tarnxml::dom {
namespace {

// Which bytes a value cannot be written as: in text the markup characters
// and the carriage return (a parser would read a raw one back as a line
// feed); in attribute values "&", "<", the quote and the white space a parser
// would turn into spaces.
struct EscapeTable {
  unsigned char text[256] = {};
  unsigned char attribute[256] = {};
  constexpr EscapeTable() {
    for (int c : {'&', '<', '>', '\r'}) text[c] = 1;
    for (int c = 0; c < 32; ++c) attribute[c] = 1;
    for (int c : {'&', '<', '"'}) attribute[c] = 1;
  }
};
constexpr EscapeTable kEscapes;

// Eight bytes at a time: whether a word holds a byte that the text, or an
// attribute value, cannot be written as (exact for "any", not for "which").
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;
inline uint64_t HasZeroByte(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
inline uint64_t HasByte(uint64_t w, unsigned char c) { return HasZeroByte(w ^ (kOnes * c)); }
inline bool TextWordNeedsEscape(uint64_t w) {
  return (HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '>') | HasByte(w, '\r')) != 0;
}
inline bool AttributeWordNeedsEscape(uint64_t w) {
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;  // a byte below 0x20
  return (control | HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '"')) != 0;
}

void PutEscaped(XmlPieceSink& out, const char* text, size_t size, bool attribute) {
  const unsigned char* table = attribute ? kEscapes.attribute : kEscapes.text;
  size_t start = 0;
  size_t i = 0;
  while (i < size) {
    // Words with nothing to escape are passed over whole; the bytes of a
    // word that holds something are looked at one by one.
    size_t end = size;
    if (size - i >= 8) {
      uint64_t word;
      std::memcpy(&word, text + i, sizeof word);
      if (!(attribute ? AttributeWordNeedsEscape(word) : TextWordNeedsEscape(word))) {
        i += 8;
        continue;
      }
      end = i + 8;
    }
    for (; i < end; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (!table[c]) continue;
      out.Put(text + start, i - start);
      start = i + 1;
      switch (c) {
        case '&':
          out.Put("&amp;", 5);
          break;
        case '<':
          out.Put("&lt;", 4);
          break;
        case '>':
          out.Put("&gt;", 4);
          break;
        case '"':
          out.Put("&quot;", 6);
          break;
        default: {
          char reference[5] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
          out.Put(reference, sizeof reference);
        }
      }
    }
  }
  out.Put(text + start, size - start);
}

// The bytes a plain text holds.
struct PlainTable {
  unsigned char plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = 1;
    for (int c : {'&', '<', '>'}) plain[c] = 0;
  }
};
constexpr PlainTable kPlain;

}  // namespace

bool IsPlainText(const char* text, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, text + i, sizeof w);
    const uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;  // a byte below 0x20
    if ((w & kHighs) | control | HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '>') | HasByte(w, 0x7F)) return false;
  }
  for (; i < size; ++i)
    if (!kPlain.plain[static_cast<unsigned char>(text[i])]) return false;
  return true;
}

void XmlLayout::GrowLines(size_t bytes) {
  while (_lines.size() < bytes) _lines += _indent.empty() ? std::string(" ") : _indent;
}

const XmlLayout::Tags& XmlLayout::MakeTags(uint32_t name) {
  if (name >= _tags.size()) _tags.resize(name + 1);
  Tags& tags = _tags[name];
  const std::string& text = _store.names.Name(name);
  tags.open = "<" + text;
  tags.close = "</" + text + ">";
  return tags;
}

void XmlLayout::PutName(XmlPieceSink& out, uint32_t name) const {
  const std::string& text = _store.names.Name(name);
  out.Put(text.data(), text.size());
}

void XmlLayout::OpenTag(XmlPieceSink& out, uint32_t element, unsigned depth) {
  const Node& x = _store.nodes[element];
  StartLine(out, depth);
  flags = kNewline | kIndent;
  const Tags& tags = TagsOf(x.name);
  out.Put(tags.open.data(), tags.open.size());
  for (uint32_t a = x.attrs; a != kNone; a = _store.attrs[a].next) {
    const Attr& attr = _store.attrs[a];
    out.Put(' ');
    PutName(out, attr.name);
    out.Put("=\"", 2);
    PutEscaped(out, LoadPointer(attr.value), attr.length, true);
    out.Put('"');
  }
}

void XmlLayout::CloseTag(XmlPieceSink& out, uint32_t element, unsigned depth) {
  StartLine(out, depth);
  const Tags& tags = TagsOf(_store.nodes[element].name);
  out.Put(tags.close.data(), tags.close.size());
  flags = kNewline | kIndent;
}

void XmlLayout::Tree(XmlPieceSink& out, uint32_t root, unsigned depth) {
  uint32_t n = root;
  do {
    const Node& x = _store.nodes[n];
    if (x.name == kTextName) {
      PutEscaped(out, TextData(x), x.first, false);
      flags = 0;
    } else if (x.name & kInlineTextBit) {
      // An item: its tags and its text.
      StartLine(out, depth);
      const Tags& tags = TagsOf(x.name & kItemNameMask);
      out.Put(tags.open.data(), tags.open.size());
      out.Put('>');
      if (x.name & kPlainTextBit)
        out.Put(TextData(x), x.first);
      else
        PutEscaped(out, TextData(x), x.first, false);
      out.Put(tags.close.data(), tags.close.size());
      flags = kNewline | kIndent;
    } else if (x.attrs == kNone && x.first != kNone && x.first == x.last && _store.nodes[x.first].name == kTextName) {
      // An element that holds one text and no attribute (nearly every item):
      // its three pieces at once.
      StartLine(out, depth);
      const Tags& tags = TagsOf(x.name);
      out.Put(tags.open.data(), tags.open.size());
      out.Put('>');
      const Node& text = _store.nodes[x.first];
      PutEscaped(out, TextData(text), text.first, false);
      out.Put(tags.close.data(), tags.close.size());
      flags = kNewline | kIndent;
    } else {
      OpenTag(out, n, depth);
      if (x.first == kNone) {
        out.Put(" />", 3);
      } else {
        out.Put('>');
        n = x.first;
        ++depth;
        continue;
      }
    }
    // Up to the next sibling, closing each element left on the way.
    while (n != root) {
      const Node& done = _store.nodes[n];
      if (done.next != kNone) {
        n = done.next;
        break;
      }
      n = done.parent;
      --depth;
      CloseTag(out, n, depth);
    }
  } while (n != root);
}

void Serialise(const NodeStore& store, uint32_t root, XmlPieceSink& out, const std::string& indent) {
  XmlLayout layout(store, indent);
  layout.Tree(out, root, 0);
  layout.End(out);
}

}  // namespace tarnxml::dom
