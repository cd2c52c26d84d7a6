// What the bodies of module commands share. Every `run` (declared with its
// command in bridge/modules/commands.hpp) runs on a worker thread of a task
// pool and returns the outcome that the resolver sends; anything that must
// happen on the main thread goes through the ordered main-loop queue.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/modules/dispatch.hpp"

namespace pane::bridge::modules {

inline constexpr std::string_view kSendFailed = "runtime error: failed to send message to the webview";
inline constexpr std::string_view kReceiveFailed = "runtime error: failed to receive message from webview";
inline constexpr std::string_view kWebviewNotFound = "webview not found: invalid label or it was closed";

// Sends a page script to `window` through the ordered queue, so that it
// reaches the page before any reply sent after it. Fails when the window no
// longer has its page.
Result<void> send_script(WindowHandle& window, std::string script);

}  // namespace pane::bridge::modules
