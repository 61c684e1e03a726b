/* Uses the installed library through its C face only, as a host built with
   another compiler would.
     tarnxml_consumer_c BROKEN_FOLDER WARNED_FOLDER
   BROKEN_FOLDER holds a design document that is not well-formed: its build
   must fail with an error naming the file and line. WARNED_FOLDER holds a
   product that places a missing part and no TARNXML.xml: a build stopped
   from the progress callback must fail with nothing written, then a full
   build must write the document with the warning, reporting every phase.
   Each message is printed as "error: FILE:LINE: TEXT [KIND]" (or
   "warning: ..."), each phase as "phase: NAME". Exit 0 when every check
   holds, 1 otherwise, with the checks that failed on stderr.

   Standard C only (no POSIX calls), so that it builds with any C compiler,
   the Windows ones included. */
#include <stdio.h>
#include <string.h>

#include <tarnxml/tarnxml.h>

static int failures = 0;

static void Check(int holds, const char *what) {
  if (holds) return;
  fprintf(stderr, "tarnxml_consumer_c: %s\n", what);
  ++failures;
}

/* What the progress callback saw. */
typedef struct Progress {
  unsigned long reports;
  unsigned long stopAt; /* answer non-zero at this report; 0: never */
  int32_t lastPhase;
  int phasesBegun; /* phases reported with count 0 */
  int outOfOrder;  /* a phase reported before one it follows */
} Progress;

static int OnProgress(void *context, int32_t phase, uint64_t count) {
  Progress *progress = (Progress *)context;
  ++progress->reports;
  if (phase < progress->lastPhase) progress->outOfOrder = 1;
  if (count == 0) {
    ++progress->phasesBegun;
    printf("phase: %s\n", tarnxml_phase_name(phase));
  }
  progress->lastPhase = phase;
  return progress->reports == progress->stopAt;
}

/* Prints every message of the build; the number of those of `severity` and
   `kind` whose file ends in `fileEnd`, on line `line`, holding `words`. */
static int PrintMessages(const tarnxml_builder *builder, int32_t severity, int32_t kind, const char *fileEnd,
                         int32_t line, const char *words) {
  size_t count = tarnxml_builder_message_count(builder);
  size_t i;
  int matching = 0;
  for (i = 0; i < count; ++i) {
    tarnxml_message message;
    size_t fileLength, endLength = strlen(fileEnd);
    message.size = (uint32_t)sizeof message;
    if (tarnxml_builder_message(builder, i, &message) != TARNXML_S_OK) {
      Check(0, "a message could not be read");
      continue;
    }
    printf("%s: ", message.severity == TARNXML_SEVERITY_ERROR ? "error" : "warning");
    if (message.file[0] != '\0') printf(message.line > 0 ? "%s:%d: " : "%s: ", message.file, (int)message.line);
    printf("%s [%s]\n", message.text, tarnxml_message_kind_key(message.kind));
    fileLength = strlen(message.file);
    if (message.severity == severity && message.kind == kind && message.line == line && fileLength >= endLength &&
        strcmp(message.file + fileLength - endLength, fileEnd) == 0 && strstr(message.text, words) != NULL)
      ++matching;
  }
  return matching;
}

/* The text of the last message, "" when there is none. */
static const char *LastText(const tarnxml_builder *builder) {
  tarnxml_message message;
  size_t count = tarnxml_builder_message_count(builder);
  message.size = (uint32_t)sizeof message;
  if (count == 0 || tarnxml_builder_message(builder, count - 1, &message) != TARNXML_S_OK) return "";
  return message.text;
}

static int DocumentExists(const char *folder) {
  char path[4096];
  FILE *file;
  if (strlen(folder) + sizeof "/TARNXML.xml" > sizeof path) return 0;
  strcpy(path, folder);
  strcat(path, "/TARNXML.xml");
  file = fopen(path, "rb");
  if (file) fclose(file);
  return file != NULL;
}

