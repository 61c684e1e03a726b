// Inside the XML document service: the file writer behind
// MORIXMLDOMDocumentBuilder::write. Only the platform layer includes this.
#ifndef TARNXML_PLATFORM_XML_XML_WRITER_H
#define TARNXML_PLATFORM_XML_XML_WRITER_H

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/env/env.h"
#include "tarnxml/MORTypes.h"

namespace tarnxml {

struct XmlWriteOptions {
  std::string indent = "  ";  // one level of indentation
};

// Reads the writer options ("MOREncoding", "MORIndentation") into `options`.
// An unknown name, an unsupported value or lists of different sizes fail
// (E_INVALIDARG) with a message.
HRESULT ParseXmlWriteOptions(const MORListValMORUnicodeString& names, const MORListValMORUnicodeString& values,
                             XmlWriteOptions& options);

// Where a document's serialiser puts its bytes: they are gathered into
// pieces of kPieceSize and each full piece is handed to the file through the
// platform seam. A failure is kept, and every later byte is dropped.
class XmlPieceSink {
 public:
  static constexpr size_t kPieceSize = 256 * 1024;

  explicit XmlPieceSink(WritableFile* file);
  XmlPieceSink(const XmlPieceSink&) = delete;
  XmlPieceSink& operator=(const XmlPieceSink&) = delete;

  // `data` may be null when `size` is 0 (an empty value has no storage).
  void Put(const char* data, size_t size) {
    if (size == 0) return;
    if (size <= kPieceSize - _used) {
      std::memcpy(_buffer.get() + _used, data, size);
      _used += size;
    } else {
      Spill(data, size);
    }
  }
  void Put(char c) {
    if (_used == kPieceSize) Flush();
    _buffer[_used++] = c;
  }
  // Hands what is buffered to the file.
  void Flush();
  const Status& status() const { return _status; }

 private:
  void Spill(const char* data, size_t size);
  void Emit(const char* data, size_t size);

  WritableFile* _file;
  std::unique_ptr<char[]> _buffer;
  size_t _used = 0;
  Status _status;
};

// Writes one XML document (the declaration, then what `content` puts into
// the sink) into the file at `path` ("\" or "/" separators). The document
// goes into a temporary file in the target folder, which is synced, closed
// and renamed into place; on any failure the temporary file is removed, an
// earlier file at `path` stays exactly as it was, and the error, with the
// path, is recorded in the message log.
HRESULT WriteXmlFile(const std::function<void(XmlPieceSink&)>& content, const MORUnicodeString& path);

// Replaces the file at `path` with `bytes` (written as they are, with no
// declaration of their own) in the same way: a temporary file beside it,
// synced and renamed into place, so that a reader sees the old file or the
// new one and a failure leaves the old one as it was. The new file keeps
// the permissions of the old one.
HRESULT ReplaceFileWith(const std::string& bytes, const MORUnicodeString& path);

}  // namespace tarnxml

#endif
