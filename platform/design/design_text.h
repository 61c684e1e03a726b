// The text of a design document before its elements are read: its bytes
// decoded to UTF-8 from the encoding its byte-order mark or declaration
// names, and the checks of well-formedness that pugixml's lenient parser
// leaves to its caller (characters XML does not allow, references that are
// not defined, a declaration out of place or naming another encoding, text
// around the root element, a second root element, entity declarations). Each
// fault found here is one after which nothing more of the document can be
// trusted: the reader stops at it.
#ifndef TARNXML_PLATFORM_DESIGN_DESIGN_TEXT_H
#define TARNXML_PLATFORM_DESIGN_DESIGN_TEXT_H

#include <cstddef>
#include <pugixml.hpp>
#include <string>

#include "platform/text/line_table.h"

namespace tarnxml {

// A fault of the text: the line (0 where none applies) and the reason.
struct DesignTextFault {
  int line = 0;
  std::string reason;
};

// Replaces the references of a raw text (the parser leaves them alone so that
// an undefined one can be refused instead of being kept as plain text) into
// `out`. `attribute` also refuses a raw "<", which XML does not allow in
// attribute values. On a refusal, `reason` says why and `at` gets the offset
// in `raw` of what was refused.
bool DecodeReferences(const char* raw, bool attribute, std::string& out, std::string& reason, size_t& at);

// The bytes of one design document as text. Holds a reference to the bytes,
// which must outlive it.
class DesignText {
 public:
  explicit DesignText(const std::string& bytes) : _bytes(bytes), _text(&bytes), _lines(std::string()) {}
  DesignText(const DesignText&) = delete;
  DesignText& operator=(const DesignText&) = delete;

  // Finds the encoding, leaves the text, as UTF-8, in text() and checks that
  // it holds only characters XML allows. False with the fault otherwise.
  bool Decode(DesignTextFault& fault);
  // The text as UTF-8: the bytes themselves, or their conversion.
  const std::string& text() const { return *_text; }

  int LineOf(ptrdiff_t offset) const { return offset < 0 ? 0 : _lines.LineOf(static_cast<size_t>(offset)); }
  int LineOf(const pugi::xml_node& node) const { return LineOf(node.offset_debug()); }
  // The line of byte `at` of a text node's value, which starts where the
  // node does and keeps its line breaks.
  int LineInText(const pugi::xml_node& node, size_t at) const;
  // The line of the text's end.
  int LastLine() const { return _lines.LineOf(_text->size()); }

  // The fault of a text the parser refused: where it was cut short, what it
  // leaves open, or the parser's own words.
  DesignTextFault Malformed(const pugi::xml_parse_result& parsed) const;
  // The nodes around the root element: the declaration, the document type,
  // comments and processing instructions only; `root` gets the one root
  // element.
  bool CheckProlog(const pugi::xml_document& xml, pugi::xml_node& root, DesignTextFault& fault) const;
  // The references of a text node.
  bool CheckText(const pugi::xml_node& node, DesignTextFault& fault) const;

 private:
  // Decode() before the check of the characters.
  bool Convert(DesignTextFault& fault);
  bool Fail(int line, std::string reason, DesignTextFault& fault) const;

  const std::string& _bytes;
  const std::string* _text;
  std::string _converted;
  LineTable _lines;
  size_t _bomLength = 0;
  // The encoding the declaration names as first read, and whether it names one.
  std::string _declared;
  bool _declares = false;
};

}  // namespace tarnxml

#endif
