// The texts of the update modes, as the import reads them from the exchange
// document. Each gives null for a mode that is not set (0 or unknown), so
// that no attribute is written and the import applies its default.
#ifndef TARNXML_BUILDER_UPDATE_MODES_H
#define TARNXML_BUILDER_UPDATE_MODES_H

#include <cstdint>

namespace tarnxml {

// updateChildMode and updateParameterRelationMode: 1 remove, 2 ignore what
// exists but is not provided.
inline const char* ChildModeText(int32_t mode) {
  switch (mode) {
    case 1:
      return "RemoveExistingNotProvided";
    case 2:
      return "IgnoreExistingNotProvided";
    default:
      return nullptr;
  }
}

// updateDocumentRelationMode: as the child mode, but the "remove" text is
// one letter shorter; the import expects it that way.
inline const char* DocumentRelationModeText(int32_t mode) {
  return mode == 1 ? "RemovExistingNotProvided" : ChildModeText(mode);
}

// updateObjectMode: 1 add or update, 2 add or reference, 3 reference,
// 4 update or reference.
inline const char* ObjectModeText(int32_t mode) {
  switch (mode) {
    case 1:
      return "AddUpdate";
    case 2:
      return "AddReference";
    case 3:
      return "Reference";
    case 4:
      return "UpdateReference";
    default:
      return nullptr;
  }
}

}  // namespace tarnxml

#endif
