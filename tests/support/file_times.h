// Setting a file's modification time for tests, on either system.
#ifndef TARNXML_TESTS_SUPPORT_FILE_TIMES_H
#define TARNXML_TESTS_SUPPORT_FILE_TIMES_H

#include <cstdint>
#include <string>

// Gives the file at `path` the modification time `seconds` after the epoch
// (whole seconds); false when it cannot.
bool SetModificationSeconds(const std::string& path, int64_t seconds);

#endif
