// The public face of the engine: each call goes to the implementation
// (TARNEngineImpl.h). The static services live in static_services.cpp.
//
// When the implementation cannot be made (out of memory) the engine is left
// without one: its operations then return E_OUTOFMEMORY and its lists are
// empty.
#include "tarnxml/MORConverterXWOLDEngine.h"

#include <new>

#include "engine/TARNEngineImpl.h"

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
