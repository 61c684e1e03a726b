// JSON output of the program's views: one document on standard output with
// "version" first. Texts from a document that are not valid UTF-8 are written
// with U+FFFD in place of the bad bytes rather than failing the output.
#ifndef TARNXML_CLI_JSON_OUTPUT_H
#define TARNXML_CLI_JSON_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tarnxml/Names.h"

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

// Counts under their keys as one JSON object, in their order.
inline JsonValue CountsObject(const std::vector<tarnxml::KeyedCount>& counts) {
  JsonValue object = JsonValue::object();
  for (const tarnxml::KeyedCount& count : counts) object[count.key] = count.value;
  return object;
}

#endif
