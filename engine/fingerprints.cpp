// The engine's two static services: the SHA-256 fingerprint of a text and the
// modification time of a file as a timestamp text. Both read their
// environment variable at every call, so a test harness can switch them to
// reproducible output at any moment.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/MORFileDescriptor.h"
#include "platform/MORSystem.h"
#include "tarnxml/MORConverterXWOLDEngine.h"

HRESULT MORConverterXWOLDEngine::Sha256(const MORUnicodeString& input, MORUnicodeString& output) {
  try {
    // Set, whatever its value (the empty text too): the text stands for its
    // own fingerprint, so identifiers become readable.
    if (MORGetEnv("tarnGen_NoSha256", nullptr)) {
      output = input;
      return S_OK;
    }

    const MORUnicodeString text(input);
    const int length = text.GetLengthInByte();
    if (length < 1) return S_FALSE;

    uint32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const HRESULT hr = MORSha256Digest(text.CastToCharPtr(), static_cast<size_t>(length), words);
    // Without a digest there is no fingerprint: say so rather than hand out
    // words that were never computed. The output is left as it was.
    if (FAILED(hr)) return hr;

    char buffer[65];
    std::memset(buffer, 0, sizeof buffer);
    std::snprintf(buffer, sizeof buffer, "%08X%08X%08X%08X%08X%08X%08X%08X", static_cast<unsigned>(words[0]),
                  static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]), static_cast<unsigned>(words[3]),
                  static_cast<unsigned>(words[4]), static_cast<unsigned>(words[5]), static_cast<unsigned>(words[6]),
                  static_cast<unsigned>(words[7]));
    output = MORUnicodeString(buffer);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

MORUnicodeString MORConverterXWOLDEngine::GetTimeModified(const MORUnicodeString& path) {
  try {
    // A fixed date, when given, replaces every timestamp; the file is not
    // looked at. Set to the empty text it counts as unset.
    MORUnicodeString fixedDate;
    MORGetEnv("tarnGen_Date", &fixedDate);
    if (!fixedDate.IsEmpty()) return fixedDate;

    // The descriptor is released on every way out by its handle.
    MORIFileDescriptor_var descriptor;
    HRESULT hr = MORtarnInternalDescriptor::CreateFileDescriptor(path, descriptor);
    if (FAILED(hr) || !descriptor) return MORUnicodeString();

    int64_t seconds = 0;
    hr = descriptor->GetModificationTime(seconds);
    if (FAILED(hr)) return MORUnicodeString();

    return MORTime(seconds).ConvertToString("%Y-%m-%dT%H:%M:%S", MORTzUTC);
  } catch (const std::bad_alloc&) {
    return MORUnicodeString();
  }
}
