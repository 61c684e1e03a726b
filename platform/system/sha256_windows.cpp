// The SHA-256 digest routine, computed by the system's cryptography API
// (BCrypt). Fingerprints are taken for every identifier of a document, so
// the algorithm is opened once for the process and each call hashes with a
// handle of its own (a reusable one per thread).
#include <bcrypt.h>
#include <windows.h>

#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"

namespace {

// Never closed: it lives as long as the library may be called.
BCRYPT_ALG_HANDLE Sha256Algorithm() {
  static BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_HASH_REUSABLE_FLAG) < 0)
      return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
    return opened;
  }();
  return algorithm;
}

// A reusable hash of this thread: after each BCryptFinishHash it is ready
// for the next digest.
struct HashHolder {
  BCRYPT_HASH_HANDLE hash = nullptr;
  HashHolder() {
    BCRYPT_ALG_HANDLE algorithm = Sha256Algorithm();
    if (algorithm && BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG) < 0)
      hash = nullptr;
  }
  ~HashHolder() {
    if (hash) BCryptDestroyHash(hash);
  }
  HashHolder(const HashHolder&) = delete;
  HashHolder& operator=(const HashHolder&) = delete;
};

BCRYPT_HASH_HANDLE ThreadHash() {
  thread_local HashHolder holder;
  return holder.hash;
}

}  // namespace

HRESULT tarnxml::Sha256Digest(const void* data, size_t length, uint32_t words[8]) {
  HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kDigest);
  if (FAILED(hr)) return hr;
  if (!words || (!data && length > 0)) return E_INVALIDARG;

  BCRYPT_HASH_HANDLE hash = ThreadHash();
  if (!hash) return E_OUTOFMEMORY;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // BCryptHashData takes at most a ULONG's worth at a time.
  while (length > 0) {
    const ULONG piece = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
    if (BCryptHashData(hash, const_cast<PUCHAR>(bytes), piece, 0) < 0) return E_FAIL;
    bytes += piece;
    length -= piece;
  }
  unsigned char digest[32];
  if (BCryptFinishHash(hash, digest, sizeof digest, 0) < 0) return E_FAIL;

  for (int i = 0; i < 8; ++i) {
    const unsigned char* b = digest + 4 * i;
    words[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  }
  return S_OK;
}
