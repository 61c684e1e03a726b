// The engine's two static services: the SHA-256 fingerprint of a text and the
// modification time of a file as a timestamp text. Both read their
// environment variable at every call, so a test harness can switch them to
// reproducible output at any moment.
#include "engine/static_services.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/design/MORFileDescriptor.h"
#include "platform/diag/messages.h"
#include "platform/diag/thread_slot.h"
#include "platform/system/MORSystem.h"
#include "tarnxml/MORConverterXWOLDEngine.h"

namespace {

// The static services report to the build that calls them. Called by a host
// on their own, their messages have no one to go to: they are dropped rather
// than kept on the host's thread.
class MessagesOfThisCall {
 public:
  MessagesOfThisCall() : _log(_messages), _scope(tarnxml::MessageLogInstalled() ? nullptr : &_log) {}

 private:
  std::vector<tarnxml::Message> _messages;
  tarnxml::MessageLog _log;
  tarnxml::ScopedMessageLog _scope;
};

}  // namespace

HRESULT MORConverterXWOLDEngine::Sha256(const MORUnicodeString& input, MORUnicodeString& output) {
  MessagesOfThisCall messages;
  try {
    // Set, whatever its value (the empty text too): the text stands for its
    // own fingerprint, so identifiers become readable.
    static const std::string kNoSha256("tarnGen_NoSha256");
    if (MORGetEnv(kNoSha256, nullptr)) {
      output = input;
      return S_OK;
    }

    // The input is read in place: the digest is complete before the output,
    // which may be the same object, is written.
    const int length = input.GetLengthInByte();
    if (length < 1) return S_FALSE;

    uint32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const HRESULT hr = tarnxml::Sha256Digest(input.CastToCharPtr(), static_cast<size_t>(length), words);
    // Without a digest there is no fingerprint: say so rather than hand out
    // words that were never computed. The output is left as it was.
    if (FAILED(hr)) return hr;

    // Each word as eight upper-case hex digits, first word first: the text
    // "%08X" gives, without a formatted print per fingerprint (one per node).
    static const char kHex[] = "0123456789ABCDEF";
    char buffer[64];
    for (int w = 0; w < 8; ++w)
      for (int d = 0; d < 8; ++d) buffer[8 * w + d] = kHex[(words[w] >> (28 - 4 * d)) & 0xF];
    output.str().assign(buffer, sizeof buffer);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

namespace {

// A fixed date, when given, replaces every timestamp; the file is not looked
// at. Set to the empty text it counts as unset.
bool FixedDate(MORUnicodeString& date) {
  static const std::string kDate("tarnGen_Date");
  MORGetEnv(kDate, &date);
  return !date.IsEmpty();
}

// A time as the documents write it: UTC, to the second, with no zone
// ("2024-05-01T12:00:00"). Empty when it cannot be formatted.
MORUnicodeString TimeText(int64_t seconds) { return MORTime(seconds).ConvertToString("%Y-%m-%dT%H:%M:%S", MORTzUTC); }

}  // namespace

MORUnicodeString tarnxml::TimeModifiedText(int64_t seconds) {
  try {
    MORUnicodeString fixedDate;
    if (FixedDate(fixedDate)) return fixedDate;
    // The references of one document, and the documents saved together,
    // share their second: the text of the last one is kept (per thread, as
    // builds on other threads share nothing) and formatted again only for
    // another second.
    struct LastTime {
      bool known = false;
      int64_t seconds = 0;
      MORUnicodeString text;
    };
    static tarnxml::ThreadSlot<LastTime> slot;
    LastTime* last = slot.Get();
    if (!last) return TimeText(seconds);
    if (!last->known || last->seconds != seconds) {
      MORUnicodeString text = TimeText(seconds);
      if (text.IsEmpty()) return text;
      last->known = false;
      last->text = text;
      last->seconds = seconds;
      last->known = true;
    }
    return last->text;
  } catch (const std::bad_alloc&) {
    return MORUnicodeString();
  }
}

MORUnicodeString MORConverterXWOLDEngine::GetTimeModified(const MORUnicodeString& path) {
  MessagesOfThisCall messages;
  try {
    MORUnicodeString fixedDate;
    if (FixedDate(fixedDate)) return fixedDate;

    // The descriptor is released on every way out by its handle.
    MORIFileDescriptor_var descriptor;
    HRESULT hr = MORtarnInternalDescriptor::CreateFileDescriptor(path, descriptor);
    if (FAILED(hr) || !descriptor) return MORUnicodeString();

    int64_t seconds = 0;
    hr = descriptor->GetModificationTime(seconds);
    if (FAILED(hr)) return MORUnicodeString();

    return TimeText(seconds);
  } catch (const std::bad_alloc&) {
    return MORUnicodeString();
  }
}
