/*
 * Asks the system and the environment about the output, and flattens text to one line.
 */
#include "cli/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace tarnxml {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string lower;
    for (char c : std::string(value)) {
      if (c != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The codeset follows the dot: "en_US.UTF-8", "C.utf8".
    size_t dot = lower.find('.');
    if (dot == std::string::npos) return false;
    // For "en_US.UTF-8@euro" the dot is at 5 and the "@" at 10, so four characters, "utf8", are
    // taken. Without an "@" the length is huge and substr stops at the end.
    std::string codeset = lower.substr(dot + 1, lower.find('@', dot) - dot - 1);
    return codeset == "utf8";
  }
  return false;
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace tarnxml
