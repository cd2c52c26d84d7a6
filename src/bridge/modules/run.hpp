// Running a parsed module command. Every function here runs on a worker
// thread of the task pool and returns the outcome that the resolver sends;
// anything that must happen on the main thread goes through the ordered
// main-loop queue.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/modules/dispatch.hpp"

namespace pane::bridge::modules {

inline constexpr std::string_view kSendFailed = "runtime error: failed to send message to the webview";
inline constexpr std::string_view kReceiveFailed = "runtime error: failed to receive message from webview";
inline constexpr std::string_view kWebviewNotFound = "webview not found: invalid label or it was closed";

using Requester = std::shared_ptr<WindowHandle>;

Outcome run(const ModuleEnv& env, const Requester& window, const GetAppVersion& command);
Outcome run(const ModuleEnv& env, const Requester& window, const GetAppName& command);
Outcome run(const ModuleEnv& env, const Requester& window, const GetPaneVersion& command);
Outcome run(const ModuleEnv& env, const Requester& window, const ManageWindow& command);
Outcome run(const ModuleEnv& env, const Requester& window, const ShellOpen& command);
Outcome run(const ModuleEnv& env, const Requester& window, const Listen& command);
Outcome run(const ModuleEnv& env, const Requester& window, const Unlisten& command);
Outcome run(const ModuleEnv& env, const Requester& window, const Emit& command);
Outcome run(const ModuleEnv& env, const Requester& window, const RequestNotificationPermission& command);
Outcome run(const ModuleEnv& env, const Requester& window, const IsNotificationPermissionGranted& command);

// Sends a page script to `window` through the ordered queue, so that it
// reaches the page before any reply sent after it. Fails when the window no
// longer has its page.
Result<void> send_script(WindowHandle& window, std::string script);

}  // namespace pane::bridge::modules
