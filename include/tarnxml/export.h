// Symbol visibility for libtarnxml.
//
// The library is built with hidden visibility: only declarations marked
// TARNXML_EXPORT (the builder and the engine) are part of its ABI. Everything
// else, the platform layer included, stays internal to the shared object.
#ifndef TARNXML_EXPORT_H
#define TARNXML_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define TARNXML_EXPORT __attribute__((visibility("default")))
#else
#define TARNXML_EXPORT
#endif

#endif