/* A builder of `folder` in structure mode, or NULL. */
static tarnxml_builder *Create(const char *folder) {
  tarnxml_param param = TARNXML_PARAM_INIT;
  tarnxml_builder *builder = NULL;
  param.structureMode = 1;
  Check(tarnxml_builder_create(folder, &param, &builder) == TARNXML_S_OK && builder != NULL,
        "a builder could not be made");
  return builder;
}

int main(int argc, char **argv) {
  const char *broken, *warned;
  tarnxml_builder *builder;
  tarnxml_param param = TARNXML_PARAM_INIT;
  Progress progress;
  tarnxml_counts counts;
  tarnxml_result result;

  if (argc != 3) {
    fprintf(stderr, "usage: tarnxml_consumer_c BROKEN_FOLDER WARNED_FOLDER\n");
    return 2;
  }
  broken = argv[1];
  warned = argv[2];
  printf("version: %s\n", tarnxml_version());
  Check(strcmp(tarnxml_version(), TARNXML_VERSION_STRING) == 0, "the library's version is not its header's");

  /* A record whose size was never set is refused, and no builder made. */
  param.size = 0;
  builder = (tarnxml_builder *)&param; /* must be overwritten */
  Check(tarnxml_builder_create(warned, &param, &builder) == TARNXML_E_INVALIDARG && builder == NULL,
        "a record of size 0 was not refused");

  /* A broken document: the build fails with the file and line of the fault. */
  builder = Create(broken);
  if (!builder) return 1;
  result = tarnxml_builder_build(builder);
  Check(TARNXML_FAILED(result), "the build of a broken document did not fail");
  Check(PrintMessages(builder, TARNXML_SEVERITY_ERROR, TARNXML_KIND_OTHER, "Broken.MORPart", 2, "malformed XML") == 1,
        "no error names Broken.MORPart, line 2");
  tarnxml_builder_destroy(builder);

  /* Stopped at its first report: fails with the stop, writes nothing. */
  builder = Create(warned);
  if (!builder) return 1;
  memset(&progress, 0, sizeof progress);
  progress.stopAt = 1;
  tarnxml_builder_set_progress(builder, OnProgress, &progress);
  result = tarnxml_builder_build(builder);
  Check(TARNXML_FAILED(result), "a stopped build did not fail");
  Check(progress.reports == 1, "the progress was reported after the stop");
  Check(strcmp(LastText(builder), "the build was stopped") == 0, "the stopped build's last message is not the stop");
  printf("stopped: %s\n", LastText(builder));
  Check(!DocumentExists(warned), "a stopped build wrote the document");
  tarnxml_builder_destroy(builder);

  /* The whole build: the warning with its kind, file and line, every phase
     in order, the document written and counted. */
  builder = Create(warned);
  if (!builder) return 1;
  memset(&progress, 0, sizeof progress);
  tarnxml_builder_set_progress(builder, OnProgress, &progress);
  result = tarnxml_builder_build(builder);
  Check(result == TARNXML_S_OK, "the build failed");
  Check(PrintMessages(builder, TARNXML_SEVERITY_WARNING, TARNXML_KIND_MISSING_DOCUMENT, "Bike.MORProduct", 3,
                      "'Gone.MORPart', which does not exist") == 1,
        "no missing-document warning names Bike.MORProduct, line 3");
  Check(progress.phasesBegun == 4 && progress.lastPhase == TARNXML_PHASE_WRITING && !progress.outOfOrder,
        "the four phases were not reported in order");
  counts.size = (uint32_t)sizeof counts;
  Check(tarnxml_builder_counts(builder, &counts) == TARNXML_S_OK && counts.products == 1 && counts.files == 1,
        "the counts are not those of one product in one file");
  printf("counts: %ld products, %ld files\n", (long)counts.products, (long)counts.files);
  Check(DocumentExists(warned), "the build wrote no document");
  tarnxml_builder_destroy(builder);

  printf("%s\n", failures == 0 ? "all checks hold" : "some checks failed");
  return failures == 0 ? 0 : 1;
}
