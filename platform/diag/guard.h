// The one shape of a platform operation: the env has its say on the call
// first (a planned fault fails it before anything happens), then the work
// runs, and an exception from the work becomes a result code: E_OUTOFMEMORY
// for want of memory, E_FAIL for anything else. Nothing throws out.
#ifndef TARNXML_PLATFORM_DIAG_GUARD_H
#define TARNXML_PLATFORM_DIAG_GUARD_H

#include <new>
#include <stdexcept>
#include <string>

#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"

namespace tarnxml {

// What a guarded operation reports when its work throws; a null text reports
// nothing for that case.
struct GuardText {
  std::string file;                   // the file the messages are about; empty for none
  const char* outOfMemory = nullptr;  // std::bad_alloc (and std::length_error)
  const char* failure = nullptr;      // any other exception
};

// The plain form, made for every DOM operation: it builds no text.
template <class Work>
HRESULT Guarded(Call call, Work&& work) noexcept {
  HRESULT hr = PlatformCall(call);
  if (FAILED(hr)) return hr;
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The reporting form: the text's message, then the plain form's code.
template <class Work>
HRESULT Guarded(Call call, const GuardText& text, Work&& work) noexcept {
  return Guarded(call, [&]() -> HRESULT {
    try {
      return work();
    } catch (const std::bad_alloc&) {
      if (text.outOfMemory) ReportError(text.file, 0, text.outOfMemory);
      throw;
    } catch (const std::length_error&) {
      if (text.outOfMemory) ReportError(text.file, 0, text.outOfMemory);
      throw;
    } catch (...) {
      if (text.failure) ReportError(text.file, 0, text.failure);
      throw;
    }
  });
}

}  // namespace tarnxml

#endif
