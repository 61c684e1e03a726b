#include "platform/diag/platform_call.h"

#include "platform/diag/messages.h"

namespace tarnxml {

HRESULT PlatformCall(Call call) {
  // The real env refuses no call: with no other env installed, the call
  // costs one load instead of a virtual call and a status (it is made for
  // every DOM operation).
  Env* env = InstalledEnv();
  if (!env) return S_OK;
  Status status = env->OnCall(call);
  if (status.ok()) return S_OK;
  if (!status.message.empty()) ReportError(status.message);
  return status.code;
}

}  // namespace tarnxml
