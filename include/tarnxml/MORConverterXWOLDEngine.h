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
#include <string>
#include <vector>

#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"
#include "tarnxml/export.h"

class TARNEngineImpl;

// The member calls may be made on any thread, but on one engine by one
// thread at a time; the static services on any thread at any time. No call
// throws.
class TARNXML_EXPORT MORConverterXWOLDEngine {
 public:
  // An engine with an empty list and no folder. It cannot fail: should
  // memory run out here, the engine is made empty and its launches return
  // E_OUTOFMEMORY.
  MORConverterXWOLDEngine();
  virtual ~MORConverterXWOLDEngine();

  MORConverterXWOLDEngine(const MORConverterXWOLDEngine&) = delete;
  MORConverterXWOLDEngine& operator=(const MORConverterXWOLDEngine&) = delete;

  // Replaces the list with `files`, as given (repetitions kept), then appends
  // the documents they point to, breadth first, each once. It reports no
  // result: a file that cannot be read points to nothing, and when memory
  // runs out the list keeps what was collected and Messages() says so.
  void Init(MORListValMORUnicodeString& files);
  // Builds the engine's folder (no operation sets one, so the build fails
  // unless a host's engine has one). Returns the build's result: S_OK when
  // the document was written, a negative code otherwise, with the reasons in
  // Messages().
  HRESULT LaunchXWOLD();
  // Not offered: both return E_FAIL and change nothing but Messages(), which
  // they empty.
  HRESULT LaunchImport();
  HRESULT BuildScope();

  // The list Init() made: the given paths, then the documents they point to.
  // Empty before Init().
  const MORListValMORUnicodeString& FileList() const;

  // The messages of the last Init(), LaunchXWOLD(), LaunchImport() or
  // BuildScope(), in the order they arose.
  const std::vector<tarnxml::Message>& Messages() const;

  // See the top of this file. Both may run on any thread at once.
  static HRESULT Sha256(const MORUnicodeString& input, MORUnicodeString& output);
  static MORUnicodeString GetTimeModified(const MORUnicodeString& path);

 private:
  std::unique_ptr<TARNEngineImpl> _impl;
};

namespace tarnxml {

// One path of a links listing, and whether anything is there.
struct LinkedFile {
  std::string path;
  bool exists = false;
};

// What ListLinks gives.
struct LinksListing {
  // No error among the messages: every path given is a file that is there
  // and every document on the way could be read.
  bool ok = false;
  // Nothing was read: a path given is a folder. `files` is then empty.
  bool refused = false;
  // The engine's list (Init()): the paths given, then the documents they
  // point to, each with whether it is there.
  std::vector<LinkedFile> files;
  // The refusals ("PATH is a folder; links takes design documents"), or the
  // engine's messages followed by one for each listed path that is not
  // there: an error for a path given ("no such file"), a warning for a
  // document pointed to ("listed, but there is no such file").
  std::vector<Message> messages;
};

// The listing of `files` closed over the documents they point to, with the
// checks of its paths, as one answer for every caller that lists links. A
// path that is a folder is refused before anything is read. Never throws:
// when memory runs out, `ok` is false and the messages say so where they
// can.
TARNXML_EXPORT LinksListing ListLinks(const std::vector<std::string>& files);

}  // namespace tarnxml

#endif
