// JSON output of the program's views: one document on standard output with
// "version" first. Texts from a document that are not valid UTF-8 are written
// with U+FFFD in place of the bad bytes rather than failing the output.
#ifndef TARNXML_CLI_JSON_OUTPUT_H
#define TARNXML_CLI_JSON_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The version of every JSON shape the program prints.
constexpr int kJsonVersion = 1;

using JsonValue = nlohmann::ordered_json;

inline std::string DumpJson(const JsonValue& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A text of the document, or null for the empty one.
inline JsonValue TextOrNull(std::string_view text) {
  return text.empty() ? JsonValue(nullptr) : JsonValue(std::string(text));
}

#endif
