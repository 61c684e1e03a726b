// Counting env with one planned failure; see tarnxml::FaultEnv.h.
#include "testing/fault_env.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace tarnxml {

FaultEnv::FaultEnv(Env* target) : EnvWrapper(target) {}

void FaultEnv::FailAt(long k, HRESULT code) {
  // Zero or less stores 0, which OnCall reads as no plan. The count is not restarted here: after 5
  // calls, FailAt(6) hits the next call, while FailAt(3) is never reached.
  _failAt = k > 0 ? k : 0;
  _failByKind = false;
  _failCode = code;
  _fired = false;
}

void FaultEnv::FailCallAt(Call call, long n, HRESULT code) {
  _failAt = n > 0 ? n : 0;
  // Makes OnCall compare `_failAt` with the count of this kind instead of the total. FailAt uses
  // the same fields, so the later of the two plans replaces the earlier.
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

Status FaultEnv::Failure(const std::string& path, HRESULT code) {
  if (code == E_OUTOFMEMORY) return Status{E_OUTOFMEMORY, std::string()};
  return Status::Error(code, "cannot read file \"" + path + "\": injected fault");
}

Status FaultEnv::ReadFailure(const std::string& path) {
  _readFailed = true;
  return Failure(path, _failReadCode);
}

void FaultEnv::FailStreamAfter(const std::string& path, uint64_t bytes, HRESULT code) {
  PlanStreamFailure(path, bytes, 0, code);
}

void FaultEnv::FailStreamAt(const std::string& path, long n, HRESULT code) {
  // Raises n to at least 1, because an `at` of 0 would select the byte plan with a limit of 0.
  PlanStreamFailure(path, 0, n > 0 ? n : 1, code);
}

void FaultEnv::PlanStreamFailure(const std::string& path, uint64_t bytes, long at, HRESULT code) {
  _failStreamPath = path;
  _failStreamBytes = bytes;
  _failStreamAt = at;
  _failStreamCode = FAILED(code) ? code : E_FAIL;
  _streamFailed = false;
  _streamReads = 0;
}

// A stream of the planned file: counts its reads and bytes, fails as planned.
class FaultEnv::FaultStream : public SequentialFile {
 public:
  FaultStream(FaultEnv* env, std::string path, std::unique_ptr<SequentialFile> target)
      : _env(env), _path(std::move(path)), _target(std::move(target)) {}

  Status Read(char* buffer, size_t size, size_t& got) override {
    got = 0;
    ++_reads;
    ++_env->_streamReads;
    const bool byCount = _env->_failStreamAt > 0;
    // A planned read number is hit once per stream and later reads pass; a spent byte limit fails
    // each further read too. `_reads` belongs to this stream, while `_streamReads` adds up the
    // streams of the file.
    if (byCount ? _reads == _env->_failStreamAt : _handed >= _env->_failStreamBytes) {
      _env->_streamFailed = true;
      return _env->Failure(_path, _env->_failStreamCode);
    }
    // Cuts the read to what the limit leaves. The test above has returned if nothing is left, so
    // the subtraction cannot wrap. With a limit of 10 and full reads of 8, the reads give 8 bytes,
    // then 2, then the failure.
    if (!byCount) size = static_cast<size_t>(std::min<uint64_t>(size, _env->_failStreamBytes - _handed));
    Status status = _target->Read(buffer, size, got);
    _handed += got;
    return status;
  }
  uint64_t Size() const override { return _target->Size(); }

 private:
  FaultEnv* _env;
  std::string _path;
  std::unique_ptr<SequentialFile> _target;
  long _reads = 0;
  uint64_t _handed = 0;
};

Status FaultEnv::NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                                   std::unique_ptr<SequentialFile>& file) {
  // The read plan comes before the stream plan: if both name this path, the open fails here and no
  // FaultStream is made.
  if (!_failReadPath.empty() && path == _failReadPath) {
    file.reset();
    return ReadFailure(path);
  }
  Status status = EnvWrapper::NewSequentialFile(path, options, file);
  if (!status.ok() || _failStreamPath.empty() || path != _failStreamPath) return status;
  file.reset(new FaultStream(this, path, std::move(file)));
  return Status::OK();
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
  // An empty path switches the stream plan off, and the call also zeroes the count behind
  // streamReads().
  PlanStreamFailure(std::string(), 0, 0, E_FAIL);
}

Status FaultEnv::OnCall(Call call) {
  // The target sees every call first, so that stacked envs all count.
  Status forwarded = EnvWrapper::OnCall(call);
  ++_calls;
  size_t kind = static_cast<size_t>(call);
  // A value outside the array adds to the total only, so it can match a FailAt plan but no
  // FailCallAt plan.
  long ofKind = kind < _perCall.size() ? ++_perCall[kind] : 0;

  bool planned = _failAt > 0 && !_fired && (_failByKind ? (call == _failKind && ofKind == _failAt) : _calls == _failAt);
  // A planned failure replaces the forwarded status, even if the target's own call failed.
  if (!planned) return forwarded;

  _fired = true;
  _firedCall = call;
  // A planned "failure" must fail, whatever code the test passed.
  HRESULT code = FAILED(_failCode) ? _failCode : E_FAIL;
  char text[96];
  std::snprintf(text, sizeof text, "injected fault at call %ld (%s)", _calls, CallName(call));
  // Building the message allocates, which may itself run out of memory; the planned code must
  // still come back then, with an empty message.
  try {
    return Status::Error(code, text);
  } catch (const std::bad_alloc&) {
    return Status{code, std::string()};
  }
}

}  // namespace tarnxml
