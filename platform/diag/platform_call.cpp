#include "platform/diag/platform_call.h"

#include "platform/diag/messages.h"

namespace tarnxml {

namespace {

thread_local std::vector<Call>* t_recording = nullptr;
thread_local PlatformCallScript* t_script = nullptr;

HRESULT Answer(const Status& status) {
  if (status.ok()) return S_OK;
  if (!status.message.empty()) ReportError(status.message);
  return status.code;
}

}  // namespace

HRESULT PlatformCall(Call call) {
  // The real env refuses no call: with no other env installed, the call
  // costs one load instead of a virtual call and a status (it is made for
  // every DOM operation).
  Env* env = InstalledEnv();
  if (!env) return S_OK;
  if (t_recording) {
    t_recording->push_back(call);
    return S_OK;
  }
  if (PlatformCallScript* script = t_script) {
    if (script->_approved > 0) {
      --script->_approved;
      return S_OK;
    }
    if (!script->_refused) {
      script->_refused = true;
      return Answer(script->_refusal);
    }
  }
  return Answer(env->OnCall(call));
}

PlatformCallRecording::PlatformCallRecording(std::vector<Call>& calls) { t_recording = &calls; }

PlatformCallRecording::~PlatformCallRecording() { t_recording = nullptr; }

size_t ReplayPlatformCalls(const std::vector<Call>& calls, Status& refusal) {
  Env* env = InstalledEnv();
  if (!env) return calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    Status status = env->OnCall(calls[i]);
    if (!status.ok()) {
      refusal = std::move(status);
      return i;
    }
  }
  return calls.size();
}

PlatformCallScript::PlatformCallScript(size_t approved, Status refusal)
    : _approved(approved), _refusal(std::move(refusal)) {
  t_script = this;
}

PlatformCallScript::~PlatformCallScript() { t_script = nullptr; }

}  // namespace tarnxml
