// MORConverterXWOLDEngine is the host-facing conversion object.
//
// Init() takes a list of design files and closes it over the documents they
// point to (linked documents, transitively, breadth first; "feat" and "MORfct"
// documents are never added). LaunchXWOLD() runs one build of the engine's
// folder, which no operation sets, and returns the build's result.
// LaunchImport() and BuildScope() return E_FAIL. Messages() gives the
// messages of the last Init() or launch.
//
// The two static services serve the builder: Sha256() fingerprints a text as
// 64 upper-case hex digits (the input itself when "tarnGen_NoSha256" is set;
// S_FALSE and the output untouched for an empty input), GetTimeModified()
// formats a file's modification time as "%Y-%m-%dT%H:%M:%S" in UTC ("tarnGen_Date"
// when set and not empty; an empty text when no time can be had). Neither fails
// in ordinary use: Sha256() returns a negative code, leaving the output as it
// was, only when the platform cannot compute a digest at all.
#ifndef TARNXML_MORCONVERTERXWOLDENGINE_H
#define TARNXML_MORCONVERTERXWOLDENGINE_H

#include <memory>
#include <vector>

#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"
#include "tarnxml/export.h"

class TARNEngineImpl;

class TARNXML_EXPORT MORConverterXWOLDEngine {
 public:
  MORConverterXWOLDEngine();
  virtual ~MORConverterXWOLDEngine();

  MORConverterXWOLDEngine(const MORConverterXWOLDEngine&) = delete;
  MORConverterXWOLDEngine& operator=(const MORConverterXWOLDEngine&) = delete;

  void Init(MORListValMORUnicodeString& files);
  HRESULT LaunchXWOLD();
  HRESULT LaunchImport();
  HRESULT BuildScope();

  // The list Init() made: the given paths, then the documents they point to.
  const MORListValMORUnicodeString& FileList() const;

  // The messages of the last Init(), LaunchXWOLD(), LaunchImport() or
  // BuildScope(), in the order they arose.
  const std::vector<tarnxml::Message>& Messages() const;

  static HRESULT Sha256(const MORUnicodeString& input, MORUnicodeString& output);
  static MORUnicodeString GetTimeModified(const MORUnicodeString& path);

 private:
  std::unique_ptr<TARNEngineImpl> _impl;
};

#endif
