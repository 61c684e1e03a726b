// tarnxml::PlatformCall: the first step of every platform operation.
#ifndef TARNXML_PLATFORM_DIAG_PLATFORM_CALL_H
#define TARNXML_PLATFORM_DIAG_PLATFORM_CALL_H

#include "platform/env/env.h"

namespace tarnxml {

// Asks the current env's OnCall() whether `call` may go ahead; on a refusal
// the refusal's message (when it has one) is recorded as an error and its
// code returned.
HRESULT PlatformCall(Call call);

}  // namespace tarnxml

#endif
