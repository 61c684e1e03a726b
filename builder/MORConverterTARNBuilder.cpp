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
