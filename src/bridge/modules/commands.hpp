// The commands of the built-in modules as the dispatcher reads them: one
// small struct per answered command, with its arguments already checked,
// and the declaration of the function that runs it (in its module's file).
// Refused commands have no struct: they fail while the request is read.
//
// `kBlocks` says whether running the command waits for something outside
// the program (another program): such a command runs on the task pool of
// waiting work, never on the pool of short commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/modules/env.hpp"
#include "bridge/resolver.hpp"
#include "bridge/window_query.hpp"
#include "support/json.hpp"

namespace pane::bridge::modules {

// The module names that pages send.
inline constexpr std::string_view kAppModule = "App";
inline constexpr std::string_view kWindowModule = "Window";
inline constexpr std::string_view kShellModule = "Shell";
inline constexpr std::string_view kEventModule = "Event";
inline constexpr std::string_view kNotificationModule = "Notification";

// The window whose page sent the request.
using Requester = std::shared_ptr<WindowHandle>;

// App (bridge/modules/app.cpp)
struct GetAppVersion {
  static constexpr bool kBlocks = false;
};
struct GetAppName {
  static constexpr bool kBlocks = false;
};
struct GetPaneVersion {
  static constexpr bool kBlocks = false;
};
Outcome run(const ModuleEnv& env, const Requester& window, const GetAppVersion& command);
Outcome run(const ModuleEnv& env, const Requester& window, const GetAppName& command);
Outcome run(const ModuleEnv& env, const Requester& window, const GetPaneVersion& command);

// Window (bridge/modules/window.cpp): one read-only query about a window.
struct ManageWindow {
  static constexpr bool kBlocks = false;
  std::optional<std::string> label;  // absent, null or empty: the requesting window
  WindowQuery query = WindowQuery::ScaleFactor;
};
Outcome run(const ModuleEnv& env, const Requester& window, const ManageWindow& command);

// Shell (bridge/modules/shell.cpp). `with` stays as sent: it is mapped to a
// program when the command runs, so that its error text can quote it.
struct ShellOpen {
  static constexpr bool kBlocks = true;
  std::string path;
  std::optional<std::string> with;
};
Outcome run(const ModuleEnv& env, const Requester& window, const ShellOpen& command);

// Event (bridge/modules/event.cpp). Names and labels have passed the label
// character rule.
struct Listen {
  static constexpr bool kBlocks = false;
  std::string event;
  std::optional<std::string> window_label;
  std::uint64_t handler = 0;
};
struct Unlisten {
  static constexpr bool kBlocks = false;
  std::string event;
  std::uint32_t event_id = 0;
};
struct Emit {
  static constexpr bool kBlocks = false;
  std::string event;
  std::optional<std::string> window_label;
  Json payload;  // null when absent
};
Outcome run(const ModuleEnv& env, const Requester& window, const Listen& command);
Outcome run(const ModuleEnv& env, const Requester& window, const Unlisten& command);
Outcome run(const ModuleEnv& env, const Requester& window, const Emit& command);

// Notification (bridge/modules/notification.cpp)
struct RequestNotificationPermission {
  static constexpr bool kBlocks = false;
};
struct IsNotificationPermissionGranted {
  static constexpr bool kBlocks = false;
};
Outcome run(const ModuleEnv& env, const Requester& window, const RequestNotificationPermission& command);
Outcome run(const ModuleEnv& env, const Requester& window, const IsNotificationPermissionGranted& command);

// Whether this run of `command` waits for another program; a command may
// narrow its `kBlocks` down with an overload of its own.
template <class C>
bool blocks(const ModuleEnv&, const C&) {
  return C::kBlocks;
}
// An open refused before it starts a program does not wait.
bool blocks(const ModuleEnv& env, const ShellOpen& command);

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
