// TARNNodeAttr: the eighteen texts that describe one node of the exchange
// document. A node builder fills one as a local value, the emitters read it.
#ifndef TARNXML_BUILDER_TARNNODEATTR_H
#define TARNXML_BUILDER_TARNNODEATTR_H

#include "tarnxml/MORTypes.h"

class TARNNodeAttr {
 public:
  MORUnicodeString Tag;
  MORUnicodeString NodeId;
  MORUnicodeString UniqueID;
  MORUnicodeString ID;
  MORUnicodeString Name;
  MORUnicodeString Description;
  MORUnicodeString Maturity;
  MORUnicodeString Lifecycle;
  MORUnicodeString RevisionIndex;
  MORUnicodeString RevisionFamily;
  MORUnicodeString RevisionName;
  MORUnicodeString TimeModified;
  MORUnicodeString Owned;
  MORUnicodeString Instancing;
  MORUnicodeString SecurityLevel;
  MORUnicodeString FileRef;
  MORUnicodeString FileName;
  MORUnicodeString Format;
};

#endif
