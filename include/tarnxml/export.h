/* Symbol visibility for libtarnxml.

   The library is built with hidden visibility: only declarations marked
   TARNXML_EXPORT (the builder, the engine, the read-back document and its
   diff, the C face) can be part of its ABI, and of those only the public
   members and C calls that the library's export map names are exported.
   Everything else, the implementation classes and the platform layer
   included, stays internal to the shared object.

   On Windows the marked declarations are exported from the DLL when the
   library itself is built (TARNXML_BUILDING_LIBRARY) and imported from it by
   the programs that use it. Code linked with the library's static objects
   instead of the DLL (the tests, and the program's own code, which serves
   both) defines TARNXML_STATIC and neither imports nor exports.

   The C face (tarnxml/tarnxml.h) includes this header, so it stays plain C89:
   block comments and preprocessor lines only. */
#ifndef TARNXML_EXPORT_H
#define TARNXML_EXPORT_H

#if defined(_WIN32)
#if defined(TARNXML_BUILDING_LIBRARY)
#define TARNXML_EXPORT __declspec(dllexport)
#elif defined(TARNXML_STATIC)
#define TARNXML_EXPORT
#else
#define TARNXML_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TARNXML_EXPORT __attribute__((visibility("default")))
#else
#define TARNXML_EXPORT
#endif

#endif
