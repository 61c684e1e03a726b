// A build that kills itself: the program of the crash test.
//   tarnxml_kill_build FOLDER
// Builds FOLDER in structure mode. With TARNXML_KILL_AT_CALL=N (N >= 1) the
// process sends itself SIGKILL when the build makes its N-th platform call
// (on Windows it has the system terminate it, as a forced end does, with
// status 137), so that the call and everything after it never happen. Without it, the
// build runs to its end and the number of platform calls it made is printed.
// The calls are asked on the build's own thread alone (work read ahead on
// helper threads has its calls asked there when the build takes it): a call
// that reaches the env on another thread would make the count, and the call
// killed, depend on the threads' timing, so the program then says so and
// ends with status 3.
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/env/env.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

// Ends the process at once: no destructor, no flush, no handler runs.
void KillSelf() {
#if defined(_WIN32)
  ::TerminateProcess(::GetCurrentProcess(), 137);
#else
  ::raise(SIGKILL);
#endif
}

class KillingEnv : public tarnxml::EnvWrapper {
 public:
  KillingEnv(tarnxml::Env* target, long killAt) : EnvWrapper(target), _killAt(killAt) {}

  tarnxml::Status OnCall(tarnxml::Call call) override {
    if (std::this_thread::get_id() != _buildThread) ++_offThread;
    if (++_calls == _killAt) KillSelf();
    return EnvWrapper::OnCall(call);
  }
  long calls() const { return _calls; }
  long offThread() const { return _offThread; }

 private:
  const long _killAt;
  const std::thread::id _buildThread = std::this_thread::get_id();
  std::atomic<long> _calls{0};
  std::atomic<long> _offThread{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnxml_kill_build FOLDER\n");
    return 2;
  }
  const char* knob = std::getenv("TARNXML_KILL_AT_CALL");
  KillingEnv env(tarnxml::Env::Default(), knob ? std::atol(knob) : 0);
  tarnxml::ScopedEnv scope(&env);
  tarnGen_Param param;
  param.structureMode = 1;
  MORConverterTARNBuilder builder(MORUnicodeString(argv[1]), param);
  const HRESULT result = builder.Build();
  std::printf("%ld\n", env.calls());
  if (env.offThread() != 0) {
    std::fprintf(stderr, "%ld of the %ld platform calls reached the env off the build's thread\n", env.offThread(),
                 env.calls());
    return 3;
  }
  return FAILED(result) ? 1 : 0;
}
