// The one JSON writer. Every value that goes into a page script passes
// through here, so quoting is never done by hand.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pane {

using Json = nlohmann::ordered_json;  // keeps the key order pages wrote

// Compact JSON text. Invalid UTF-8 in strings becomes U+FFFD; U+2028 and
// U+2029 are escaped so that the text is also a valid script literal for
// any engine.
std::string to_json(const Json& value);
void append_json(std::string& out, const Json& value);

// A JSON string literal for `text`.
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// How a value is named in a reader fault, "invalid type: <kind>, expected
// <what>": "integer `5`", "string \"x\"", "floating point `1.5`", "sequence",
// "map", "null".
std::string json_kind(const Json& value);

}  // namespace pane
