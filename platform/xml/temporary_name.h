// The temporary files a document is written under, and what a writer that
// never finished left of them.
//
// A document is written to a hidden file beside its target and renamed into
// place once whole. The hidden file's name says who writes it: the machine
// and the process, so that a later build can tell a file whose writer is
// provably gone (same machine, its process id gone) from one that may still
// be written (a live process, or another machine sharing the folder), and
// only ever removes the first.
//
//   .TARNXML.xml.tmp-HOST-PID-N-TICKS
//
// HOST is the machine's name with every byte but letters, digits, '.', '_'
// and '-' written as %XX (so that two names never give the same text); "%"
// alone when the name is unknown or too long to carry. N counts the
// process's temporary files and TICKS (hexadecimal) is the clock, against a
// reused process id.
#ifndef TARNXML_PLATFORM_XML_TEMPORARY_NAME_H
#define TARNXML_PLATFORM_XML_TEMPORARY_NAME_H

#include <cstdint>
#include <string>

namespace tarnxml {

// A new name for a temporary file of `fileName` (a bare name) in its folder,
// unique to this process; machine and process come from the current env.
std::string TemporaryName(const std::string& fileName);

// What a temporary file's name tells of its writer.
struct TemporaryWriter {
  bool hostKnown = false;  // the name carries a machine name
  std::string host;        // that name, decoded
  int64_t pid = 0;
};

// Whether `entry` (a bare name) is a temporary file of `fileName`, whatever
// its writer; and whether its name can be read, with what it tells
// (`writer`): false for a name of an older form or one that was tampered
// with.
bool IsTemporaryOf(const std::string& fileName, const std::string& entry);
bool ParseTemporaryName(const std::string& fileName, const std::string& entry, TemporaryWriter& writer);

// Looks in `folder` (a system path) for temporary files of `fileName` left
// by writers that never finished, and reports each in one warning naming
// it. With `removeDead`, a file whose writer is provably gone is removed
// (the warning says so); every other is left as it is. A folder that cannot
// be listed is passed over: the build that follows reports it. Returns the
// number of warnings made.
size_t TidyTemporaryFiles(const std::string& folder, const std::string& fileName, bool removeDead);

}  // namespace tarnxml

#endif
