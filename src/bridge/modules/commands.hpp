// The commands of the built-in modules as the dispatcher reads them: one
// small struct per answered command, with its arguments already checked.
// Refused commands have no struct: they fail while the request is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "support/json.hpp"

namespace pane::bridge::modules {

// App
struct GetAppVersion {};
struct GetAppName {};
struct GetPaneVersion {};

// Window: one read-only query about a window. `query` is a name from the
// table of answered queries (static storage).
struct ManageWindow {
  std::optional<std::string> label;  // absent, null or empty: the requesting window
  std::string_view query;
};

// Shell. `with` stays as sent: it is mapped to a program when the command
// runs, so that its error text can quote it.
struct ShellOpen {
  std::string path;
  std::optional<std::string> with;
};

// Event. Names and labels have passed the label character rule.
struct Listen {
  std::string event;
  std::optional<std::string> window_label;
  std::uint64_t handler = 0;
};
struct Unlisten {
  std::string event;
  std::uint32_t event_id = 0;
};
struct Emit {
  std::string event;
  std::optional<std::string> window_label;
  Json payload;  // null when absent
};

// Notification
struct RequestNotificationPermission {};
struct IsNotificationPermissionGranted {};

using Command = std::variant<GetAppVersion, GetAppName, GetPaneVersion, ManageWindow, ShellOpen, Listen, Unlisten, Emit,
                             RequestNotificationPermission, IsNotificationPermissionGranted>;

inline constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr std::string_view kWindowLabelRule =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// "'window > setTitle' not in the allowlist (docs/modules.md)"
std::string refusal_text(std::string_view label);

// "The `Fs` module is not enabled. You must enable one of its APIs in the
// allowlist."
std::string not_enabled_text(std::string_view module);

// The reader's text for a name outside a fixed set: "unknown variant `x`,
// expected `a`", "… expected `a` or `b`", "… expected one of `a`, `b`, `c`".
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> expected);

// The permission label that a window request names when it is refused:
// "window > setTitle" for `setTitle`, "window" for a name of no row.
std::string_view window_permission_label(std::string_view name);

}  // namespace pane::bridge::modules
