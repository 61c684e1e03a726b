// The C face on the public C++ classes. Every call catches whatever could
// escape (in practice only running out of memory) and turns it into a result
// code, since nothing may unwind into a C caller.
#include "tarnxml/tarnxml.h"

#include <cstring>
#include <new>

#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Progress.h"
#include "tarnxml/version.h"

namespace {

// The first release's records: the smallest a caller may hand in. A later
// release that adds fields keeps these and reads the new fields only when the
// caller's size covers them.
constexpr uint32_t kParamFirstSize = 36;
constexpr uint32_t kMessageFirstSize = sizeof(tarnxml_message);
constexpr uint32_t kCountsFirstSize = sizeof(tarnxml_counts);
// A size beyond this cannot be a record of any release: it is taken for a
// record that was never set, rather than read past its end.
constexpr uint32_t kLargestRecord = 1024;

static_assert(sizeof(tarnxml_param) == kParamFirstSize, "the parameter record's layout is part of the ABI");

// Copies the caller's record of `size` bytes into `known` (this release's
// record, zero-initialised). A record of a later release is accepted when
// every byte beyond this release's fields is zero: those options are at their
// defaults, which this release gives. False when the size cannot be a record
// or a later option is set.
template <typename Record>
bool ReadRecord(const Record* given, uint32_t first, Record* known) {
  const uint32_t size = given->size;
  if (size < first || size > kLargestRecord || size % 4 != 0) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(given);
  for (uint32_t at = sizeof(Record); at < size; ++at)
    if (bytes[at] != 0) return false;
  std::memcpy(known, given, size < sizeof(Record) ? size : sizeof(Record));
  return true;
}

// Writes `filled` into the caller's record, whose size field says how large
// it is: the fields it has room for, zero in the bytes of a later release.
template <typename Record>
bool WriteRecord(Record* out, uint32_t first, Record filled) {
  const uint32_t size = out->size;
  if (size < first || size > kLargestRecord) return false;
  filled.size = size;
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  if (size > sizeof(Record)) std::memset(bytes + sizeof(Record), 0, size - sizeof(Record));
  std::memcpy(out, &filled, size < sizeof(Record) ? size : sizeof(Record));
  return true;
}

int32_t KindOf(tarnxml::MessageKind kind) {
  switch (kind) {
    case tarnxml::MessageKind::Other:
      return TARNXML_KIND_OTHER;
    case tarnxml::MessageKind::MissingDocument:
      return TARNXML_KIND_MISSING_DOCUMENT;
    case tarnxml::MessageKind::OutsideFolder:
      return TARNXML_KIND_OUTSIDE_FOLDER;
    case tarnxml::MessageKind::Subfolder:
      return TARNXML_KIND_SUBFOLDER;
    case tarnxml::MessageKind::LetterCase:
      return TARNXML_KIND_LETTER_CASE;
    case tarnxml::MessageKind::IdentityClash:
      return TARNXML_KIND_IDENTITY_CLASH;
    case tarnxml::MessageKind::NoUuid:
      return TARNXML_KIND_NO_UUID;
    case tarnxml::MessageKind::NoName:
      return TARNXML_KIND_NO_NAME;
    case tarnxml::MessageKind::SkippedFile:
      return TARNXML_KIND_SKIPPED_FILE;
    case tarnxml::MessageKind::CaseMismatch:
      return TARNXML_KIND_CASE_MISMATCH;
    case tarnxml::MessageKind::SystemFile:
      return TARNXML_KIND_SYSTEM_FILE;
    case tarnxml::MessageKind::ModeChange:
      return TARNXML_KIND_MODE_CHANGE;
  }
  return TARNXML_KIND_OTHER;
}

int32_t PhaseOf(tarnxml::ProgressPhase phase) {
  switch (phase) {
    case tarnxml::ProgressPhase::kListing:
      return TARNXML_PHASE_LISTING;
    case tarnxml::ProgressPhase::kReadingDesignDocuments:
      return TARNXML_PHASE_READING_DESIGN_DOCUMENTS;
    case tarnxml::ProgressPhase::kBuildingNodes:
      return TARNXML_PHASE_BUILDING_NODES;
    case tarnxml::ProgressPhase::kWriting:
      return TARNXML_PHASE_WRITING;
  }
  return TARNXML_PHASE_LISTING;
}

// Hands the builder's progress to the host's callback; a non-zero answer
// stops the build.
class CallbackSink : public tarnxml::ProgressSink {
 public:
  explicit CallbackSink(MORConverterTARNBuilder& builder) : _builder(builder) {}
  void Set(tarnxml_progress_callback callback, void* context) {
    _callback = callback;
    _context = context;
  }
  bool Empty() const { return _callback == nullptr; }
  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override {
    if (_callback(_context, PhaseOf(phase), count) != 0) _builder.Stop();
  }

