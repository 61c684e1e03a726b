// Identity clashes and what a flat build leaves out.
//
// The import takes two nodes with the same global identifier ("UniqueID") for
// one thing and merges them. A build notes, for each identifier it gives, what
// the identifier stands for: a reference, a part's representation or an
// instance. The same thing written twice (a reference placed twice) is meant;
// two different things under one identifier are a clash, and so are two
// references that carry one UUID (a design file copied under another name).
// A clash gets one warning per pair of documents, naming both and what to do.
#include "builder/TARNIdentityLedger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builder/TARNBuilderImpl.h"
#include "builder/TARNInstanceWalk.h"
#include "platform/design/MORProductStructure.h"
#include "platform/design/cycle_message.h"
#include "platform/diag/messages.h"
#include "platform/system/MORSystem.h"
#include "platform/xml/MORXMLDOM.h"

namespace {

using SourceKind = TARNIdentityLedger::SourceKind;
using Source = TARNIdentityLedger::Source;

std::string DocumentOf(MORIPrdASMReference* reference) {
  MORUnicodeString path;
  if (!reference || FAILED(reference->GetDocumentPath(path)) || path.IsEmpty()) return "(unknown document)";
  return path.str();
}

// "instance 'Fix.1' at P.MORProduct:4", "P.MORProduct (component Frame)", ...
std::string Describe(const Source& source) {
  if (source.kind == SourceKind::kInstance) {
    const tarnxml::CycleStep where = tarnxml::StepThrough(source.holder, source.instance);
    std::string text =
        where.instance.empty() ? std::string("an unnamed instance") : "instance '" + where.instance + "'";
    return text + (where.line > 0 ? " at " + where.file + ":" + std::to_string(where.line) : " in " + where.file);
  }
  const std::string reference = tarnxml::DescribeReference(source.holder);
  return source.kind == SourceKind::kRepresentation ? "the representation of " + reference : reference;
}

// The same within a message about the source's own document: "the
// document", "its component Frame", "instance 'Fix.1'".
std::string DescribeWithin(const Source& source) {
  if (source.kind == SourceKind::kInstance) {
    MORUnicodeString name;
    if (source.instance) source.instance->GetNameText(name);
    return name.IsEmpty() ? std::string("an unnamed instance") : "instance '" + name.str() + "'";
  }
  int isRoot = 1;
  MORUnicodeString name;
  if (source.holder && SUCCEEDED(source.holder->IsDocumentRoot(isRoot)) && !isRoot) source.holder->GetNameText(name);
  std::string text =
      isRoot ? std::string("the document") : (name.IsEmpty() ? std::string("a component") : "component " + name.str());
  return source.kind == SourceKind::kRepresentation ? "the representation of " + text : text;
}

int LineOf(const Source& source) {
  int line = 0;
  if (source.instance && source.instance->GetSourceLine(line) == S_OK && line > 0) return line;
  return 0;
}

// A warning of `kind` about `file` at `line` (0: none).
void Warn(tarnxml::MessageKind kind, const std::string& file, int line, const std::string& text) {
  tarnxml::ReportWarning(kind, file, line, text);
}

}  // namespace

namespace {

// The finish of a 64-bit mix: every bit of `x` reaches every bit.
uint64_t Finish(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

}  // namespace

TARNIdentityLedger::Key TARNIdentityLedger::KeyOf(const std::string& text) {
  // Two lanes over the text's words (the last one padded with zeros), each
  // with its own multiplier and its own start, and the length in both.
  const size_t size = text.size();
  uint64_t a = 0x9E3779B97F4A7C15ull ^ size;
  uint64_t b = 0xD6E8FEB86659FD93ull + size;
  const char* bytes = text.data();
  auto take = [&](uint64_t word) {
    a = (a ^ word) * 0x87C37B91114253D5ull;
    a ^= a >> 31;
    b = (b + word) * 0x4CF5AD432745937Full;
    b ^= b >> 29;
  };
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    take(word);
  }
  if (at < size) {
    uint64_t word = 0;
    for (size_t i = at; i < size; ++i)
      word |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - at));
    take(word);
  }
  Key key{Finish(a), Finish(b ^ a)};
  if (key.a == 0 && key.b == 0) key.b = 1;
  return key;
}

namespace {

// Tells that `source` gets the global identifier `uniqueId` of `first`, once
// per pair of documents.
void TellIdentifierClash(TARNIdentityLedger& ledger, const Source& first, const Source& source,
                         const std::string& uniqueId) {
  const std::string firstDocument = DocumentOf(first.holder);
  const std::string document = DocumentOf(source.holder);
  if (!ledger.told.insert(std::minmax(firstDocument, document)).second) return;
  std::string remedy;
  if (ledger.customSeed)
    remedy =
        "tarnGen_CustomUuid is set, which makes identifiers depend on names only: give them different names, or "
        "build without it";
  else if (source.kind == SourceKind::kInstance)
    remedy = "give the instance its own uuid";
  else
    remedy = "give the document its own uuid (a uuid attribute on DesignDocument)";
  Warn(tarnxml::MessageKind::IdentityClash, document, LineOf(source),
       DescribeWithin(source) + " gets the global identifier of " + Describe(first) + " (" + uniqueId +
           "): the import takes them for one and merges them; " + remedy);
}

}  // namespace

