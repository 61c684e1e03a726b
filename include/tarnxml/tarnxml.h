/* The C face of libtarnxml: build the exchange document "TARNXML.xml" of a
   folder of design files from C, or from any language or compiler that can
   call C.

   The C++ classes of the other headers can only be used by a program built
   with the same compiler and standard library as the library itself. This
   header uses plain C types only (C89 with <stdint.h>, C99, C++), handles
   whose insides the caller never sees, and callbacks, so that a host built
   with any compiler can load the library:

     tarnxml_param param = TARNXML_PARAM_INIT;
     tarnxml_builder *builder = NULL;
     param.structureMode = 1;
     if (tarnxml_builder_create("C:\\jobs\\bike", &param, &builder) == TARNXML_S_OK) {
       tarnxml_result result = tarnxml_builder_build(builder);
       ... read the messages with tarnxml_builder_message ...
       tarnxml_builder_destroy(builder);
     }

   Results. A call that can fail returns a tarnxml_result, the library's own
   result code (the HRESULT values of the C++ calls): TARNXML_S_OK on
   success, a negative value on failure. TARNXML_E_INVALIDARG always means
   the caller's arguments were refused before anything was done.

   Texts are UTF-8 and end in a zero byte. A text the library hands out
   stays valid, unchanged, until the handle it came from is destroyed.

   Records that cross the face (tarnxml_param, tarnxml_message,
   tarnxml_counts) begin with their size in bytes, which the caller sets to
   sizeof the record it was compiled with; so a record can gain fields in a
   later release and programs built against this one keep working.

   Threads. A builder is used by one thread at a time, except for
   tarnxml_builder_stop(), which any thread may call at any time while the
   builder exists. Builders on different threads share nothing.

   Nothing throws or jumps out of these calls: every failure, running out of
   memory included, comes back as a result code. The callbacks a host hands
   in must return normally too (no C++ exception, no longjmp). */
#ifndef TARNXML_TARNXML_H
#define TARNXML_TARNXML_H

#include <stddef.h>
#include <stdint.h>

#include "tarnxml/export.h"
#include "tarnxml/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
   Result codes. */
typedef int32_t tarnxml_result;

#define TARNXML_S_OK ((tarnxml_result)0)
/* A general failure: the build failed, see its messages. */
#define TARNXML_E_FAIL ((tarnxml_result)0x80004005)
/* An argument was refused: a null pointer, a record of a size this library
   cannot read, a field of a newer release that this library does not know. */
#define TARNXML_E_INVALIDARG ((tarnxml_result)0x80070057)
#define TARNXML_E_OUTOFMEMORY ((tarnxml_result)0x8007000E)
/* A file, folder or entry that does not exist. */
#define TARNXML_E_NOTFOUND ((tarnxml_result)0x80070002)
/* Access refused by the operating system. */
#define TARNXML_E_ACCESSDENIED ((tarnxml_result)0x80070005)

#define TARNXML_SUCCEEDED(result) ((tarnxml_result)(result) >= 0)
#define TARNXML_FAILED(result) ((tarnxml_result)(result) < 0)

/* ------------------------------------------------------------------------
   The build options: the fields of the C++ record tarnGen_Param, each a
   32-bit integer. Initialise with TARNXML_PARAM_INIT (every option off, the
   size set), then set the fields wanted. */
typedef struct tarnxml_param {
  uint32_t size; /* sizeof(tarnxml_param): 36 in this release */
  /* Non-zero: "ID" items also carry the identifier suffix. */
  int32_t suffixIdValues;
  /* 1: RemoveExistingNotProvided, 2: IgnoreExistingNotProvided; else unset. */
  int32_t updateChildMode;
  /* 1: RemoveExistingNotProvided, 2: IgnoreExistingNotProvided; else unset. */
  int32_t updateParameterRelationMode;
  /* 1: RemovExistingNotProvided, 2: IgnoreExistingNotProvided; else unset. */
  int32_t updateDocumentRelationMode;
  /* 1: AddUpdate, 2: AddReference, 3: Reference, 4: UpdateReference. */
  int32_t updateObjectMode;
  /* 1: structure mode (instances walked and written); anything else: flat. */
  int32_t structureMode;
  /* Non-zero: nodes carry their "TimeModified" item. */
  int32_t writeTimeModified;
  /* Read by nothing; set it to 0. */
  int32_t reservedFlag;
} tarnxml_param;

#define TARNXML_PARAM_INIT \
  { (uint32_t)sizeof(tarnxml_param), 0, 0, 0, 0, 0, 0, 0, 0 }

/* ------------------------------------------------------------------------
   Messages: every warning of a build, and the reasons it failed. */
