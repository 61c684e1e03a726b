// Counting env with one planned failure; see tarnxml::FaultEnv.h.
#include "testing/fault_env.h"

#include <cstdio>
#include <new>

namespace tarnxml {

FaultEnv::FaultEnv(Env* target) : EnvWrapper(target) {}

void FaultEnv::FailAt(long k, HRESULT code) {
  _failAt = k > 0 ? k : 0;
  _failByKind = false;
  _failCode = code;
  _fired = false;
}

void FaultEnv::FailCallAt(Call call, long n, HRESULT code) {
  _failAt = n > 0 ? n : 0;
  _failByKind = true;
  _failKind = call;
  _failCode = code;
  _fired = false;
}

void FaultEnv::FailReadOf(const std::string& path, HRESULT code) {
  _failReadPath = path;
  _failReadCode = FAILED(code) ? code : E_FAIL;
  _readFailed = false;
}

Status FaultEnv::ReadFailure(const std::string& path) {
  _readFailed = true;
  if (_failReadCode == E_OUTOFMEMORY) return Status{E_OUTOFMEMORY, std::string()};
  return Status::Error(_failReadCode, "cannot read file \"" + path + "\": injected fault");
}

Status FaultEnv::ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) {
  if (_failReadPath.empty() || path != _failReadPath) return EnvWrapper::ReadFileAndInfo(path, contents, info);
  contents.clear();
  info = FileInfo();
  return ReadFailure(path);
}

Status FaultEnv::ReadFile(const std::string& path, std::string& contents) {
  if (_failReadPath.empty() || path != _failReadPath) return EnvWrapper::ReadFile(path, contents);
  contents.clear();
  return ReadFailure(path);
}

void FaultEnv::Reset() {
  _calls = 0;
  _perCall.fill(0);
  _failAt = 0;
  _failByKind = false;
  _failKind = Call::kListDirectory;
  _failCode = E_FAIL;
  _fired = false;
  _firedCall = Call::kListDirectory;
  _failReadPath.clear();
  _failReadCode = E_FAIL;
  _readFailed = false;
}

Status FaultEnv::OnCall(Call call) {
  // The target sees every call first, so that stacked envs all count.
  Status forwarded = EnvWrapper::OnCall(call);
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
  std::snprintf(text, sizeof text, "injected fault at call %ld (%s)", _calls, CallName(call));
  try {
    return Status::Error(code, text);
  } catch (const std::bad_alloc&) {
    return Status{code, std::string()};
  }
}

}  // namespace tarnxml
