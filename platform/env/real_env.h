// What the real envs of both systems (posix_env.h, windows_env.h) share:
// reading an open file whole, and writing one trace line whole.
#ifndef TARNXML_PLATFORM_ENV_REAL_ENV_H
#define TARNXML_PLATFORM_ENV_REAL_ENV_H

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/env/env.h"

namespace tarnxml {

// Reads what is left of an open file into `contents` (cleared on failure)
// through `read`, a Status(char* buffer, size_t size, size_t& got) that
// gives `got` 0 at the end. `size` is what the file's information tells of
// its length: with `upToSize` the reading stops once that many bytes are in
// (no read that only finds the end), so that the contents are those the
// information describes.
template <typename Read>
Status ReadWhole(uint64_t size, bool upToSize, std::string& contents, Read read) {
  Status status;
  try {
    if (size > 0) contents.reserve(static_cast<size_t>(size));
    char buffer[65536];
    for (;;) {
      if (upToSize && size > 0 && contents.size() >= size) break;
      size_t got = 0;
      status = read(buffer, sizeof buffer, got);
      if (!status.ok() || got == 0) break;
      contents.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    status = Status{E_OUTOFMEMORY, std::string()};
  } catch (const std::length_error&) {
    status = Status{E_OUTOFMEMORY, std::string()};
  }
  if (!status.ok()) {
    contents.clear();
    contents.shrink_to_fit();
  }
  return status;
}

// Writes `line` and its line break in one piece (which keeps lines whole when
// several threads trace) through `write`, a bool(const char* data, size_t
// size, size_t& written) that may write less than it is given; a line that
// cannot be made or written is dropped.
template <typename Write>
void WriteLine(const std::string& line, Write write) {
  std::string text;
  try {
    text.reserve(line.size() + 1);
    text = line;
    text += '\n';
  } catch (const std::bad_alloc&) {
    return;
  }
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    size_t written = 0;
    if (!write(data, left, written) || written == 0) return;
    data += written;
    left -= written;
  }
}

}  // namespace tarnxml

#endif
