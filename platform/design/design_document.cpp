// Design documents: their types by file extension, the form of each element,
// and the parse of one document's bytes (design_element_reader reads them)
// with its refusals as records or as one text.
#include "platform/design/design_document.h"

#include <new>
#include <string>
#include <string_view>

#include "platform/design/design_element_reader.h"
#include "platform/text/ascii.h"

namespace tarnxml {

const char* DesignTypeName(DesignType type) {
  switch (type) {
    case DesignType::kProduct:
      return "MORProduct";
    case DesignType::kPart:
      return "MORPart";
    case DesignType::kDrawing:
      return "MORDrawing";
    case DesignType::kProcess:
      return "MORProcess";
  }
  return "";
}

const std::vector<DesignElementForm>& DesignDocumentForms() {
  static const std::vector<DesignElementForm> kForms = {
      {kDesignRootElement, nullptr, {"uuid", "name", "description"}},
      {kDesignComponentElement, "id", {"id", "uuid", "name", "description"}},
      {kDesignInstanceElement, "reference", {"reference", "uuid", "name", "description"}},
      {kDesignLinkElement, "document", {"document"}},
  };
  return kForms;
}

bool DesignTypeOfPath(const std::string& path, DesignType* type) {
  static const DesignType kTypes[] = {DesignType::kProduct, DesignType::kPart, DesignType::kDrawing,
                                      DesignType::kProcess};
  const std::string_view extension = FileExtension(path);
  for (DesignType candidate : kTypes) {
    if (extension == DesignTypeName(candidate)) {
      if (type) *type = candidate;
      return true;
    }
  }
  return false;
}

const char* DesignTypeButForCase(const std::string& path) {
  static const DesignType kTypes[] = {DesignType::kProduct, DesignType::kPart, DesignType::kDrawing,
                                      DesignType::kProcess};
  const std::string_view extension = FileExtension(path);
  for (DesignType candidate : kTypes) {
    const char* name = DesignTypeName(candidate);
    if (extension != name && EqualsIgnoringAsciiCase(std::string(extension), name)) return name;
  }
  return nullptr;
}

HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            std::vector<DesignDocumentError>& errors) {
  errors.clear();
  try {
    doc = DesignDocument();
    ReadDesignElements(path, bytes, doc, errors);
    return errors.empty() ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    errors.clear();
    errors.push_back(DesignDocumentError{0, "out of memory while reading the design document"});
    return E_OUTOFMEMORY;
  } catch (...) {
    errors.clear();
    errors.push_back(DesignDocumentError{0, "the design document cannot be read"});
    return E_FAIL;
  }
}

HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            std::string& error) {
  std::vector<DesignDocumentError> refusals;
  HRESULT hr = ParseDesignDocument(path, bytes, doc, refusals);
  try {
    error.clear();
    for (const DesignDocumentError& refusal : refusals) {
      if (!error.empty()) error += '\n';
      error += refusal.line > 0 ? path + ":" + std::to_string(refusal.line) + ": " + refusal.reason
                                : path + ": " + refusal.reason;
    }
  } catch (const std::bad_alloc&) {
    error.clear();
  }
  return hr;
}

}  // namespace tarnxml
