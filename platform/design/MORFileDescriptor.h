// File descriptors: what the platform knows about one file without opening it
// as a design document (modification time), and the documents a design
// document points to.
#ifndef TARNXML_PLATFORM_DESIGN_MORFILEDESCRIPTOR_H
#define TARNXML_PLATFORM_DESIGN_MORFILEDESCRIPTOR_H

#include <cstdint>

#include "platform/objects/MORObjectModeler.h"
#include "tarnxml/MORTypes.h"

class MORIFileDescriptor : public MORIUnknown {
 public:
  // The file's modification time in whole seconds since the epoch.
  virtual HRESULT GetModificationTime(int64_t& seconds) = 0;
  // Appends the paths of the documents this file points to: for a design
  // document, its instance targets (not "#id") and links, in document order,
  // joined to the document's folder as given, normalised, distinct. Any other
  // file points to nothing. Fails (negative) for a design document that cannot
  // be opened.
  virtual HRESULT GetPointedDocuments(MORListValMORUnicodeString& paths) = 0;
};
extern const MORIID IID_MORIFileDescriptor;
typedef MORHandle<MORIFileDescriptor> MORIFileDescriptor_var;

class MORtarnInternalDescriptor {
 public:
  // A descriptor for an existing file. E_MOR_NOTFOUND (and a null descriptor)
  // when the file does not exist; another negative code on any other failure.
  static HRESULT CreateFileDescriptor(const MORUnicodeString& path, MORIFileDescriptor_var& descriptor);
};

#endif
