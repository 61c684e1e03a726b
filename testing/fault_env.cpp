// Counting env with one planned failure; see MORFaultEnv.h.
#include "testing/fault_env.h"

#include <cstdio>
#include <new>

MORFaultEnv::MORFaultEnv(MOREnv* target) : MOREnvWrapper(target) {}

void MORFaultEnv::FailAt(long k, HRESULT code) {
  _failAt = k > 0 ? k : 0;
  _failByKind = false;
  _failCode = code;
  _fired = false;
}

void MORFaultEnv::FailCallAt(MORCall call, long n, HRESULT code) {
  _failAt = n > 0 ? n : 0;
  _failByKind = true;
  _failKind = call;
  _failCode = code;
  _fired = false;
}

void MORFaultEnv::Reset() {
  _calls = 0;
  _perCall.fill(0);
  _failAt = 0;
  _failByKind = false;
  _failKind = MORCall::kListDirectory;
  _failCode = E_FAIL;
  _fired = false;
  _firedCall = MORCall::kListDirectory;
}

MORStatus MORFaultEnv::OnCall(MORCall call) {
  // The target sees every call first, so that stacked envs all count.
  MORStatus forwarded = MOREnvWrapper::OnCall(call);
  ++_calls;
  size_t kind = static_cast<size_t>(call);
  long ofKind = kind < _perCall.size() ? ++_perCall[kind] : 0;

  bool planned = _failAt > 0 && !_fired && (_failByKind ? (call == _failKind && ofKind == _failAt) : _calls == _failAt);
  if (!planned) return forwarded;

  _fired = true;
  _firedCall = call;
  // A planned "failure" must fail, whatever code the test passed.
  HRESULT code = FAILED(_failCode) ? _failCode : E_FAIL;
  char text[96];
  std::snprintf(text, sizeof text, "injected fault at call %ld (%s)", _calls, MORCallName(call));
  try {
    return MORStatus::Error(code, text);
  } catch (const std::bad_alloc&) {
    return MORStatus{code, std::string()};
  }
}
