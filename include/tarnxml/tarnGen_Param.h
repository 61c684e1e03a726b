// tarnGen_Param: the build options handed to MORConverterTARNBuilder.
//
// Only the values documented for each field are acted on; every other value of
// a 32-bit field has the same effect as 0.
#ifndef TARNXML_TARNGEN_PARAM_H
#define TARNXML_TARNGEN_PARAM_H

#include <cstdint>

struct tarnGen_Param {
  // Non-zero: "ID" items also carry the identifier suffix.
  unsigned char suffixIdValues = 0;
  // 1: RemoveExistingNotProvided, 2: IgnoreExistingNotProvided.
  int32_t updateChildMode = 0;
  // 1: RemoveExistingNotProvided, 2: IgnoreExistingNotProvided.
  int32_t updateParameterRelationMode = 0;
  // 1: RemovExistingNotProvided, 2: IgnoreExistingNotProvided.
  int32_t updateDocumentRelationMode = 0;
  // 1: AddUpdate, 2: AddReference, 3: Reference, 4: UpdateReference.
  int32_t updateObjectMode = 0;
  // 1: structure mode (instances walked and written); anything else: flat.
  int32_t structureMode = 0;
  // Non-zero: nodes carry their "TimeModified" item.
  unsigned char writeTimeModified = 0;
  // Read by nothing; callers set it to 0.
  unsigned char reservedFlag = 0;
};

#endif
