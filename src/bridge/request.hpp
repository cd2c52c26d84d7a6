// Reading a request message that a page posted: one pass over the text that
// takes out the five reserved keys and keeps the rest as the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace pane::bridge {

inline constexpr std::string_view kModuleField = "__paneModule";
inline constexpr std::string_view kInvokeKeyField = "__invokeKey";
inline constexpr std::string_view kModuleCommand = "pane";
inline constexpr std::string_view kInitializedCommand = "__initialized";

struct Request {
  std::string cmd;
  std::optional<std::string> module;  // absent or null: not a module request
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::optional<std::string> invoke_key;  // absent or null: unkeyed
  Json payload = Json::object();          // every other key, last value wins
  // After a read that only checked the payload: where each payload member
  // starts in the text, for read_payload.
  std::vector<std::size_t> payload_members;
};

// Whether the payload is built at once, or only checked. A message that
// turns out to carry no key is dropped, and building a page's megabytes of
// payload for it would be work for nothing.
enum class PayloadMode { Build, Check };

// Parses `text`; on failure the error's debug text is the reader's
// description, ending with " at line L column C" where reading stopped.
Result<Request> parse_request(std::string_view text, PayloadMode mode = PayloadMode::Build);

// Builds the payload of a request read with PayloadMode::Check from the
// same `text`.
Result<void> read_payload(std::string_view text, Request& request);

}  // namespace pane::bridge
