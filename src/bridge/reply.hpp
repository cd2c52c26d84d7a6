// Scripts that carry replies, events and reader faults into a page. Every
// value goes through the JSON writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace pane::bridge {

// Objects and arrays whose JSON is longer than this travel as
// JSON.parse('…'), which engines parse faster than a literal.
inline constexpr std::size_t kJsonParseThreshold = 10240;
inline constexpr std::size_t kMaxJsonParseForm = (std::size_t{1} << 30) - 2;

// The value as it appears in the reply script.
std::string reply_value_form(const Json& value);

// The script that hands `value` to the page's callback `_<id>`, or warns on
// the console when the page no longer has it (it was reloaded meanwhile).
std::string reply_script(std::uint64_t callback_id, const Json& value);

// console.error("JSON error: …") for a request the reader refused.
std::string json_error_script(std::string_view description);

// Calls the page's event delivery function, when it has one.
std::string event_script(std::string_view delivery_fn, std::string_view event,
                         const std::optional<std::string>& source_label, const Json& payload);

}  // namespace pane::bridge
