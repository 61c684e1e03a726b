// Identifiers: the global identifier of a node (a fingerprint of a seed UUID
// text and a tail), and the two numbering sequences of node identifiers
// ("ID_n") and file references ("File_n").
#include "builder/identifiers.h"

#include <string>
#include <utility>

#include "builder/TARNBuilderImpl.h"
#include "platform/diag/messages.h"
#include "tarnxml/MORConverterXWOLDEngine.h"

const MORUnicodeString& TARNIdentifierTexts::Seed(const MORUuid& uuid) {
  char text[MOR_UUID_TEXT_SIZE] = {0};
  uuid.UUID_to_chaine(text, 0);
  _seed.str().assign(text);
  return _seed;
}

const MORUnicodeString& TARNIdentifierTexts::Tail(const MORUnicodeString& name, const char* kind) {
  _tail.str().assign(name.str()).append(kind);
  return _tail;
}

HRESULT TARNIdentifierTexts::Fingerprint(const MORUnicodeString& head, const MORUnicodeString& tail, bool digests,
                                         MORUnicodeString& result) {
  MORUnicodeString joined(std::move(_input));
  joined.str().assign(head.str()).append(tail.str());
  // A digest depends on its input alone.
  if (digests && !_fingerprints) _fingerprints.reset(new TARNFingerprintCache);
  if (const char* known = digests ? _fingerprints->Find(joined.str()) : nullptr) {
    result.str().assign(known, TARNFingerprintCache::kOutput);
    _input = std::move(joined.str());
    return S_OK;
  }
  const HRESULT fingerprinted = MORConverterXWOLDEngine::Sha256(joined, result);
  if (digests && SUCCEEDED(fingerprinted)) _fingerprints->Keep(joined.str(), result.str());
  _input = std::move(joined.str());
  return fingerprinted;
}

MORUnicodeString TARNBuilderImpl::_GetUniqueId(const MORUnicodeString& seed, const MORUnicodeString& tail) {
  // Read at every call: a test harness sets it to make identifiers the same
  // from run to run. Set to the empty text, it acts as unset.
  static const std::string kCustomUuid("tarnGen_CustomUuid");
  MORUnicodeString custom;
  MORGetEnv(kCustomUuid, &custom);
  const MORUnicodeString& head = custom.IsEmpty() ? seed : custom;

  // With tarnGen_NoSha256 set (read at every call) the text is its own
  // fingerprint.
  static const std::string kNoSha256("tarnGen_NoSha256");
  const bool digests = !MORGetEnv(kNoSha256, nullptr);
  MORUnicodeString result;
  const HRESULT fingerprinted = _identifierTexts->Fingerprint(head, tail, digests, result);
  if (FAILED(fingerprinted) || result.IsEmpty()) {
    // The caller gets a text, not a result: remember the loss so that the
    // build fails instead of writing a node whose identifier is missing.
    tarnxml::ReportError("cannot compute the global identifier of \"" + tail.str() + "\": the fingerprint failed");
    _attributeLost = true;
    return MORUnicodeString();
  }
  return result;
}

const MORUnicodeString& TARNBuilderImpl::_IdentifierSeed(const MORUuid& uuid) { return _identifierTexts->Seed(uuid); }

const MORUnicodeString& TARNBuilderImpl::_IdentifierTail(const MORUnicodeString& name, const char* kind) {
  return _identifierTexts->Tail(name, kind);
}

void TARNBuilderImpl::_SetRevisionFamily(TARNNodeAttr& record) {
  std::string& family = record.RevisionFamily.str();
  family.reserve(4 + record.UniqueID.str().size());
  family.assign("fam_").append(record.UniqueID.str());
}

MORUnicodeString TARNBuilderImpl::_DrawNodeId() {
  ++_nodeCounter;
  return MORUnicodeString("ID_" + std::to_string(_nodeCounter));
}

MORUnicodeString TARNBuilderImpl::_DrawFileRef() {
  ++_fileCounter;
  return MORUnicodeString("File_" + std::to_string(_fileCounter));
}

MORUnicodeString TARNBuilderImpl::_PeekNextNodeId() const {
  return MORUnicodeString("ID_" + std::to_string(static_cast<int64_t>(_nodeCounter) + 1));
}
