// MORConverterTARNBuilder writes the XML exchange document "TARNXML.xml" for a
// folder of design files.
//
// Construct it on a folder and a tarnGen_Param, call Build() once, destroy it.
// Build() lists the folder, reads the product structure of the native design
// documents and makes the document node by node, each node written to a
// temporary file beside the document as soon as it is complete, so that the
// memory a build needs does not grow with the document it writes. Only at the
// end is the temporary file put in place of "TARNXML.xml", in one step. It
// returns S_OK when the document was written, a negative code otherwise; on
// failure no temporary file is left and any earlier document is left as it
// was. A check (SetCheckOnly) makes the same nodes and writes no file. The reasons of a failure and every warning are
// in Messages(). Nothing throws out of Build(). A build reads every design document and reports every problem it finds
// before it fails.
//
// The class holds only a pointer to its implementation, so its size and
// layout stay the same from one release of the library to the next.
#ifndef TARNXML_MORCONVERTERTARNBUILDER_H
#define TARNXML_MORCONVERTERTARNBUILDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnxml/DocumentCounts.h"
#include "tarnxml/MORTypes.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Progress.h"
#include "tarnxml/export.h"
#include "tarnxml/tarnGen_Param.h"

class TARNBuilderImpl;

// Every call may be made on any thread, but on one builder by one thread at
// a time (a builder does not lock); builders on different threads are
// independent and share nothing. No call throws.
class TARNXML_EXPORT MORConverterTARNBuilder {
 public:
  // Takes copies of `folder` (the folder to convert, "\" or "/" as the
  // separator) and `param`; the document is to be "folder\TARNXML.xml". It
  // touches nothing on disk and cannot fail: should memory run out here, the
  // builder is made empty and Build() returns E_OUTOFMEMORY.
  MORConverterTARNBuilder(const MORUnicodeString& folder, const tarnGen_Param& param);
  virtual ~MORConverterTARNBuilder();

  MORConverterTARNBuilder(const MORConverterTARNBuilder&) = delete;
  MORConverterTARNBuilder& operator=(const MORConverterTARNBuilder&) = delete;

  // Runs the whole build and writes the exchange document.
  // On success: S_OK, the document is written in place of any earlier one,
  // and Messages() holds the warnings.
  // On failure: a negative code (E_FAIL, E_OUTOFMEMORY), nothing is written,
  // an earlier document is left as it was, and Messages() holds the reasons
  // after the warnings.
  // A builder builds once: a second call returns E_FAIL and changes nothing.
  HRESULT Build();

  // The messages of Build(), in the order they arose: every warning, and on
  // failure the reasons. Empty before Build(). The reference stays valid, and
  // the list unchanged, for the builder's life.
  const std::vector<tarnxml::Message>& Messages() const;

  // Asks Build() to stop; safe to call from any thread at any time, and it
  // returns at once. A running build ends at its next progress point (a few
  // hundred items of work at most: a file listed, a design document read, a
  // node built, a piece of the document written, the written file synced)
  // and fails with one error, "the build was stopped": nothing is written,
  // an earlier document stays as it was and no temporary file is left. Asked
  // before Build(), the build stops at its first progress point; asked once
  // the document is in place, it changes nothing. A check stops the same way.
  void Stop();

  // Reports the progress of Build() to `sink` (borrowed: it must outlive the
  // build), on the thread that runs Build(). Null, the default, reports none.
  // Set before Build().
  void SetProgressSink(tarnxml::ProgressSink* sink);

  // How Build() runs; set before it (afterwards they change nothing). Both
  // are off by default.
  //
  // Check only: Build() takes every step of the build, the same steps in the
  // same order, but the last: the document is not written and nothing in the
  // folder changes; in its place the system is asked whether the write would
  // be allowed (the folder's access, a read-only file system, an earlier
  // file that may not be replaced), and a refusal fails the check with its
  // reason. Its result and its messages are those of the build (S_OK
  // when the build would write the document), with one addition: a hint (a
  // warning) for each design document without a uuid, whose identity hangs
  // on its file name. The hints alone never fail a strict check.
  void SetCheckOnly(bool checkOnly);
  bool CheckOnly() const;
  // Strict: a warning fails the build. Build() then returns E_FAIL, with an
  // error that says so after the warnings, and writes nothing.
  void SetStrict(bool strict);
  bool Strict() const;

  // What a flat build leaves out, known after Build(): the number of instance
  // nodes that structure mode would write for the same folder (an instance
  // placed along two paths counts twice, as structure mode writes it twice);
  // 0 in structure mode, which writes them; -1 when it could not be counted
  // (before Build(), a failed build, or a failed query of the product
  // structure).
  int64_t InstancesNotWritten() const;

  // The nodes of the document Build() wrote, or in check mode would have
  // written, by kind; known after a successful Build() (all zero otherwise).
  // This is how a check tells what the document would hold.
  const tarnxml::DocumentCounts& Counts() const;
  // The same nodes counted once per thing (see tarnxml::DistinctCounts);
  // known when Counts() is.
  const tarnxml::DistinctCounts& Distinct() const;

  // Files of the folder to leave out, set before Build(): a file whose name
  // matches one of `globs` ("*" any run of characters, "?" one character,
  // "[...]" one of a set, "[!...]" none of it, "\" before a character that
  // stands for itself) is neither read nor described, as if the folder did
  // not hold it. Globs match whole file names, never paths, and compare
  // letters as the file system compares names. A glob that cannot be matched
  // fails Build() with an error naming it. Replaces earlier exclusions.
  void SetExclusions(const std::vector<std::string>& globs);
  // The names of the files the exclusions left out, in the listing's order;
  // known after Build() (empty before it).
  const std::vector<std::string>& ExcludedFiles() const;

  // How a warning of `kind` counts, set before Build() (all are warnings by
  // default): kIgnore drops it from Messages(), so that it also fails no
  // strict build; kError makes it an error, and the build then fails and
  // writes nothing. Errors of the build stay errors whatever is set.
  void SetWarningSeverity(tarnxml::MessageKind kind, tarnxml::WarningSeverity severity);

 private:
  std::unique_ptr<TARNBuilderImpl> _impl;
};

#endif