 private:
  MORConverterTARNBuilder& _builder;
  tarnxml_progress_callback _callback = nullptr;
  void* _context = nullptr;
};

tarnGen_Param ParamOf(const tarnxml_param& param) {
  tarnGen_Param options;
  options.suffixIdValues = param.suffixIdValues != 0 ? 1 : 0;
  options.updateChildMode = param.updateChildMode;
  options.updateParameterRelationMode = param.updateParameterRelationMode;
  options.updateDocumentRelationMode = param.updateDocumentRelationMode;
  options.updateObjectMode = param.updateObjectMode;
  options.structureMode = param.structureMode;
  options.writeTimeModified = param.writeTimeModified != 0 ? 1 : 0;
  options.reservedFlag = param.reservedFlag != 0 ? 1 : 0;
  return options;
}

}  // namespace

struct tarnxml_builder {
  tarnxml_builder(const char* folder, const tarnGen_Param& param)
      : builder(MORUnicodeString(folder), param), sink(builder) {}
  MORConverterTARNBuilder builder;
  CallbackSink sink;
};

extern "C" {

tarnxml_result tarnxml_builder_create(const char* folder, const tarnxml_param* param, tarnxml_builder** builder) {
  if (builder) *builder = nullptr;
  if (!folder || !param || !builder) return TARNXML_E_INVALIDARG;
  tarnxml_param known = TARNXML_PARAM_INIT;
  if (!ReadRecord(param, kParamFirstSize, &known)) return TARNXML_E_INVALIDARG;
  try {
    *builder = new tarnxml_builder(folder, ParamOf(known));
    return TARNXML_S_OK;
  } catch (...) {
    return TARNXML_E_OUTOFMEMORY;
  }
}

void tarnxml_builder_destroy(tarnxml_builder* builder) { delete builder; }

tarnxml_result tarnxml_builder_set_check_only(tarnxml_builder* builder, int check_only) {
  if (!builder) return TARNXML_E_INVALIDARG;
  builder->builder.SetCheckOnly(check_only != 0);
  return TARNXML_S_OK;
}

tarnxml_result tarnxml_builder_set_strict(tarnxml_builder* builder, int strict) {
  if (!builder) return TARNXML_E_INVALIDARG;
  builder->builder.SetStrict(strict != 0);
  return TARNXML_S_OK;
}

tarnxml_result tarnxml_builder_set_progress(tarnxml_builder* builder, tarnxml_progress_callback callback,
                                            void* context) {
  if (!builder) return TARNXML_E_INVALIDARG;
  builder->sink.Set(callback, context);
  builder->builder.SetProgressSink(builder->sink.Empty() ? nullptr : &builder->sink);
  return TARNXML_S_OK;
}

tarnxml_result tarnxml_builder_build(tarnxml_builder* builder) {
  if (!builder) return TARNXML_E_INVALIDARG;
  try {
    return builder->builder.Build();
  } catch (const std::bad_alloc&) {
    return TARNXML_E_OUTOFMEMORY;
  } catch (...) {
    return TARNXML_E_FAIL;
  }
}

void tarnxml_builder_stop(tarnxml_builder* builder) {
  if (builder) builder->builder.Stop();
}

size_t tarnxml_builder_message_count(const tarnxml_builder* builder) {
  return builder ? builder->builder.Messages().size() : 0;
}

tarnxml_result tarnxml_builder_message(const tarnxml_builder* builder, size_t index, tarnxml_message* message) {
  if (!builder || !message) return TARNXML_E_INVALIDARG;
  const std::vector<tarnxml::Message>& messages = builder->builder.Messages();
  if (index >= messages.size()) return TARNXML_E_INVALIDARG;
  const tarnxml::Message& from = messages[index];
  tarnxml_message filled;
  filled.size = 0;
  filled.severity = from.severity == tarnxml::Severity::Error ? TARNXML_SEVERITY_ERROR : TARNXML_SEVERITY_WARNING;
  filled.kind = KindOf(from.kind);
  filled.line = from.line;
  filled.file = from.file.c_str();
  filled.text = from.text.c_str();
  return WriteRecord(message, kMessageFirstSize, filled) ? TARNXML_S_OK : TARNXML_E_INVALIDARG;
}

tarnxml_result tarnxml_builder_counts(const tarnxml_builder* builder, tarnxml_counts* counts) {
  if (!builder || !counts) return TARNXML_E_INVALIDARG;
  const tarnxml::DocumentCounts& from = builder->builder.Counts();
  tarnxml_counts filled;
  filled.size = 0;
  filled.reserved = 0;
  filled.products = from.products;
  filled.parts = from.parts;
  filled.instances = from.instances;
  filled.drawings = from.drawings;
  filled.processes = from.processes;
  filled.documents = from.documents;
  filled.files = from.files;
  filled.instancesNotWritten = builder->builder.InstancesNotWritten();
  return WriteRecord(counts, kCountsFirstSize, filled) ? TARNXML_S_OK : TARNXML_E_INVALIDARG;
}

const char* tarnxml_message_kind_key(int32_t kind) {
  switch (kind) {
    case TARNXML_KIND_MISSING_DOCUMENT:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::MissingDocument);
    case TARNXML_KIND_OUTSIDE_FOLDER:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::OutsideFolder);
    case TARNXML_KIND_SUBFOLDER:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::Subfolder);
    case TARNXML_KIND_LETTER_CASE:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::LetterCase);
    case TARNXML_KIND_IDENTITY_CLASH:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::IdentityClash);
    case TARNXML_KIND_NO_UUID:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::NoUuid);
    case TARNXML_KIND_NO_NAME:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::NoName);
    case TARNXML_KIND_SKIPPED_FILE:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::SkippedFile);
    case TARNXML_KIND_CASE_MISMATCH:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::CaseMismatch);
    case TARNXML_KIND_SYSTEM_FILE:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::SystemFile);
    case TARNXML_KIND_MODE_CHANGE:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::ModeChange);
    default:
      return tarnxml::MessageKindKey(tarnxml::MessageKind::Other);
  }
}

const char* tarnxml_phase_name(int32_t phase) {
  switch (phase) {
    case TARNXML_PHASE_LISTING:
      return tarnxml::ProgressPhaseName(tarnxml::ProgressPhase::kListing);
    case TARNXML_PHASE_READING_DESIGN_DOCUMENTS:
      return tarnxml::ProgressPhaseName(tarnxml::ProgressPhase::kReadingDesignDocuments);
    case TARNXML_PHASE_BUILDING_NODES:
      return tarnxml::ProgressPhaseName(tarnxml::ProgressPhase::kBuildingNodes);
    case TARNXML_PHASE_WRITING:
      return tarnxml::ProgressPhaseName(tarnxml::ProgressPhase::kWriting);
    default:
      return "";
  }
}

const char* tarnxml_version(void) { return tarnxml::LibraryVersion(); }

}  // extern "C"
