// The public face of the builder: each call goes to the implementation,
// which holds the state and the steps of the build (TARNBuilderImpl.h).
//
// A constructor cannot report a failure, so when the implementation cannot
// be made (out of memory) the builder is left without one: Build() then
// returns E_OUTOFMEMORY and the queries give what an unbuilt builder gives.
#include "tarnxml/MORConverterTARNBuilder.h"

#include <new>

#include "builder/TARNBuilderImpl.h"

namespace {

const std::vector<tarnxml::Message> kNoMessages;
const tarnxml::DocumentCounts kNoCounts;
const tarnxml::DistinctCounts kNoDistinct;
const std::vector<std::string> kNoNames;

}  // namespace

MORConverterTARNBuilder::MORConverterTARNBuilder(const MORUnicodeString& folder, const tarnGen_Param& param) {
  try {
    _impl.reset(new TARNBuilderImpl(folder, param));
  } catch (const std::bad_alloc&) {
    _impl.reset();
  }
}

MORConverterTARNBuilder::~MORConverterTARNBuilder() = default;

HRESULT MORConverterTARNBuilder::Build() { return _impl ? _impl->Build() : E_OUTOFMEMORY; }

const std::vector<tarnxml::Message>& MORConverterTARNBuilder::Messages() const {
  return _impl ? _impl->_messages : kNoMessages;
}

void MORConverterTARNBuilder::SetProgressSink(tarnxml::ProgressSink* sink) {
  if (_impl) _impl->_progressSink = sink;
}

void MORConverterTARNBuilder::Stop() {
  if (_impl) _impl->_stopRequested.store(true, std::memory_order_relaxed);
}

void MORConverterTARNBuilder::SetCheckOnly(bool checkOnly) {
  if (_impl && !_impl->_built) _impl->_checkOnly = checkOnly;
}
bool MORConverterTARNBuilder::CheckOnly() const { return _impl && _impl->_checkOnly; }

void MORConverterTARNBuilder::SetStrict(bool strict) {
  if (_impl && !_impl->_built) _impl->_strict = strict;
}
bool MORConverterTARNBuilder::Strict() const { return _impl && _impl->_strict; }

int64_t MORConverterTARNBuilder::InstancesNotWritten() const { return _impl ? _impl->_instancesNotWritten : -1; }

const tarnxml::DocumentCounts& MORConverterTARNBuilder::Counts() const { return _impl ? _impl->_counts : kNoCounts; }

const tarnxml::DistinctCounts& MORConverterTARNBuilder::Distinct() const {
  return _impl ? _impl->_distinct : kNoDistinct;
}

void MORConverterTARNBuilder::SetExclusions(const std::vector<std::string>& globs) {
  if (!_impl || _impl->_built) return;
  try {
    _impl->_exclusions = globs;
  } catch (const std::bad_alloc&) {
    // Without room for the globs, the build cannot honour them: it fails.
    _impl->_exclusions.assign(1, std::string());
  }
}

const std::vector<std::string>& MORConverterTARNBuilder::ExcludedFiles() const {
  return _impl ? _impl->_excluded : kNoNames;
}

void MORConverterTARNBuilder::SetWarningSeverity(tarnxml::MessageKind kind, tarnxml::WarningSeverity severity) {
  if (!_impl || _impl->_built) return;
  const size_t at = static_cast<size_t>(kind);
  try {
    if (_impl->_severities.size() <= at) _impl->_severities.resize(at + 1, tarnxml::WarningSeverity::kWarning);
    _impl->_severities[at] = severity;
  } catch (const std::bad_alloc&) {
    // The kind stays a warning.
  }
}