void TARNBuilderImpl::_NoteIdentity(const MORUnicodeString& uniqueId, int what, MORIPrdASMReference* holder,
                                    MORIPrdASMInstance* instance) {
  if (!_identities || uniqueId.IsEmpty() || !holder || what < 0 || what > 2) return;
  const Source source{static_cast<SourceKind>(what), holder, instance};
  auto placed = _identities->byUniqueId.Emplace(TARNIdentityLedger::KeyOf(uniqueId.str()), source);
  if (placed.second) return;
  const Source& first = placed.first->value;
  // The same thing written again (a reference placed twice) is meant.
  if (first.kind == source.kind && first.holder == holder && first.instance == instance) return;
  TellIdentifierClash(*_identities, first, source, uniqueId.str());
}

void TARNBuilderImpl::_NoteReference(const MORUnicodeString& uniqueId, const MORUnicodeString& uuidText,
                                     MORIPrdASMReference* reference) {
  if (!_identities || uniqueId.IsEmpty() || uuidText.IsEmpty() || !reference) return;
  // With the seed variable, identifiers hang on names alone: noted by
  // identifier, besides the uuid.
  if (_identities->customSeed) _NoteIdentity(uniqueId, 0, reference, nullptr);
  // Without it, a reference's identifier is a fingerprint of its uuid (of
  // fixed length) and a name: two references of one identifier have one
  // uuid, so the uuid's entry finds both kinds of clash.
  const Source source{SourceKind::kReference, reference, nullptr};
  const TARNIdentityLedger::Key id = TARNIdentityLedger::KeyOf(uniqueId.str());
  auto placed =
      _identities->byUuid.Emplace(TARNIdentityLedger::KeyOf(uuidText.str()), TARNIdentityLedger::UuidEntry{source, id});
  if (placed.second || placed.first->value.source.holder == reference) return;
  const Source& first = placed.first->value.source;
  if (placed.first->value.id == id) {
    TellIdentifierClash(*_identities, first, source, uniqueId.str());
    return;
  }
  const std::string firstDocument = DocumentOf(first.holder);
  const std::string document = DocumentOf(reference);
  if (!_identities->told.insert(std::minmax(firstDocument, document)).second) return;
  Warn(tarnxml::MessageKind::IdentityClash, document, 0,
       DescribeWithin(source) + " carries the uuid " + uuidText.str() + " of " + Describe(first) +
           ": the import takes them for one; give the document its own uuid (a design file copied under another "
           "name keeps the uuid of the original)");
}

void TARNBuilderImpl::_HintDerivedUuid(MORIPrdASMReference* reference, const MORUnicodeString& documentPath) {
  if (!_checkOnly || !_identities || !reference) return;
  int given = 1;
  if (reference->IsUuidGiven(given) != S_OK || given) return;
  if (!_identities->hinted.insert(reference).second) return;
  ++_identities->hints;
  Warn(tarnxml::MessageKind::NoUuid, documentPath.str(), 0,
       "has no uuid: its identity hangs on its file name (renamed or copied, it is another document to the "
       "import); give it a uuid attribute to keep it (tarnxml stamp writes the uuid the build derives into every "
       "element without one)");
}

namespace {

// Where the count of what a flat build leaves out stops growing.
constexpr int64_t kCap = std::numeric_limits<int64_t>::max() / 4;

}  // namespace

int64_t TARNBuilderImpl::_CountInstancesNotWritten(MOROmxList& roots) {
  // Per reference, the instance nodes structure mode writes below it: for
  // each instance with a reference, one node and those below that
  // reference. Each reference is counted once, however many paths reach it.
  struct Visitor {
    std::unordered_map<MORIPrdASMReference*, int64_t> below;
    std::unordered_set<MORIPrdASMReference*> reached;

    HRESULT Listed(MORIPrdASMReference*, HRESULT listed) { return listed; }
    HRESULT Unresolved(MORIPrdASMReference*) { return E_FAIL; }
    HRESULT Child(MORIPrdASMReference* child, TARNInstanceWalk& walk, bool& enter) {
      // A cycle writes nothing (the finder refuses it).
      if (walk.IndexOnPath(child) >= 0) return S_OK;
      reached.insert(child);
      auto known = below.find(child);
      if (known == below.end()) {
        enter = true;
        return S_OK;
      }
      walk.top().sum = std::min(kCap, walk.top().sum + 1 + known->second);
      return S_OK;
    }
    void Left(TARNInstanceWalk::Frame& done, TARNInstanceWalk::Frame* parent) {
      // A reference without instances is not kept: met again, it is entered
      // again at the cost of one empty listing.
      if (done.instances.Size() > 0) below[done.reference] = done.sum;
      if (parent) parent->sum = std::min(kCap, parent->sum + 1 + done.sum);
    }
  };
  Visitor visitor;
  TARNInstanceWalk walk;
  for (int i = 0; i < roots.Size(); ++i) {
    MORIPrdASMReference* root = roots[i];
    if (!root || visitor.below.count(root)) continue;
    if (FAILED(walk.Walk(root, visitor))) return -1;
  }
  // Structure mode writes, below its roots, the roots no other root reaches.
  int64_t total = 0;
  for (int i = 0; i < roots.Size(); ++i) {
    MORIPrdASMReference* root = roots[i];
    if (!root || visitor.reached.count(root)) continue;
    auto counted = visitor.below.find(root);
    if (counted != visitor.below.end()) total = std::min(kCap, total + counted->second);
  }
  return total;
}