typedef enum tarnxml_severity { TARNXML_SEVERITY_ERROR = 0, TARNXML_SEVERITY_WARNING = 1 } tarnxml_severity;

/* What a message is about, so that a host can group or act on messages
   without reading their words (which may change between releases). A later
   release may add kinds: treat an unknown one as TARNXML_KIND_OTHER. */
typedef enum tarnxml_message_kind {
  TARNXML_KIND_OTHER = 0,            /* anything else, and every error that is none of these */
  TARNXML_KIND_MISSING_DOCUMENT = 1, /* an instance names a design document that does not exist */
  TARNXML_KIND_OUTSIDE_FOLDER = 2,   /* a document node describes a file outside the build folder */
  TARNXML_KIND_SUBFOLDER = 3,        /* a file of a subfolder of the build folder */
  TARNXML_KIND_LETTER_CASE = 4,      /* a design file's extension in other letter case */
  TARNXML_KIND_IDENTITY_CLASH = 5,   /* two things of the document get one global identifier or uuid */
  TARNXML_KIND_NO_UUID = 6,          /* a design document without a uuid (the check's hint) */
  TARNXML_KIND_NO_NAME = 7,          /* an element without a name */
  TARNXML_KIND_SKIPPED_FILE = 8,     /* a folder entry the listing leaves out */
  TARNXML_KIND_CASE_MISMATCH = 9,    /* a reference names no file, but one differing only in letter case exists */
  TARNXML_KIND_SYSTEM_FILE = 10,     /* a file the system or another program makes (a lock file), kept */
  TARNXML_KIND_MODE_CHANGE = 11      /* a flat build over a document that holds instances */
} tarnxml_message_kind;

typedef struct tarnxml_message {
  uint32_t size;    /* set by the caller: sizeof(tarnxml_message) */
  int32_t severity; /* a tarnxml_severity */
  int32_t kind;     /* a tarnxml_message_kind */
  int32_t line;     /* 1-based line in `file`; 0 when none */
  const char *file; /* the file it is about, as the system spells its path; "" when none */
  const char *text; /* what happened and what was done about it, without file and line */
} tarnxml_message;

/* The kind's key as the program's JSON output spells it ("other",
   "missing-document", "outside-folder", "subfolder", "letter-case",
   "identity-clash", "no-uuid", "no-name", "skipped-file", "case-mismatch");
   "other" for a
   value that is no kind. Never fails. */
TARNXML_EXPORT const char *tarnxml_message_kind_key(int32_t kind);

/* ------------------------------------------------------------------------
   Progress. */
typedef enum tarnxml_phase {
  TARNXML_PHASE_LISTING = 0,                  /* listing the folder and sorting its files */
  TARNXML_PHASE_READING_DESIGN_DOCUMENTS = 1, /* opening the design documents of the structure */
  TARNXML_PHASE_BUILDING_NODES = 2,           /* building the nodes of the document */
  TARNXML_PHASE_WRITING = 3                   /* writing the document */
} tarnxml_phase;

/* "listing", "reading design documents", "building nodes", "writing"; ""
   for a value that is no phase. Never fails. */
TARNXML_EXPORT const char *tarnxml_phase_name(int32_t phase);

/* Called on the thread that runs tarnxml_builder_build(): with count 0 when
   `phase` (a tarnxml_phase) begins, then every 256 items of the phase.
   `context` is the pointer given with the callback. Returning non-zero asks
   the build to stop, as tarnxml_builder_stop() does; return 0 to go on. */
typedef int (*tarnxml_progress_callback)(void *context, int32_t phase, uint64_t count);

/* ------------------------------------------------------------------------
   What a successful build wrote (or, in a check, would have written). */
typedef struct tarnxml_counts {
  uint32_t size;     /* set by the caller: sizeof(tarnxml_counts) */
  uint32_t reserved; /* set to 0 by the library */
  int64_t products;
  int64_t parts;
  int64_t instances;
  int64_t drawings;
  int64_t processes;
  int64_t documents; /* definition, classification and plain documents */
  int64_t files;
  /* The instance nodes a flat build leaves out that structure mode would
     write (an instance placed along two paths counts twice); 0 in structure
     mode; -1 when not known (before the build, after a failed one). */
  int64_t instancesNotWritten;
} tarnxml_counts;

/* ------------------------------------------------------------------------
   The builder. */
typedef struct tarnxml_builder tarnxml_builder;

