// TARNEngineImpl: the engine's state and operations. The public
// MORConverterXWOLDEngine holds one and forwards its calls to it; the tests
// reach its members directly.
#ifndef TARNXML_ENGINE_TARNENGINEIMPL_H
#define TARNXML_ENGINE_TARNENGINEIMPL_H

#include <string>
#include <unordered_set>
#include <vector>

#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"

class TARNEngineImpl {
 public:
  TARNEngineImpl();

  // MORConverterXWOLDEngine's operations of the same names.
  void Init(MORListValMORUnicodeString& files);
  HRESULT LaunchXWOLD();
  HRESULT LaunchImport();
  HRESULT BuildScope();

  // Init's closure: each entry of _fileList in turn, its pointed documents
  // appended unless excluded or present already.
  void _FetchPointed();
  void _AppendPointed(const MORUnicodeString& path);

  // Kept as the host knows the engine; no operation reads either.
  MORUnicodeString _outputPath;
  MORUnicodeString _folderPath;
  MORListValMORUnicodeString _fileList;
  MORUnicodeString _integrityKey;  // empty; see _outputPath
  // The texts present in _fileList, so that the duplicate test is a look-up
  // instead of a scan of the whole list.
  std::unordered_set<std::string> _fileSet;
  std::vector<tarnxml::Message> _messages;
};

#endif
