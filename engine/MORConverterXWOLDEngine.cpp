// The public face of the engine: each call goes to the implementation
// (TARNEngineImpl.h). The static services live in static_services.cpp; the
// links listing (ListLinks) is at the end.
//
// When the implementation cannot be made (out of memory) the engine is left
// without one: its operations then return E_OUTOFMEMORY and its lists are
// empty.
#include "tarnxml/MORConverterXWOLDEngine.h"

#include <algorithm>
#include <new>

#include "engine/TARNEngineImpl.h"
#include "platform/env/env.h"

namespace {

const MORListValMORUnicodeString kNoFiles;
const std::vector<tarnxml::Message> kNoMessages;

}  // namespace

MORConverterXWOLDEngine::MORConverterXWOLDEngine() {
  try {
    _impl.reset(new TARNEngineImpl);
  } catch (const std::bad_alloc&) {
    _impl.reset();
  }
}

MORConverterXWOLDEngine::~MORConverterXWOLDEngine() = default;

void MORConverterXWOLDEngine::Init(MORListValMORUnicodeString& files) {
  if (_impl) _impl->Init(files);
}
HRESULT MORConverterXWOLDEngine::LaunchXWOLD() { return _impl ? _impl->LaunchXWOLD() : E_OUTOFMEMORY; }
HRESULT MORConverterXWOLDEngine::LaunchImport() { return _impl ? _impl->LaunchImport() : E_OUTOFMEMORY; }
HRESULT MORConverterXWOLDEngine::BuildScope() { return _impl ? _impl->BuildScope() : E_OUTOFMEMORY; }

const MORListValMORUnicodeString& MORConverterXWOLDEngine::FileList() const {
  return _impl ? _impl->_fileList : kNoFiles;
}
const std::vector<tarnxml::Message>& MORConverterXWOLDEngine::Messages() const {
  return _impl ? _impl->_messages : kNoMessages;
}

namespace tarnxml {

namespace {

// Whether anything stands at `path`; a path that cannot be examined counts
// as there (it is, but cannot be looked at).
bool Exists(Env* env, const std::string& path, bool* folder) {
  FileInfo info;
  const Status status = env->Stat(path, info);
  if (folder) *folder = status.ok() && info.directory;
  return !status.ok() || info.exists;
}

}  // namespace

LinksListing ListLinks(const std::vector<std::string>& files) {
  LinksListing listing;
  try {
    Env* env = CurrentEnv();
    for (const std::string& file : files) {
      bool folder = false;
      Exists(env, file, &folder);
      if (folder)
        listing.messages.push_back(
            {Severity::Error, std::string(), 0, file + " is a folder; links takes design documents"});
    }
    if (!listing.messages.empty()) {
      listing.refused = true;
      return listing;
    }

    MORListValMORUnicodeString given;
    for (const std::string& file : files) given.Append(MORUnicodeString(file));
    MORConverterXWOLDEngine engine;
    engine.Init(given);
    listing.messages = engine.Messages();
    bool failed = std::any_of(listing.messages.begin(), listing.messages.end(),
                              [](const Message& each) { return each.severity == Severity::Error; });
    for (const MORUnicodeString& file : engine.FileList()) {
      listing.files.push_back({file.str(), Exists(env, file.str(), nullptr)});
      const LinkedFile& listed = listing.files.back();
      if (listed.exists) continue;
      if (std::find(files.begin(), files.end(), listed.path) != files.end()) {
        listing.messages.push_back({Severity::Error, listed.path, 0, "no such file"});
        failed = true;
      } else {
        listing.messages.push_back({Severity::Warning, listed.path, 0, "listed, but there is no such file"});
      }
    }
    listing.ok = !failed;
  } catch (const std::bad_alloc&) {
    listing.ok = false;
    try {
      listing.messages.push_back(
          {Severity::Error, std::string(), 0, "out of memory while listing the documents the files point to"});
    } catch (const std::bad_alloc&) {
    }
  }
  return listing;
}

}  // namespace tarnxml
