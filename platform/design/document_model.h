// The model objects of one parsed design document: its root reference, its
// components and their instances, made in the finder's session. An instance
// that places another document is listed as a placement, to be given its
// target once that document is examined.
#ifndef TARNXML_PLATFORM_DESIGN_DOCUMENT_MODEL_H
#define TARNXML_PLATFORM_DESIGN_DOCUMENT_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/design/design_document.h"
#include "platform/design/product_model.h"

namespace tarnxml {

// An instance that places another document, waiting for (or given) its target.
struct Placement {
  ModelInstance* instance;
  size_t target;  // index of the target document
  int line;
  std::string reference;  // as written
};

struct DocumentModel {
  ModelReference* root = nullptr;
  std::vector<ModelReference*> components;
  std::vector<Placement> placements;  // in document order
};

// Makes the model objects of `parsed`, the document at `path` as it was at
// `modificationTime`, taking its texts. `targets` holds the target document
// of each instance that places another document, in document order (the
// root's instances first, then each component's).
void BuildDocumentModel(ProductSession& session, const std::string& path, int64_t modificationTime,
                        DesignDocument& parsed, const std::vector<size_t>& targets, DocumentModel& model);

// An instance or component without a name is read (the name is optional),
// but the import gets an empty Name for it: warns once per element of
// `parsed`, the document at `path`.
void WarnOfNamelessItems(const std::string& path, const DesignDocument& parsed);

}  // namespace tarnxml

#endif
