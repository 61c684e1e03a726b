/*
 * Records where each line starts in one pass, then answers line queries by binary search.
 */
#include "platform/text/line_table.h"

#include <algorithm>
#include <cstring>

namespace tarnxml {

LineTable::LineTable(const std::string& text) {
  _starts.push_back(0);
  const char* data = text.data();
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    // Line ends are rare among the bytes: find the next one of either kind.
    const void* lf = std::memchr(data + i, '\n', size - i);
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : size;
    const void* cr = std::memchr(data + i, '\r', end - i);
    if (cr) end = static_cast<size_t>(static_cast<const char*>(cr) - data);
    if (end == size) break;
    i = end + 1;
    if (data[end] == '\r' && i < size && data[i] == '\n') ++i;
    _starts.push_back(i);
  }
}

int LineTable::LineOf(size_t offset) const {
  return static_cast<int>(std::upper_bound(_starts.begin(), _starts.end(), offset) - _starts.begin());
}

}  // namespace tarnxml
