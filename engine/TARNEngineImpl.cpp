// The engine's implementation: the host-facing object's work. It closes a list of design
// files over the documents they point to and launches one build of its folder.
#include "engine/TARNEngineImpl.h"

#include <new>

#include "platform/design/MORFileDescriptor.h"
#include "platform/diag/MORTrace.h"
#include "platform/diag/messages.h"
#include "platform/system/MORSystem.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/tarnGen_Param.h"

namespace {

// The host expects these two channels to exist for as long as the library is
// loaded; the engine itself writes nothing to them.
const char kTraceName[] = "WOLDV5A";
const char kTraceDescription[] = "WOLD:: Debug de WOLD V5 Native Access";
MORTrace g_woldTrace(kTraceName, kTraceDescription, MORTraModeDefault, "STDOUT", 1024);
MORTrace g_woldTraceSecond(kTraceName, kTraceDescription, MORTraModeDefault, "STDOUT", 1024);

// Documents with these extensions are never added to the list, so nothing is
// reached through them either. Compared as whole texts, letter case included.
bool IsExcludedExtension(const MORUnicodeString& extension) {
  return extension.Compare("feat") || extension.Compare("MORfct");
}

}  // namespace

TARNEngineImpl::TARNEngineImpl() {
  // The folder is left empty; the output path is derived from it.
  _folderPath = MORUnicodeString();
  _outputPath = _folderPath + MORUnicodeString("\\tarnxml.xml");
}

void TARNEngineImpl::Init(MORListValMORUnicodeString& files) {
  _messages.clear();
  tarnxml::MessageLog log(_messages);
  tarnxml::ScopedMessageLog installed(&log);
  try {
    // Start again from the given list, as given: repetitions are kept and
    // nothing is filtered.
    _fileList = files;
    _fileSet.clear();
    _fileSet.reserve(static_cast<size_t>(files.Size()));
    for (const MORUnicodeString& path : _fileList) _fileSet.insert(path.str());
    _FetchPointed();
  } catch (const std::bad_alloc&) {
    // The list keeps what was collected so far.
    tarnxml::ReportError("out of memory while collecting the documents that the given files point to");
  }
}

void TARNEngineImpl::_FetchPointed() {
  // Breadth first over the list itself: the count is taken again before every
  // pass, so that appended entries are visited in their turn.
  for (int i = 1; i <= _fileList.Size(); ++i) {
    // A copy: appending may move the list's storage.
    const MORUnicodeString path = _fileList[i];

    MORIFileDescriptor_var descriptor;
    HRESULT hr = MORtarnInternalDescriptor::CreateFileDescriptor(path, descriptor);
    if (FAILED(hr) || !descriptor) continue;

    MORListValMORUnicodeString pointed;
    hr = descriptor->GetPointedDocuments(pointed);
    if (FAILED(hr)) continue;

    const int count = pointed.Size();
    for (int k = 1; k <= count; ++k) _AppendPointed(pointed[k]);
    // The descriptor is released as it goes out of scope.
  }
}

void TARNEngineImpl::_AppendPointed(const MORUnicodeString& path) {
  MORUnicodeString extension;
  MORWoldImportFileDocumentServices::GetFileExtension(path, extension);
  if (IsExcludedExtension(extension)) return;

  // The set holds exactly the texts of _fileList, so this is the same test as
  // comparing the path with every entry, without the scan.
  if (!_fileSet.insert(path.str()).second) return;
  _fileList.Append(path);
}

HRESULT TARNEngineImpl::LaunchXWOLD() {
  _messages.clear();
  tarnxml::MessageLog log(_messages);
  tarnxml::ScopedMessageLog installed(&log);
  try {
    tarnGen_Param param;
    param.suffixIdValues = 0;
    param.updateChildMode = 0;
    param.updateParameterRelationMode = 0;
    param.updateDocumentRelationMode = 0;
    param.updateObjectMode = 0;
    param.structureMode = 0;
    param.writeTimeModified = 0;
    param.reservedFlag = 0;

    MORConverterTARNBuilder builder(_folderPath, param);
    // The caller is told how the build went.
    const HRESULT result = builder.Build();
    for (const tarnxml::Message& message : builder.Messages()) log.Add(message);
    // No operation gives the engine a folder: say so plainly, beside whatever
    // the listing reported about the empty path.
    if (FAILED(result) && _folderPath.IsEmpty())
      tarnxml::ReportError("no folder was given: the engine's launch builds its own folder, and it has none");
    return result;
  } catch (const std::bad_alloc&) {
    tarnxml::ReportError("out of memory while starting the build");
    return E_OUTOFMEMORY;
  }
}

HRESULT TARNEngineImpl::LaunchImport() {
  _messages.clear();
  return E_FAIL;
}

HRESULT TARNEngineImpl::BuildScope() {
  _messages.clear();
  return E_FAIL;
}
