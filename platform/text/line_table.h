// Line numbers of a text from byte offsets, counted as XML counts them: a
// line ends at a line feed, at a carriage return followed by a line feed (one
// end, not two) and at a carriage return standing alone.
#ifndef TARNXML_PLATFORM_TEXT_LINE_TABLE_H
#define TARNXML_PLATFORM_TEXT_LINE_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace tarnxml {

class LineTable {
 public:
  explicit LineTable(const std::string& text);

  // The line (from 1) that holds byte `offset`; an offset at or past the end
  // is on the last line.
  int LineOf(size_t offset) const;

 private:
  std::vector<size_t> _starts;  // offset of the first byte of every line
};

}  // namespace tarnxml

#endif
