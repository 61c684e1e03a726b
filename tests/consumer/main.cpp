// Uses the installed library through its public headers only.
//   tarnxml_consumer MISSING_FOLDER [FOLDER...]
// Exit 0 when the build of a missing folder fails, the fingerprint of "abc"
// is the known one and the library's version is the one of its headers. Each
// further folder is built and its messages are printed, one line each:
// "error: FILE:LINE: TEXT" (or "warning: ...").
#include <tarnxml/MORConverterTARNBuilder.h>
#include <tarnxml/MORConverterXWOLDEngine.h>
#include <tarnxml/Messages.h>
#include <tarnxml/version.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* missing = argc > 1 ? argv[1] : "/nonexistent/tarnxml-consumer";
  int failures = 0;

  tarnGen_Param param;
  MORConverterTARNBuilder builder(MORUnicodeString(missing), param);
  HRESULT result = builder.Build();
  if (!FAILED(result)) {
    std::fprintf(stderr, "Build() of the missing folder %s gave 0x%08x, not a failure\n", missing,
                 static_cast<unsigned>(result));
    ++failures;
  }

  MORUnicodeString digest;
  result = MORConverterXWOLDEngine::Sha256(MORUnicodeString("abc"), digest);
  const char expected[] = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  if (result != S_OK || digest != MORUnicodeString(expected)) {
    std::fprintf(stderr, "Sha256(\"abc\") gave 0x%08x \"%s\", expected \"%s\"\n", static_cast<unsigned>(result),
                 digest.CastToCharPtr(), expected);
    ++failures;
  }

  for (int i = 2; i < argc; ++i) {
    MORConverterTARNBuilder other(MORUnicodeString(argv[i]), param);
    result = other.Build();
    std::printf("Build(%s) -> 0x%08x\n", argv[i], static_cast<unsigned>(result));
    for (const tarnxml::Message& message : other.Messages()) {
      std::string where = message.file;
      if (!where.empty() && message.line > 0) where += ":" + std::to_string(message.line);
      if (!where.empty()) where += ": ";
      std::printf("%s: %s%s\n", message.severity == tarnxml::Severity::Error ? "error" : "warning", where.c_str(),
                  message.text.c_str());
    }
  }

  const char* version = tarnxml::LibraryVersion();
  if (version == nullptr || std::strcmp(version, TARNXML_VERSION_STRING) != 0) {
    std::fprintf(stderr, "the library says version \"%s\", its headers \"%s\"\n", version ? version : "(null)",
                 TARNXML_VERSION_STRING);
    ++failures;
  }

  if (failures == 0) std::printf("tarnxml consumer: ok, version %s\n", version);
  return failures == 0 ? 0 : 1;
}
