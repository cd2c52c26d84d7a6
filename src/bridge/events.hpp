// Events about windows (resize, focus, close-requested, file drops, …),
// sent to the pages that listen for them.
#pragma once

#include <string>
#include <string_view>

#include "bridge/window_handle.hpp"
#include "support/json.hpp"

namespace pane::bridge {

inline constexpr std::string_view kEventPrefix = "pane://";

// The full event name for a window event suffix: "pane://resize".
std::string window_event_name(std::string_view suffix);

// Sends the event about `about` to every window whose listener registry
// holds a listener for it (without a label, or with `about`'s label).
// Returns whether any window received it.
bool emit_window_event(const WindowSet& windows, const WindowHandle& about, std::string_view suffix,
                       const Json& payload);

}  // namespace pane::bridge
