// tarnxml::FaultEnv: an env that counts the platform operations of a run and makes
// chosen ones fail.
//
// Wrap the real env (or any other), install it with tarnxml::ScopedEnv, run the code
// under test. Without a planned fault it only counts. FailAt(k) makes the k-th
// counted call (from 1) fail with `code`; FailEvery(call, n) makes the n-th
// call of one kind fail. After the run, fired() tells whether the planned
// fault was reached, and firedCall() which operation it hit, so that a test
// can assert the fault was hit and not silently skipped.
//
// FailReadOf(path) makes every read of one file fail instead (a read is
// made wherever the library reads design documents, also on its helper
// threads, so the plan is by path, not by count), the opening of a stream
// of it included; readFailed() tells whether it was reached.
//
// FailStreamAfter(path, n) and FailStreamAt(path, n) make a stream of one
// file (NewSequentialFile) fail half-way: once it has handed over its first
// n bytes, or at its n-th read; streamFailed() tells whether it was
// reached, streamReads() how many reads of a stream of that file were made.
// Set the plans before the run.
#ifndef TARNXML_TESTING_FAULT_ENV_H
#define TARNXML_TESTING_FAULT_ENV_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/env/env.h"

namespace tarnxml {

class FaultEnv : public EnvWrapper {
 public:
  explicit FaultEnv(Env* target);

  // Plans a failure of the k-th counted call (1-based); 0 plans none.
  void FailAt(long k, HRESULT code = E_FAIL);
  // Plans a failure of the n-th call (1-based) of kind `call` only.
  void FailCallAt(Call call, long n, HRESULT code = E_FAIL);
  // Plans a failure of every read of `path` (a system path) with `code`;
  // E_OUTOFMEMORY fails it as the env does when memory runs out (no message),
  // any other code with a message naming the file.
  void FailReadOf(const std::string& path, HRESULT code = E_FAIL);
  bool readFailed() const { return _readFailed.load(); }
  // Plans a failure of the read of a stream of `path` that comes once its
  // first `bytes` bytes were handed over (a read that would go past them
  // hands over the rest of them first); E_OUTOFMEMORY fails it with no
  // message, any other code with a message naming the file.
  void FailStreamAfter(const std::string& path, uint64_t bytes, HRESULT code = E_FAIL);
  // Plans a failure of the n-th read (1-based) of a stream of `path`, the
  // read that finds the end included.
  void FailStreamAt(const std::string& path, long n, HRESULT code = E_FAIL);
  bool streamFailed() const { return _streamFailed.load(); }
  long streamReads() const { return _streamReads.load(); }
  // Clears the plan and all counts.
  void Reset();

  long calls() const { return _calls; }
  long calls(Call call) const { return _perCall[static_cast<size_t>(call)]; }
  bool fired() const { return _fired; }
  Call firedCall() const { return _firedCall; }

  Status OnCall(Call call) override;
  Status ReadFileAndInfo(const std::string& path, std::string& contents, FileInfo& info) override;
  Status ReadFile(const std::string& path, std::string& contents) override;
  Status NewSequentialFile(const std::string& path, const SequentialFileOptions& options,
                           std::unique_ptr<SequentialFile>& file) override;
  // The access test is not changed here (faults are planned on the calls),
  // so the target's answer ahead is this env's too.
  bool FileAccessAhead(const std::string& path, Status& status) override {
    return target()->FileAccessAhead(path, status);
  }

 private:
  long _calls = 0;
  std::array<long, static_cast<size_t>(Call::kCount)> _perCall{};
  long _failAt = 0;
  bool _failByKind = false;
  Call _failKind = Call::kListDirectory;
  HRESULT _failCode = E_FAIL;
  bool _fired = false;
  Call _firedCall = Call::kListDirectory;
  std::string _failReadPath;
  HRESULT _failReadCode = E_FAIL;
  std::atomic<bool> _readFailed{false};
  std::string _failStreamPath;
  uint64_t _failStreamBytes = 0;  // with _failStreamAt 0
  long _failStreamAt = 0;
  HRESULT _failStreamCode = E_FAIL;
  std::atomic<bool> _streamFailed{false};
  std::atomic<long> _streamReads{0};
  Status ReadFailure(const std::string& path);
  // The stream plan: `bytes` handed over, or (when `at` > 0) the `at`-th
  // read; no plan for an empty path.
  void PlanStreamFailure(const std::string& path, uint64_t bytes, long at, HRESULT code);
  Status Failure(const std::string& path, HRESULT code);

  class FaultStream;
};

}  // namespace tarnxml

#endif
