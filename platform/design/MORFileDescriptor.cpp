// File descriptors: the modification time of any existing file and, for a
// design document, the documents it points to.
#include "platform/design/MORFileDescriptor.h"

#include <new>
#include <string>
#include <unordered_set>

#include "platform/design/design_document.h"
#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"
#include "platform/system/file_names.h"

// Answers two questions about one file: when it was modified and which documents it points to.
// CreateFileDescriptor examines the path once and gives the path and the result to a
// FileDescriptor, which keeps both. The time comes from that kept result, so a later change to the
// file does not show in it. The pointed documents are loaded afresh on each call, so the two
// answers can describe different states of the file.
const MORIID IID_MORIFileDescriptor = {"MORIFileDescriptor"};

namespace {

class FileDescriptor final : public tarnxml::RefCounted<MORIFileDescriptor> {
 public:
  FileDescriptor(std::string path, const tarnxml::FileInfo& info) : _path(std::move(path)), _info(info) {}

  HRESULT QueryInterface(const MORIID& iid, void** out) override {
    return tarnxml::AnswerInterface<MORIFileDescriptor>(this, iid, IID_MORIFileDescriptor, out);
  }

  HRESULT GetModificationTime(int64_t& seconds) override {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kDescriptorModTime);
    if (FAILED(hr)) return hr;
    seconds = _info.modificationTime;
    return S_OK;
  }

  HRESULT GetPointedDocuments(MORListValMORUnicodeString& paths) override {
    tarnxml::GuardText text;
    text.file = _path;
    text.outOfMemory = "out of memory while reading the design document";
    text.failure = "the design document cannot be read";
    return tarnxml::Guarded(tarnxml::Call::kDescriptorPointed, text, [&] { return Pointed(paths); });
  }

 private:
  HRESULT Pointed(MORListValMORUnicodeString& paths) {
    if (!tarnxml::DesignTypeOfPath(_path, nullptr)) return S_OK;  // only design documents point anywhere
    if (_info.directory) {
      tarnxml::ReportError(_path, 0, "is a folder, not a design document");
      return E_FAIL;
    }
    tarnxml::DesignDocument doc;
    HRESULT hr = tarnxml::LoadDesignDocument(_path, doc);
    if (FAILED(hr)) return hr;
    MORListValMORUnicodeString result(paths);
    std::unordered_set<std::string> seen;
    // Where names compare without regard to letter case, two spellings of
    // one file are one pointed document, spelled as its folder lists it.
    const bool spell = tarnxml::CurrentNaming() == tarnxml::FileNaming::kWindows;
    tarnxml::ListedNames listed;
    for (const tarnxml::DesignTarget& target : doc.targets) {
      std::string resolved = tarnxml::ResolveDesignTarget(_path, target.path);
      if (spell) {
        std::string spelled;
        listed.Spell(resolved, spelled);
        resolved = std::move(spelled);
      }
      if (seen.insert(resolved).second) result.Append(MORUnicodeString(std::move(resolved)));
    }
    paths = std::move(result);
    return S_OK;
  }

  std::string _path;  // as given
  tarnxml::FileInfo _info;
};

}  // namespace

HRESULT MORtarnInternalDescriptor::CreateFileDescriptor(const MORUnicodeString& path,
                                                        MORIFileDescriptor_var& descriptor) {
  descriptor = nullptr;
  try {
    HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kCreateDescriptor);
    if (FAILED(hr)) return hr;
    if (path.IsEmpty()) return E_INVALIDARG;
    hr = tarnxml::PlatformCall(tarnxml::Call::kStat);
    if (FAILED(hr)) return hr;
    tarnxml::FileInfo info;
    tarnxml::Status status = tarnxml::CurrentEnv()->Stat(tarnxml::ToSystemPath(path), info);
    if (!status.ok()) {
      if (!status.message.empty()) tarnxml::ReportError(status.message);
      return status.code;
    }
    // An ok status does not mean that the file is there; absence shows in exists and gets its own
    // code.
    if (!info.exists) return E_MOR_NOTFOUND;
    descriptor = MORIFileDescriptor_var(new FileDescriptor(path.str(), info));
    return S_OK;
  } catch (...) {
    descriptor = nullptr;
    return E_OUTOFMEMORY;
  }
}