/* Makes a builder for `folder` (UTF-8, "\" or "/" as the separator; the
   document is to be folder\TARNXML.xml) with the options of `param`, which
   is copied. Touches nothing on disk.
   On success: TARNXML_S_OK and the new builder in *builder, to be given
   back to tarnxml_builder_destroy().
   On failure *builder is set to NULL (when `builder` is not null) and:
   TARNXML_E_INVALIDARG when `folder`, `param` or `builder` is null, when
   param->size is below 36 (the first release's record), above 1024 or not a
   multiple of 4, or when the record is larger than this release's and a
   byte beyond it is not zero (an option of a later release this library
   cannot honour); TARNXML_E_OUTOFMEMORY when memory runs out. */
TARNXML_EXPORT tarnxml_result tarnxml_builder_create(const char *folder, const tarnxml_param *param,
                                                     tarnxml_builder **builder);

/* Frees the builder and every text it handed out. Null does nothing. No
   other thread may be using the builder, tarnxml_builder_stop() included. */
TARNXML_EXPORT void tarnxml_builder_destroy(tarnxml_builder *builder);

/* Check only (non-zero): the build takes every step but the write, so that
   nothing in the folder changes; its result and messages are the build's,
   with a hint (a warning) for each design document without a uuid.
   Strict (non-zero): a warning fails the build, with an error after the
   warnings, and nothing is written; a check's hints alone never fail it.
   Both are off by default; set them before tarnxml_builder_build()
   (afterwards they change nothing). TARNXML_S_OK, or TARNXML_E_INVALIDARG
   for a null builder. */
TARNXML_EXPORT tarnxml_result tarnxml_builder_set_check_only(tarnxml_builder *builder, int check_only);
TARNXML_EXPORT tarnxml_result tarnxml_builder_set_strict(tarnxml_builder *builder, int strict);

/* Reports the progress of tarnxml_builder_build() to `callback` with
   `context`; a null callback reports none (the default). Set it before the
   build. TARNXML_S_OK, or TARNXML_E_INVALIDARG for a null builder. */
TARNXML_EXPORT tarnxml_result tarnxml_builder_set_progress(tarnxml_builder *builder, tarnxml_progress_callback callback,
                                                           void *context);

/* Runs the whole build: lists the folder, reads the design documents,
   builds the document and writes it in place of any earlier one in one step.
   On success: TARNXML_S_OK; the messages hold the warnings.
   On failure: a negative code (TARNXML_E_FAIL, TARNXML_E_OUTOFMEMORY, ...),
   nothing is written, an earlier document is left as it was, and the
   messages hold the reasons after the warnings. TARNXML_E_INVALIDARG for a
   null builder. A builder builds once: a second call returns TARNXML_E_FAIL
   and adds an error that says so, and changes nothing else. */
TARNXML_EXPORT tarnxml_result tarnxml_builder_build(tarnxml_builder *builder);

/* Asks the build to stop and returns at once; any thread may call it at any
   time while the builder exists, the progress callback too. A running build
   ends at its next progress point and fails with one error, "the build was
   stopped": nothing is written, an earlier document stays as it was and no
   temporary file is left. Asked before the build, the build stops at its
   first progress point; asked once the document is in place, it changes
   nothing. Null does nothing. */
TARNXML_EXPORT void tarnxml_builder_stop(tarnxml_builder *builder);

/* The number of messages of the build, in the order they arose; 0 before
   the build and for a null builder. */
TARNXML_EXPORT size_t tarnxml_builder_message_count(const tarnxml_builder *builder);

/* Fills *message with message `index` (from 0). The caller sets
   message->size first; the texts stay valid until the builder is destroyed.
   TARNXML_S_OK; TARNXML_E_INVALIDARG, leaving *message as it was, for a
   null builder or message, an index not below tarnxml_builder_message_count(),
   or a size below that of the first release's record. A larger record than
   this release knows gets its other bytes set to zero. */
TARNXML_EXPORT tarnxml_result tarnxml_builder_message(const tarnxml_builder *builder, size_t index,
                                                      tarnxml_message *message);

/* Fills *counts with the nodes of the document by kind, known after a
   successful build (all zero otherwise), and instancesNotWritten. The caller
   sets counts->size first. TARNXML_S_OK; TARNXML_E_INVALIDARG, leaving
   *counts as it was, for a null builder or counts or a size below that of
   the first release's record. */
TARNXML_EXPORT tarnxml_result tarnxml_builder_counts(const tarnxml_builder *builder, tarnxml_counts *counts);

/* ------------------------------------------------------------------------
   The version of the library the program runs with, "MAJOR.MINOR.PATCH"; it
   may differ from TARNXML_VERSION_STRING (the headers') when the library was
   replaced after the program was built. Never fails. */
TARNXML_EXPORT const char *tarnxml_version(void);

#ifdef __cplusplus
}
#endif

#endif
