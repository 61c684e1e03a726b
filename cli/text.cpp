// The program's text helpers: texts of the document made fit to print, and
// counts with their nouns.
#include "cli/text.h"

#include <string>

#include "cli/terminal.h"

std::string Printable(std::string_view text) {
  if (text.empty()) return "\"\"";
  return tarnxml::Escaped(text);
}

std::string PrintableList(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + Printable(text);
  return out;
}

std::string CountOf(size_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
