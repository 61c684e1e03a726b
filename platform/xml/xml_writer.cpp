// The file writer of the XML document service.
//
// The document's serialiser puts its bytes into a piece sink, which hands
// them in large pieces to the current tarnxml::Env, so that every write is
// checked and a test can make any step fail. The document is written to a
// hidden temporary file beside the target and renamed into place only once it
// is complete and synced: a reader never sees half a document, and a failed
// write leaves the earlier document as it was.
#include "platform/xml/xml_writer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/diag/progress.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/text/ascii.h"
#include "platform/xml/temporary_name.h"

namespace tarnxml {

namespace {

constexpr int kMaxIndentation = 16;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string Reason(const Status& status) { return status.message.empty() ? std::string("failed") : status.message; }

size_t g_spoolHoldBytes = size_t(1) << 20;

}  // namespace

// Messages name the path as the system spells it, never with the internal
// "\\" join.
XmlFileWrite::XmlFileWrite(const MORUnicodeString& path)
    : _given(ToSystemPath(path)), _target(_given), _sink(nullptr) {}

XmlFileWrite::~XmlFileWrite() {
  _sink.SetFile(nullptr);
  _file.reset();
  if (_created && !_settled) CurrentEnv()->RemoveFile(_temporary);
}

void XmlFileWrite::Fail(HRESULT hr, const std::string& reason) {
  if (failed()) return;
  _failure = FAILED(hr) ? hr : E_FAIL;
  try {
    _reason = reason;
  } catch (...) {
    _reason.clear();  // told as "failed"
  }
}

void XmlFileWrite::FailOutOfMemory() noexcept {
  if (failed()) return;
  _failure = E_OUTOFMEMORY;
  _reason.clear();
}

void XmlFileWrite::Begin() {
  size_t slash = _target.rfind('/');
  _fileName = slash == std::string::npos ? _target : _target.substr(slash + 1);
  if (_fileName.empty() || _fileName == "." || _fileName == "..") {
    _failure = E_INVALIDARG;
    _reason = "the path names no file";
    return;
  }
  _folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : _target.substr(0, slash);
  _temporary =
      slash == std::string::npos ? TemporaryName(_fileName) : _target.substr(0, slash + 1) + TemporaryName(_fileName);

  HRESULT hr = PlatformCall(Call::kFileCreate);
  if (FAILED(hr)) return Fail(hr, "cannot create \"" + _temporary + "\"");
  Status status = CurrentEnv()->NewWritableFile(_temporary, _file);
  if (!status.ok() || !_file) {
    _file.reset();
    return Fail(status.ok() ? E_FAIL : status.code, Reason(status));
  }
  _created = true;
  _sink.SetFile(_file.get());
  _sink.Put(kDeclaration, sizeof kDeclaration - 1);
}

HRESULT XmlFileWrite::Report(HRESULT hr, const std::string& reason) {
  ReportError("cannot write the XML document \"" + _given + "\": " + reason);
  return FAILED(hr) ? hr : E_FAIL;
}

void XmlFileWrite::RemoveTemporary() {
  _sink.SetFile(nullptr);
  _file.reset();  // closes without checking: the file is thrown away
  _settled = true;
  if (!_created) return;
  Status removed;
  HRESULT call = PlatformCall(Call::kFileRemove);
  if (SUCCEEDED(call)) removed = CurrentEnv()->RemoveFile(_temporary);
  if (FAILED(call) || !removed.ok()) {
    ReportError("cannot remove the temporary file \"" + _temporary + "\"" +
                (removed.ok() ? std::string() : ": " + removed.message));
  }
}

// Drops the temporary file and reports the failure; the target is untouched.
HRESULT XmlFileWrite::Abandon(HRESULT hr, const std::string& reason) {
  HRESULT result = Report(hr, reason);
  RemoveTemporary();
  return result;
}

void XmlFileWrite::Cancel() {
  if (!_settled) RemoveTemporary();
}

HRESULT XmlFileWrite::Complete() {
  if (_settled) return Report(E_FAIL, "the write was ended already");
  if (FAILED(_failure)) {
    const std::string reason = !_reason.empty()            ? _reason
                               : _failure == E_OUTOFMEMORY ? std::string("out of memory")
                                                           : std::string("failed");
    if (!_created) {
      _settled = true;
      return Report(_failure, reason);
    }
    return Abandon(_failure, reason);
  }
  _sink.Flush();
  if (!_sink.status().ok()) return Abandon(_sink.status().code, Reason(_sink.status()) + " (\"" + _temporary + "\")");

  HRESULT hr = PlatformCall(Call::kFileSync);
  if (FAILED(hr)) return Abandon(hr, "cannot sync \"" + _temporary + "\"");
  Status status = _file->Sync();
  if (!status.ok()) return Abandon(status.code, Reason(status));

  hr = PlatformCall(Call::kFileClose);
  if (FAILED(hr)) return Abandon(hr, "cannot close \"" + _temporary + "\"");
  status = _file->Close();
  if (!status.ok()) return Abandon(status.code, Reason(status));
  _sink.SetFile(nullptr);
  _file.reset();

  // The last moment a stopped build can still leave the folder as it was:
  // a stop that came while the file was synced is honoured here.
  if (ProgressStopped()) return Abandon(E_FAIL, "the build was stopped");

  hr = PlatformCall(Call::kFileRename);
  if (FAILED(hr)) return Abandon(hr, "cannot rename \"" + _temporary + "\" to \"" + _target + "\"");
  Env* env = CurrentEnv();
  status = env->RenameFile(_temporary, _target);
  if (!status.ok()) return Abandon(status.code, Reason(status));
  _settled = true;

  // The document is in place. If the folder cannot be synced its entry may
  // not survive a crash; the file itself is complete, so the write stands.
  hr = PlatformCall(Call::kDirSync);
  if (SUCCEEDED(hr)) {
    status = env->SyncDirectory(_folder);
    if (!status.ok()) hr = status.code;
  }
  if (FAILED(hr)) {
    ReportWarning(MessageKind::Other, "the XML document \"" + _given + "\" was written but its folder \"" + _folder +
                                          "\" could not be synced" +
                                          (status.ok() ? std::string() : ": " + status.message));
  }
  return S_OK;
}

size_t XmlSpool::holdBytes() { return g_spoolHoldBytes; }
void XmlSpool::setHoldBytes(size_t bytes) { g_spoolHoldBytes = bytes; }

Status XmlSpool::Append(const char* data, size_t length) {
  if (!_file && _held.size() + length <= g_spoolHoldBytes) {
    _held.append(data, length);
    return Status::OK();
  }
  if (!_file) {
    HRESULT hr = PlatformCall(Call::kFileCreate);
    if (FAILED(hr)) return Status::Error(hr, "cannot create a scratch file in \"" + _folder + "\"");
    Status status = CurrentEnv()->NewScratchFile(_folder, _file);
    if (!status.ok() || !_file) {
      _file.reset();
      return status.ok() ? Status::Error(E_FAIL, "cannot create a scratch file in \"" + _folder + "\"") : status;
    }
    std::string held;
    held.swap(_held);
    if (!held.empty()) {
      hr = PlatformCall(Call::kFileWrite);
      if (FAILED(hr)) return Status::Error(hr, "write refused");
      status = _file->Append(held.data(), held.size());
      if (!status.ok()) return status;
    }
  }
  return _file->Append(data, length);
}

Status XmlSpool::Join(XmlFileWrite& write) {
  XmlPieceSink& out = write.sink();
  if (!_file) {
    out.Put(_held.data(), _held.size());
    std::string().swap(_held);
    return out.status();
  }
  std::unique_ptr<WritableFile> file = std::move(_file);
  out.Flush();
  WritableFile* document = write.file();
  if (!document) return out.status();
  HRESULT hr = PlatformCall(Call::kFileCopy);
  if (FAILED(hr)) return Status::Error(hr, "cannot copy the nodes kept aside into the document");
  return CurrentEnv()->AppendFile(*file, *document);
}

XmlPieceSink::XmlPieceSink(WritableFile* file) : _file(file), _buffer(new char[kPieceSize]) {}

void XmlPieceSink::Flush() {
  if (_used == 0) return;
  Emit(_buffer.get(), _used);
  _used = 0;
}

void XmlPieceSink::Spill(const char* data, size_t size) {
  // Fills the piece, hands it over, and so on: every piece but the last is full.
  while (size > 0) {
    size_t room = kPieceSize - _used;
    size_t n = size < room ? size : room;
    std::memcpy(_buffer.get() + _used, data, n);
    _used += n;
    data += n;
    size -= n;
    if (_used == kPieceSize) Flush();
  }
}

void XmlPieceSink::Emit(const char* data, size_t size) {
  if (!_status.ok() || !_file) return;
  // A stopped build writes nothing more: the write is abandoned like a failed one.
  if (ProgressStopped()) {
    _status = Status::Error(E_FAIL, "the build was stopped");
    return;
  }
  HRESULT hr = PlatformCall(Call::kFileWrite);
  if (FAILED(hr)) {
    _status = Status::Error(hr, "write refused");
    return;
  }
  _status = _file->Append(data, size);
}

HRESULT ParseXmlWriteOptions(const MORListValMORUnicodeString& names, const MORListValMORUnicodeString& values,
                             XmlWriteOptions& options) {
  try {
    if (names.Size() != values.Size()) {
      ReportError("XML writer options: " + std::to_string(names.Size()) + " names but " +
                  std::to_string(values.Size()) + " values");
      return E_INVALIDARG;
    }
    for (int i = 1; i <= names.Size(); ++i) {
      const std::string& name = names[i].str();
      const std::string& value = values[i].str();
      if (name == "MOREncoding") {
        if (!EqualsIgnoringAsciiCase(value, "UTF-8")) {
          ReportError("XML writer option MOREncoding: unsupported encoding \"" + value.substr(0, 40) +
                      "\" (only UTF-8 is written)");
          return E_INVALIDARG;
        }
      } else if (name == "MORIndentation") {
        bool digits = !value.empty() && value.size() <= 2;
        for (char c : value) digits = digits && c >= '0' && c <= '9';
        int spaces = digits ? std::stoi(value) : -1;
        if (spaces < 0 || spaces > kMaxIndentation) {
          ReportError("XML writer option MORIndentation: \"" + value.substr(0, 40) +
                      "\" is not a number of spaces from 0 to " + std::to_string(kMaxIndentation));
          return E_INVALIDARG;
        }
        options.indent.assign(static_cast<size_t>(spaces), ' ');
      } else {
        ReportError("XML writer option \"" + name.substr(0, 40) + "\" is unknown");
        return E_INVALIDARG;
      }
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT WriteXmlFile(const std::function<void(XmlPieceSink&)>& content, const MORUnicodeString& path) {
  try {
    XmlFileWrite write(path);
    write.Begin();
    if (!write.failed()) content(write.sink());
    return write.Complete();
  } catch (const std::bad_alloc&) {
    try {
      ReportError("cannot write the XML document \"" + ToSystemPath(path) + "\": out of memory");
    } catch (...) {
    }
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace tarnxml
