// TARNIdentifierTexts: what the identifier step keeps from node to node
// (identifiers.cpp): the texts a node's identifiers are made from, put
// together in storage that is used again node after node, and the
// fingerprints computed lately.
#ifndef TARNXML_BUILDER_IDENTIFIERS_H
#define TARNXML_BUILDER_IDENTIFIERS_H

#include <memory>
#include <string>

#include "builder/TARNFingerprintCache.h"
#include "platform/system/MORSystem.h"
#include "tarnxml/MORTypes.h"

class TARNIdentifierTexts {
 public:
  // The seed from a UUID (its lower-case text), the tail from a name and a
  // kind word ("ref", "inst", "rep"). Each stays valid until the next call
  // of its kind.
  const MORUnicodeString& Seed(const MORUuid& uuid);
  const MORUnicodeString& Tail(const MORUnicodeString& name, const char* kind);
  // The fingerprint of `head` and `tail` joined into `result`; `digests`
  // false (tarnGen_NoSha256 set): the text is its own fingerprint and
  // nothing is kept.
  HRESULT Fingerprint(const MORUnicodeString& head, const MORUnicodeString& tail, bool digests,
                      MORUnicodeString& result);

 private:
  MORUnicodeString _seed;
  MORUnicodeString _tail;
  // The fingerprint's input, put together here so that no text is made for
  // it at every node.
  std::string _input;
  // Made at the first digest.
  std::unique_ptr<TARNFingerprintCache> _fingerprints;
};

#endif
