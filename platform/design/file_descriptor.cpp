// File descriptors: the modification time of any existing file and, for a
// design document, the documents it points to.
#include <new>
#include <string>
#include <unordered_set>

#include "platform/design/MORFileDescriptor.h"
#include "platform/design/design_document.h"
#include "platform/diag/messages.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"

namespace {

// Answers from two sources: the modification time comes from the file info handed over at
// construction, while the pointed documents are found by loading the design document again on each
// call.
class FileDescriptor final : public MORRefCounted<MORIFileDescriptor> {
 public:
  FileDescriptor(std::string path, const MORFileInfo& info) : _path(std::move(path)), _info(info) {}

  HRESULT QueryInterface(const MORIID& iid, void** out) override {
    return MORAnswerInterface<MORIFileDescriptor>(this, iid, IID_MORIFileDescriptor, out);
  }

  // A file changed after this object was made still gives the old time. On failure seconds is left
  // untouched.
  HRESULT GetModificationTime(int64_t& seconds) override {
    HRESULT hr = MORPlatformCall(MORCall::kDescriptorModTime);
    if (FAILED(hr)) return hr;
    seconds = _info.modificationTime;
    return S_OK;
  }

  HRESULT GetPointedDocuments(MORListValMORUnicodeString& paths) override {
    HRESULT hr = MORPlatformCall(MORCall::kDescriptorPointed);
    if (FAILED(hr)) return hr;
    try {
      return Pointed(paths);
    } catch (const std::bad_alloc&) {
      MORReportError(_path + ": out of memory while reading the design document");
      return E_OUTOFMEMORY;
    } catch (...) {
      MORReportError(_path + ": the design document cannot be read");
      return E_FAIL;
    }
  }

 private:
  HRESULT Pointed(MORListValMORUnicodeString& paths) {
    if (!MORDesignTypeOfPath(_path, nullptr)) return S_OK;  // only design documents point anywhere
    // Tested after the path's type, so a folder whose path does not name a design document has
    // already returned S_OK with paths unchanged.
    if (_info.directory) {
      MORReportError(_path + ": is a folder, not a design document");
      return E_FAIL;
    }
    MORDesignDocument doc;
    HRESULT hr = MORLoadDesignDocument(_path, doc);
    if (FAILED(hr)) return hr;
    // Starts from the caller's entries and is assigned back only after the last append, so a
    // failure midway never reaches that assignment. The set below starts empty: a path the caller
    // already listed can be appended once more.
    MORListValMORUnicodeString result(paths);
    std::unordered_set<std::string> seen;
    for (const MORDesignTarget& target : doc.targets) {
      std::string resolved = MORResolveDesignTarget(_path, target.path);
      // Duplicates are judged by resolved path, not as written, and the first mention keeps its
      // place. The set stores its own copy, so moving the string afterwards is harmless.
      if (seen.insert(resolved).second) result.Append(MORUnicodeString(std::move(resolved)));
    }
    paths = std::move(result);
    return S_OK;
  }

  std::string _path;  // as given
  MORFileInfo _info;
};

}  // namespace

HRESULT MORtarnInternalDescriptor::CreateFileDescriptor(const MORUnicodeString& path,
                                                        MORIFileDescriptor_var& descriptor) {
  // Cleared before anything can fail, so each early return leaves the caller with null instead of
  // an earlier descriptor.
  descriptor = nullptr;
  try {
    HRESULT hr = MORPlatformCall(MORCall::kCreateDescriptor);
    if (FAILED(hr)) return hr;
    if (path.IsEmpty()) return E_INVALIDARG;
    hr = MORPlatformCall(MORCall::kStat);
    if (FAILED(hr)) return hr;
    MORFileInfo info;
    MORStatus status = MORCurrentEnv()->Stat(MORToSystemPath(path), info);
    if (!status.ok()) {
      if (!status.message.empty()) MORReportError(status.message);
      return status.code;
    }
    // A file that does not exist arrives here with an ok status; it gets its own code and no
    // message, leaving the caller to decide whether to report it.
    if (!info.exists) return E_MOR_NOTFOUND;
    descriptor = MORIFileDescriptor_var(new FileDescriptor(path.str(), info));
    return S_OK;
  } catch (...) {
    descriptor = nullptr;
    return E_OUTOFMEMORY;
  }
}
