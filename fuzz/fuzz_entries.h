// Entry functions of the fuzz targets.
//
// Each takes one input, runs it through the library and checks the
// properties that must hold whatever the bytes are. It returns an empty text
// when all of them held, otherwise a description of the first that did not.
// The libFuzzer targets abort on a non-empty answer (so the fuzzer keeps the
// input); the test suite replays the stored corpus through the same functions
// and fails on one.
#ifndef TARNXML_FUZZ_FUZZ_ENTRIES_H
#define TARNXML_FUZZ_FUZZ_ENTRIES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnxml_fuzz {

// The bytes as a design document, read as each of the four design types.
std::string CheckDesignDocument(const uint8_t* data, size_t size);

// The bytes as a small folder of files (the layout is told in
// folder_build_entry.cpp), built into an exchange document in memory.
std::string CheckFolderBuild(const uint8_t* data, size_t size);

// The bytes as a written exchange document, read back and shown by the views.
std::string CheckExchangeDocument(const uint8_t* data, size_t size);

}  // namespace tarnxml_fuzz

#endif
