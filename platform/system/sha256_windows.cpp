// The SHA-256 digest routine, computed by the system's cryptography API
// (BCrypt).
#include <windows.h>
// The cryptography API, declared on the types of <windows.h>.
#include <bcrypt.h>

#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/system/MORSystem.h"

namespace {

// Opened once for the process and never closed: it lives as long as the
// library may be called. Hashes made from it may run on any thread.
BCRYPT_ALG_HANDLE Sha256Algorithm() {
  static BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    return BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ? nullptr : opened;
  }();
  return algorithm;
}

// A hash of one digest, destroyed when it goes. (Not one kept per thread: the
// compiler's thread-local objects are destroyed after their storage is
// given back when a thread ends, on Windows.)
class Hash {
 public:
  Hash() {
    BCRYPT_ALG_HANDLE algorithm = Sha256Algorithm();
    if (!algorithm || BCryptCreateHash(algorithm, &_hash, nullptr, 0, nullptr, 0, 0) < 0) _hash = nullptr;
  }
  ~Hash() {
    if (_hash) BCryptDestroyHash(_hash);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  BCRYPT_HASH_HANDLE get() const { return _hash; }

 private:
  BCRYPT_HASH_HANDLE _hash = nullptr;
};

}  // namespace

HRESULT tarnxml::Sha256Digest(const void* data, size_t length, uint32_t words[8]) {
  HRESULT hr = tarnxml::PlatformCall(tarnxml::Call::kDigest);
  if (FAILED(hr)) return hr;
  if (!words || (!data && length > 0)) return E_INVALIDARG;

  Hash digestHash;
  BCRYPT_HASH_HANDLE hash = digestHash.get();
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
