// The line `tarnxml build` leaves on standard error after a successful run.
#ifndef TARNXML_CLI_SUMMARY_H
#define TARNXML_CLI_SUMMARY_H

#include <cstddef>
#include <string>

// "tarnxml: wrote /x/TARNXML.xml: 1 product, 2 parts, 2 instances, 0 drawings,
// 0 processes, 1 document, 4 files, 0 warnings". The counts are those of the
// document as written, read back from `writtenPath`, so they always agree
// with `tarnxml tree`. When it cannot be read back the counts are left out
// and `problem` gets the reason.
std::string BuildSummary(const std::string& writtenPath, size_t warnings, std::string& problem);

#endif
