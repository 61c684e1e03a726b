/* The C face in a C host's strict build: this file is compiled as C89, C99
   and C11 with every warning an error, so that the header stays plain C. */
#include <tarnxml/tarnxml.h>

/* A callback of the type the header declares, and each call taken by its
   address, so that every declaration is checked against its use. */
static int OnProgress(void *context, int32_t phase, uint64_t count) {
  (void)context;
  return phase == TARNXML_PHASE_WRITING && count > 0;
}

int tarnxml_c_header_check(const char *folder);

int tarnxml_c_header_check(const char *folder) {
  tarnxml_param param = TARNXML_PARAM_INIT;
  tarnxml_message message;
  tarnxml_counts counts;
  tarnxml_builder *builder = NULL;
  tarnxml_progress_callback callback = OnProgress;
  tarnxml_result result;
  param.structureMode = 1;
  message.size = (uint32_t)sizeof message;
  counts.size = (uint32_t)sizeof counts;
  result = tarnxml_builder_create(folder, &param, &builder);
  if (TARNXML_FAILED(result)) return 1;
  tarnxml_builder_set_progress(builder, callback, NULL);
  tarnxml_builder_set_check_only(builder, 1);
  tarnxml_builder_set_strict(builder, 0);
  result = tarnxml_builder_build(builder);
  tarnxml_builder_stop(builder);
  if (tarnxml_builder_message_count(builder) > 0 && tarnxml_builder_message(builder, 0, &message) == TARNXML_S_OK)
    result = message.kind == TARNXML_KIND_OTHER ? result : TARNXML_E_FAIL;
  tarnxml_builder_counts(builder, &counts);
  tarnxml_builder_destroy(builder);
  return TARNXML_SUCCEEDED(result) && tarnxml_version()[0] != '\0' && tarnxml_message_kind_key(message.kind) &&
         tarnxml_phase_name(TARNXML_PHASE_LISTING) && TARNXML_VERSION_MAJOR >= 0;
}
