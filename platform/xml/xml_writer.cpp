// The file writer of the XML document service.
//
// pugixml serialises the tree through an xml_writer; ours gathers its output
// into large chunks and hands them to the current tarnxml::Env, so that every write
// is checked and a test can make any step fail. The document is written to a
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
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/text/ascii.h"

namespace tarnxml {

namespace {

// Output is passed to the file in pieces of this size.
constexpr size_t kChunkSize = 256 * 1024;
constexpr int kMaxIndentation = 16;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Receives pugixml's output. A failure is kept and stops all later writes;
// pugixml cannot be interrupted, so the rest of its output is dropped.
class ChunkWriter final : public pugi::xml_writer {
 public:
  explicit ChunkWriter(WritableFile* file) : _file(file) {}

  void write(const void* data, size_t size) override {
    if (!_status.ok()) return;
    try {
      // A carriage return in text would be read back as a line feed (XML
      // parsers normalise line ends), so it is written as a character
      // reference. pugixml already does so in attribute values, and its own
      // line ends are line feeds: any raw carriage return here is text.
      const char* p = static_cast<const char*>(data);
      while (size > 0) {
        const void* cr = std::memchr(p, '\r', size);
        size_t run = cr ? static_cast<size_t>(static_cast<const char*>(cr) - p) : size;
        Put(p, run);
        if (!cr) break;
        Put("&#13;", 5);
        p += run + 1;
        size -= run + 1;
      }
    } catch (const std::bad_alloc&) {
      _status = Status::Error(E_OUTOFMEMORY, "out of memory");
    } catch (...) {
      _status = Status::Error(E_FAIL, "write failed");
    }
  }

  void Put(const char* data, size_t size) {
    if (!_status.ok() || size == 0) return;
    if (_buffer.capacity() < kChunkSize) _buffer.reserve(kChunkSize);
    if (_buffer.size() + size > kChunkSize) {
      Flush();
      if (!_status.ok()) return;
    }
    if (size >= kChunkSize) {
      Emit(data, size);
    } else {
      _buffer.append(data, size);
    }
  }

  // Hands the buffered output to the file.
  void Flush() {
    if (!_status.ok() || _buffer.empty()) return;
    Emit(_buffer.data(), _buffer.size());
    _buffer.clear();
  }

  const Status& status() const { return _status; }

 private:
  void Emit(const char* data, size_t size) {
    HRESULT hr = PlatformCall(Call::kFileWrite);
    if (FAILED(hr)) {
      _status = Status::Error(hr, "write refused");
      return;
    }
    _status = _file->Append(data, size);
  }

  WritableFile* _file;
  std::string _buffer;
  Status _status;
};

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
  explicit FileWriteJob(const MORUnicodeString& path) : _given(path.str()), _target(ToSystemPath(path)) {}
  FileWriteJob(const FileWriteJob&) = delete;
  FileWriteJob& operator=(const FileWriteJob&) = delete;

  // Only reached with the temporary file still there when an exception cut
  // the run short.
  ~FileWriteJob() {
    if (_created && !_settled) CurrentEnv()->RemoveFile(_temporary);
  }

  HRESULT Run(const pugi::xml_node& root, const XmlWriteOptions& options) {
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

    ChunkWriter writer(file.get());
    writer.Put(kDeclaration, sizeof kDeclaration - 1);
    // Text-only elements stay on one line and mixed content is not
    // re-indented: pugixml writes text exactly where it stands.
    root.print(writer, options.indent.c_str(), pugi::format_indent, pugi::encoding_utf8);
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
      ReportWarning("the XML document \"" + _given + "\" was written but its folder \"" + _folder +
                    "\" could not be synced" + (status.ok() ? std::string() : ": " + status.message));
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

HRESULT WriteXmlFile(const pugi::xml_node& root, const MORUnicodeString& path, const XmlWriteOptions& options) {
  try {
    FileWriteJob job(path);
    return job.Run(root, options);
  } catch (const std::bad_alloc&) {
    try {
      ReportError("cannot write the XML document \"" + path.str() + "\": out of memory");
    } catch (...) {
    }
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace tarnxml
