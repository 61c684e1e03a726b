// tarnxml::PlatformCall: the first step of every platform operation.
#ifndef TARNXML_PLATFORM_DIAG_PLATFORM_CALL_H
#define TARNXML_PLATFORM_DIAG_PLATFORM_CALL_H

#include <cstddef>
#include <vector>

#include "platform/env/env.h"

namespace tarnxml {

// Asks the current env's OnCall() whether `call` may go ahead; on a refusal
// the refusal's message (when it has one) is recorded as an error and its
// code returned.
HRESULT PlatformCall(Call call);

// Work done ahead on a helper thread (a design document read before the
// finder takes it) must not ask the env itself: the env's answers would then
// depend on which thread came first. While a PlatformCallRecording is alive
// on a thread, its platform calls are noted in `calls` and go ahead unasked;
// the thread that takes the work asks them afterwards, in their order, with
// ReplayPlatformCalls.
class PlatformCallRecording {
 public:
  explicit PlatformCallRecording(std::vector<Call>& calls);
  ~PlatformCallRecording();
  PlatformCallRecording(const PlatformCallRecording&) = delete;
  PlatformCallRecording& operator=(const PlatformCallRecording&) = delete;
};

// Asks the current env about `calls` in their order, as the calls themselves
// would have. Returns how many went ahead; when that is fewer than all,
// `refusal` holds the env's answer to the next one.
size_t ReplayPlatformCalls(const std::vector<Call>& calls, Status& refusal);

// Redoes work whose recorded calls were refused: while alive on a thread, its
// first `approved` platform calls go ahead unasked (the env was asked about
// them already), the next one gets `refusal` as the env's answer, and the
// calls after it ask the env as usual.
class PlatformCallScript {
 public:
  PlatformCallScript(size_t approved, Status refusal);
  ~PlatformCallScript();
  PlatformCallScript(const PlatformCallScript&) = delete;
  PlatformCallScript& operator=(const PlatformCallScript&) = delete;

 private:
  friend HRESULT PlatformCall(Call call);
  size_t _approved;
  bool _refused = false;
  Status _refusal;
};

}  // namespace tarnxml

#endif
