// The SHA-256 digest routine, computed by OpenSSL. Fingerprints are taken for
// every identifier of a document, so each thread keeps one digest context and
// reuses it instead of allocating one per call.
#include <openssl/evp.h>

#include "platform/diag/platform_call.h"
#include "platform/diag/thread_slot.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"

namespace {

// The algorithm, looked up once for the process (never freed: it lives as
// long as the library may be called).
const EVP_MD* Sha256Algorithm() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  return md;
}

struct ContextHolder {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~ContextHolder() { EVP_MD_CTX_free(ctx); }
};

// The calling thread's context; null when memory has run out.
EVP_MD_CTX* ThreadContext() {
  static tarnxml::ThreadSlot<ContextHolder> slot;
  ContextHolder* holder = slot.Get();
  return holder ? holder->ctx : nullptr;
}

}  // namespace

HRESULT tarnxml::Sha256Digest(const void* data, size_t length, uint32_t words[8]) {
  HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kDigest);
  if (FAILED(hr)) return hr;
  if (!words || (!data && length > 0)) return E_INVALIDARG;

  EVP_MD_CTX* ctx = ThreadContext();
  const EVP_MD* md = Sha256Algorithm();
  if (!ctx || !md) return E_OUTOFMEMORY;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1 || (length > 0 && EVP_DigestUpdate(ctx, data, length) != 1) ||
      EVP_DigestFinal_ex(ctx, digest, &size) != 1 || size != 32)
    return E_FAIL;

  for (int i = 0; i < 8; ++i) {
    const unsigned char* b = digest + 4 * i;
    words[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  }
  return S_OK;
}
