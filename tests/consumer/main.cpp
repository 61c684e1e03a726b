// Uses the installed library through its public headers only.
//   tarnxml_consumer MISSING_FOLDER [FOLDER...]
// Exit 0 when the build of a missing folder fails, the fingerprint of "abc"
// is the known one and the library's version is the one of its headers. Each
// further folder is built and its messages are printed, one line each:
// "error: FILE:LINE: TEXT" (or "warning: ..."); the document of a folder
// that built is read back, its flat bill of materials printed ("bom: LEVEL
// NAME QUANTITY") and compared with itself.
#include <tarnxml/ExchangeDocument.h>
#include <tarnxml/MORConverterTARNBuilder.h>
#include <tarnxml/MORConverterXWOLDEngine.h>
#include <tarnxml/Messages.h>
#include <tarnxml/version.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void Print(const std::vector<tarnxml::Message>& messages) {
  for (const tarnxml::Message& message : messages) {
    std::string where = message.file;
    if (!where.empty() && message.line > 0) where += ":" + std::to_string(message.line);
    if (!where.empty()) where += ": ";
    std::printf("%s: %s%s\n", message.severity == tarnxml::Severity::Error ? "error" : "warning", where.c_str(),
                message.text.c_str());
  }
}

// Reads the document of `folder` back; the number of problems.
int ReadBack(const char* folder) {
  std::vector<tarnxml::Message> messages;
  std::unique_ptr<tarnxml::ExchangeDocument> document = tarnxml::ExchangeDocument::Read(folder, &messages);
  if (!document) {
    Print(messages);
    return 1;
  }
  for (const tarnxml::BomRow& row : document->BillOfMaterials(true, &messages))
    std::printf("bom: %llu %s %llu\n", static_cast<unsigned long long>(row.level), row.name.c_str(),
                static_cast<unsigned long long>(row.quantity));
  const tarnxml::DocumentDiff diff = tarnxml::Diff(*document, *document, true);
  std::printf("%s: %s\n", document->Path().c_str(),
              diff.ok && diff.same ? "the same as itself" : "differs from itself");
  Print(messages);
  return diff.ok && diff.same && messages.empty() ? 0 : 1;
}

}  // namespace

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
    Print(other.Messages());
    if (SUCCEEDED(result)) failures += ReadBack(argv[i]);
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
