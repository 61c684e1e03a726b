// Design documents as files: the path a reference or a link names, and
// reading a document through the current env.
#include <new>
#include <string>
#include <vector>

#include "platform/design/design_document.h"
#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"

namespace tarnxml {

std::string ResolveDesignTarget(const std::string& documentPath, const std::string& target) {
  std::string relative = ToSystemPath(MORUnicodeString(target));
  if (!relative.empty() && relative[0] == '/') return NormalizePath(relative);
  std::string document = ToSystemPath(MORUnicodeString(documentPath));
  size_t cut = document.rfind('/');
  if (cut == std::string::npos) return NormalizePath(relative);
  return NormalizePath(document.substr(0, cut + 1) + relative);
}

HRESULT LoadDesignDocument(const std::string& path, DesignDocument& doc) {
  try {
    HRESULT hr = PlatformCall(Call::kReadFile);
    if (FAILED(hr)) {
      ReportError(path, 0, "cannot be read");
      return hr;
    }
    std::string bytes;
    Status status = CurrentEnv()->ReadFile(ToSystemPath(path), bytes);
    if (!status.ok()) {
      // The env's own message is reported as it stands, without adding the path; only an empty one
      // gets the general text.
      if (status.message.empty())
        ReportError(path, 0, "cannot be read");
      else
        ReportError(status.message);
      return status.code;
    }
    std::vector<DesignDocumentError> errors;
    hr = ParseDesignDocument(path, bytes, doc, errors);
    // Errors are reported whatever the parse returned, each with its line, before its result is
    // passed on.
    for (const DesignDocumentError& error : errors) ReportError(path, error.line, error.reason);
    return hr;
  } catch (const std::bad_alloc&) {
    ReportError(path, 0, "out of memory while reading the design document");
    return E_OUTOFMEMORY;
  } catch (...) {
    ReportError(path, 0, "the design document cannot be read");
    return E_FAIL;
  }
}

}  // namespace tarnxml
