// A build (or a check) of one job folder for the package `tarnxml`, run on
// a thread of its own while the calling thread, without the interpreter's
// lock, hands its progress reports to a callback and lets the interpreter
// handle its signals (Ctrl-C).
#ifndef TARNXML_PYTHON_BUILD_H
#define TARNXML_PYTHON_BUILD_H

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace tarnxml_python {

// Builds (or checks) `folder` as the program does, with the folder's
// settings unless `useConfig` is false: each option given (>= 0), or -1 to
// take it from the settings (0 when they give none). Gives a
// tarnxml.BuildResult; a Python exception of `progress` or a Ctrl-C stops
// the build and is raised once the build has ended.
pybind11::object Build(const std::string& folder, int structure, int timeModified, int suffixIds, int childMode,
                       int parameterRelationMode, int documentRelationMode, int objectMode, bool strict, bool check,
                       bool useConfig, const std::vector<std::string>& exclude, pybind11::object progress);

}  // namespace tarnxml_python

#endif
