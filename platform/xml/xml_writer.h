// Inside the XML document service: the file writer behind
// MORIXMLDOMDocumentBuilder::write. Only the platform layer includes this.
#ifndef TARNXML_PLATFORM_XML_XML_WRITER_H
#define TARNXML_PLATFORM_XML_XML_WRITER_H

#include <cstddef>
#include <cstdint>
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

  // `file` may be null (and be given later): bytes are then dropped.
  explicit XmlPieceSink(WritableFile* file);
  XmlPieceSink(const XmlPieceSink&) = delete;
  XmlPieceSink& operator=(const XmlPieceSink&) = delete;

  // `data` may be null when `size` is 0 (an empty value has no storage).
  void Put(const char* data, size_t size) {
    if (size == 0) return;
    const size_t room = kPieceSize - _used;
    if (size <= 16 && room >= 16) {
      // Most pieces are a name or a short value: copied in two overlapping
      // words instead of a call.
      CopySmall(_buffer.get() + _used, data, size);
      _used += size;
    } else if (size <= room) {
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
  void SetFile(WritableFile* file) { _file = file; }
  const Status& status() const { return _status; }

 private:
  void Spill(const char* data, size_t size);
  void Emit(const char* data, size_t size);
  // 1 to 16 bytes.
  static void CopySmall(char* to, const char* from, size_t size) {
    if (size >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + size - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + size - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + size - 4, &tail, 4);
    } else {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }

  WritableFile* _file;
  std::unique_ptr<char[]> _buffer;
  size_t _used = 0;
  Status _status;
};

// One XML document being written into the file at `path` ("\\" or "/"
// separators). Begin() creates a temporary file in the target folder and
// puts the declaration into sink(); Complete() syncs, closes and renames it
// into place; Cancel() throws it away. Whatever fails on the way (the path,
// the creation, a write) is kept, later bytes are dropped, and the failure is
// reported by Complete() with the path, after removing the temporary file:
// an earlier file at `path` stays exactly as it was. So the bytes can be
// written while the document is made and a failure still reads as the
// failure of the write, at the moment the write is asked for.
class XmlFileWrite {
 public:
  explicit XmlFileWrite(const MORUnicodeString& path);
  XmlFileWrite(const XmlFileWrite&) = delete;
  XmlFileWrite& operator=(const XmlFileWrite&) = delete;
  // Removes the temporary file of a write that was neither completed nor
  // cancelled (an exception cut it short).
  ~XmlFileWrite();

  void Begin();
  // Whether something failed already: nothing more will reach the file.
  bool failed() const { return FAILED(_failure) || !_sink.status().ok(); }
  XmlPieceSink& sink() { return _sink; }
  // The folder of the document, where files of bytes that wait for their
  // place in it are made.
  const std::string& folder() const { return _folder; }
  // The file itself, for bytes that are copied into it rather than put
  // through the sink (flush the sink first); null once the write failed.
  WritableFile* file() { return failed() ? nullptr : _file.get(); }
  // Keeps a failure met outside the sink (`reason` names what failed).
  void Fail(HRESULT hr, const std::string& reason);
  // Keeps the want of memory; makes nothing, so it cannot fail itself.
  void FailOutOfMemory() noexcept;

  HRESULT Complete();
  // Drops the temporary file; reports only when it cannot be removed.
  void Cancel();

  // For bytes that are a whole file of their own (set before Begin): no
  // declaration is put first, and the new file keeps the permissions of the
  // file it replaces.
  void ReplaceKeepingPermissions() {
    _declaration = false;
    _keepPermissions = true;
  }

 private:
  HRESULT Report(HRESULT hr, const std::string& reason);
  HRESULT Abandon(HRESULT hr, const std::string& reason);
  void RemoveTemporary();

  std::string _given;
  std::string _target;
  std::string _folder;
  std::string _fileName;
  std::string _temporary;
  std::unique_ptr<WritableFile> _file;
  XmlPieceSink _sink;
  HRESULT _failure = S_OK;
  std::string _reason;
  bool _created = false;
  bool _settled = false;  // renamed into place, or abandoned
  bool _declaration = true;
  bool _keepPermissions = false;
};

// Bytes whose place in a document comes after bytes not written yet: held
// in memory up to holdBytes(), beyond that in a scratch file of the env (a
// file without a name in `folder`, which nothing outlives: not even a killed
// process leaves it behind). Join() appends them to the document's file.
class XmlSpool : public WritableFile {
 public:
  explicit XmlSpool(std::string folder) : _folder(std::move(folder)) {}
  XmlSpool(const XmlSpool&) = delete;
  XmlSpool& operator=(const XmlSpool&) = delete;

  Status Append(const char* data, size_t length) override;
  Status Sync() override { return Status::OK(); }
  Status Close() override { return Status::OK(); }
  // Appends what the spool holds to `write`'s document: the held bytes
  // through its sink, the scratch file's by a copy into its file (the
  // kernel's, where it can). The spool is empty afterwards.
  Status Join(XmlFileWrite& write);
  bool spilled() const { return _file != nullptr; }

  // How many bytes a spool holds in memory before it takes a file.
  static size_t holdBytes();
  static void setHoldBytes(size_t bytes);

 private:
  std::string _folder;
  std::string _held;
  std::unique_ptr<WritableFile> _file;
};

// Writes one XML document (the declaration, then what `content` puts into
// the sink) into the file at `path`, as XmlFileWrite does, in one call.
HRESULT WriteXmlFile(const std::function<void(XmlPieceSink&)>& content, const MORUnicodeString& path);

// Replaces the file at `path` with `bytes` (written as they are, with no
// declaration of their own) in the same way: a temporary file beside it,
// synced and renamed into place, so that a reader sees the old file or the
// new one and a failure leaves the old one as it was. The new file keeps
// the permissions of the old one.
HRESULT ReplaceFileWith(const std::string& bytes, const MORUnicodeString& path);

}  // namespace tarnxml

#endif
