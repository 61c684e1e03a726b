// File-name globs, as a job folder's exclusions are written: "*" any run of
// characters, "?" one character, "[...]" one character of a set ("[a-z]",
// "[!~]" or "[^~]" for any but those), "\" makes the next character stand
// for itself. A glob is matched against a whole file name (never a path)
// and compares letters as the file system compares names.
#ifndef TARNXML_PLATFORM_TEXT_GLOB_H
#define TARNXML_PLATFORM_TEXT_GLOB_H

#include <string>

namespace tarnxml {

// Empty when `glob` can be matched; otherwise what is wrong with it ("'['
// at character 3 is not closed", ...).
std::string GlobFault(const std::string& glob);

// True when `name` matches `glob` (which GlobFault accepts; a faulty glob
// matches nothing). Both are UTF-8; "?" and a set match one character, not
// one byte. `ignoreCase` compares letters without regard to case, as a file
// system that does so compares names.
bool GlobMatches(const std::string& glob, const std::string& name, bool ignoreCase);

// Whether the current env's file system compares names without regard to
// letter case (tarnxml::FileNaming::kWindows), as the globs of a folder's
// exclusions then do.
bool FileNamesIgnoreCase();

}  // namespace tarnxml

#endif
