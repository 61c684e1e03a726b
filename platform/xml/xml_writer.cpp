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

namespace tarnxml {

namespace {

constexpr int kMaxIndentation = 16;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A name for the temporary file that no other writer picks: hidden (so the
// folder listing skips it), tied to the target's name, this process and a
// per-process sequence number, with the clock against a reused process id.
std::string TemporaryName(const std::string& fileName) {
  static std::atomic<unsigned long> sequence{0};
  unsigned long n = ++sequence;
  auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[96];
  std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%lu-%llx", static_cast<long>(::getpid()), n, ticks);
  return "." + fileName + suffix;
}

std::string Reason(const Status& status) { return status.message.empty() ? std::string("failed") : status.message; }

class FileWriteJob {
 public:
  // Messages name the path as the system spells it, never with the internal
  // "\\" join.
  explicit FileWriteJob(const MORUnicodeString& path) : _given(ToSystemPath(path)), _target(_given) {}
  FileWriteJob(const FileWriteJob&) = delete;
  FileWriteJob& operator=(const FileWriteJob&) = delete;

  // Only reached with the temporary file still there when an exception cut
  // the run short.
  ~FileWriteJob() {
    if (_created && !_settled) CurrentEnv()->RemoveFile(_temporary);
  }

  HRESULT Run(const std::function<void(XmlPieceSink&)>& content, bool declaration = true,
              bool keepPermissions = false) {
    size_t slash = _target.rfind('/');
    std::string fileName = slash == std::string::npos ? _target : _target.substr(slash + 1);
    if (fileName.empty() || fileName == "." || fileName == "..") {
      ReportError("cannot write the XML document \"" + _given + "\": the path names no file");
      return E_INVALIDARG;
    }
    if (slash == std::string::npos) {
      _folder = ".";
      _temporary = TemporaryName(fileName);
    } else {
      _folder = slash == 0 ? std::string("/") : _target.substr(0, slash);
      _temporary = _target.substr(0, slash + 1) + TemporaryName(fileName);
    }
    Env* env = CurrentEnv();

    HRESULT hr = PlatformCall(Call::kFileCreate);
    if (FAILED(hr)) return Fail(hr, "cannot create \"" + _temporary + "\"");
    std::unique_ptr<WritableFile> file;
    Status status = env->NewWritableFile(_temporary, file);
    if (!status.ok() || !file) return Fail(status.ok() ? E_FAIL : status.code, Reason(status));
    _created = true;

    XmlPieceSink writer(file.get());
    if (declaration) writer.Put(kDeclaration, sizeof kDeclaration - 1);
    content(writer);
    writer.Flush();
    if (!writer.status().ok())
      return Abandon(file, writer.status().code, Reason(writer.status()) + " (\"" + _temporary + "\")");

    hr = PlatformCall(Call::kFileSync);
    if (FAILED(hr)) return Abandon(file, hr, "cannot sync \"" + _temporary + "\"");
    status = file->Sync();
    if (!status.ok()) return Abandon(file, status.code, Reason(status));

    hr = PlatformCall(Call::kFileClose);
    if (FAILED(hr)) return Abandon(file, hr, "cannot close \"" + _temporary + "\"");
    status = file->Close();
    if (!status.ok()) return Abandon(file, status.code, Reason(status));
    file.reset();

    if (keepPermissions) {
      status = env->CopyPermissions(_target, _temporary);
      if (!status.ok()) return Abandon(file, status.code, Reason(status));
    }

    // The last moment a stopped build can still leave the folder as it was:
    // a stop that came while the file was synced is honoured here.
    if (ProgressStopped()) return Abandon(file, E_FAIL, "the build was stopped");

    hr = PlatformCall(Call::kFileRename);
    if (FAILED(hr)) return Abandon(file, hr, "cannot rename \"" + _temporary + "\" to \"" + _target + "\"");
    status = env->RenameFile(_temporary, _target);
    if (!status.ok()) return Abandon(file, status.code, Reason(status));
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

 private:
  HRESULT Fail(HRESULT hr, const std::string& reason) {
    ReportError("cannot write the XML document \"" + _given + "\": " + reason);
    return FAILED(hr) ? hr : E_FAIL;
  }

  // Drops the temporary file and reports the failure; the target is untouched.
  HRESULT Abandon(std::unique_ptr<WritableFile>& file, HRESULT hr, const std::string& reason) {
    file.reset();  // closes without checking: the file is thrown away
    _settled = true;
    HRESULT result = Fail(hr, reason);
    if (_created) {
      Status removed;
      HRESULT call = PlatformCall(Call::kFileRemove);
      if (SUCCEEDED(call)) removed = CurrentEnv()->RemoveFile(_temporary);
      if (FAILED(call) || !removed.ok()) {
        ReportError("cannot remove the temporary file \"" + _temporary + "\"" +
                    (removed.ok() ? std::string() : ": " + removed.message));
      }
    }
    return result;
  }

  std::string _given;
  std::string _target;
  std::string _folder;
  std::string _temporary;
  bool _created = false;
  bool _settled = false;  // renamed into place, or abandoned
};

}  // namespace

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
  if (!_status.ok()) return;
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
    FileWriteJob job(path);
    return job.Run(content);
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

HRESULT ReplaceFileWith(const std::string& bytes, const MORUnicodeString& path) {
  try {
    FileWriteJob job(path);
    return job.Run([&bytes](XmlPieceSink& sink) { sink.Put(bytes.data(), bytes.size()); }, false, true);
  } catch (const std::bad_alloc&) {
    try {
      ReportError("cannot write \"" + ToSystemPath(path) + "\": out of memory");
    } catch (...) {
    }
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace tarnxml
