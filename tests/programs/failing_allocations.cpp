// Memory that runs out where the test says: a library loaded with LD_PRELOAD
// in front of the C library's allocator, for the tests of a program under
// memory that runs out at any allocation, on any thread.
//   TARNXML_FAIL_ALLOCATIONS=AFTER        every allocation after the first
//                                          AFTER ones fails
//   TARNXML_FAIL_ALLOCATIONS=AFTER:EVERY  after the first AFTER, one in EVERY
//                                          fails (the others succeed)
//   TARNXML_FAIL_ALLOCATIONS=count        nothing fails; at the end the
//                                          number of allocations is written
//                                          to standard error ("allocations N")
// The count runs over every thread of the process. A failing allocation
// returns null with ENOMEM, as the C library's does when memory has run out
// (operator new then throws std::bad_alloc). Without the variable nothing
// fails.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// Read before main() by the constructor below; until then nothing fails.
long g_after = -1;
long g_every = 0;
long g_count = 0;  // allocations so far, all threads (atomically)
bool g_counting = false;

long ParseNumber(const char*& text) {
  long value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return value;
}

__attribute__((constructor)) void ReadPlan() {
  const char* plan = std::getenv("TARNXML_FAIL_ALLOCATIONS");
  if (!plan || !*plan) return;
  if (std::strcmp(plan, "count") == 0) {
    g_counting = true;
    __atomic_store_n(&g_after, 0x7FFFFFFFFFFFFFFFL, __ATOMIC_SEQ_CST);
    return;
  }
  const long after = ParseNumber(plan);
  long every = 0;
  if (*plan == ':') {
    ++plan;
    every = ParseNumber(plan);
  }
  g_every = every;
  __atomic_store_n(&g_after, after, __ATOMIC_SEQ_CST);
}

__attribute__((destructor)) void WriteCount() {
  if (!g_counting) return;
  char line[64];
  const int size = std::snprintf(line, sizeof line, "allocations %ld\n", __atomic_load_n(&g_count, __ATOMIC_SEQ_CST));
  if (size > 0) (void)!::write(2, line, static_cast<size_t>(size));
}

bool Fails() {
  const long after = __atomic_load_n(&g_after, __ATOMIC_RELAXED);
  if (after < 0) return false;
  const long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_RELAXED);
  if (n <= after) return false;
  return g_every <= 1 || (n - after) % g_every == 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  if (size > 0 && Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) {
  void* pointer = memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *result = pointer;
  return 0;
}

}  // extern "C"
