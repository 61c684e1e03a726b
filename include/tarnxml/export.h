/* Symbol visibility for libtarnxml.

   The library is built with hidden visibility: only declarations marked
   TARNXML_EXPORT (the builder, the engine, the read-back document and its
   diff, the C face) can be part of its ABI, and of those only the public
   members and C calls that the library's export map names are exported.
   Everything else, the implementation classes and the platform layer
   included, stays internal to the shared object.

   The C face (tarnxml/tarnxml.h) includes this header, so it stays plain C89:
   block comments and preprocessor lines only. */
#ifndef TARNXML_EXPORT_H
#define TARNXML_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define TARNXML_EXPORT __attribute__((visibility("default")))
#else
#define TARNXML_EXPORT
#endif

#endif
