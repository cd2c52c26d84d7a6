// The built-in modules of the bridge: App, Window, Shell, Event and
// Notification. A module request is parsed once into a command, then run as
// a task on the worker pool.
#pragma once

#include <string>

#include "bridge/resolver.hpp"
#include "bridge/window_handle.hpp"

namespace pane {
struct ProductInfo;
struct ShellScope;
}  // namespace pane

namespace pane::bridge {

inline constexpr std::string_view kModulesDocs = "docs/modules.md";

struct ModuleEnv {
  const ProductInfo* product = nullptr;
  const ShellScope* shell_scope = nullptr;
  const WindowSet* windows = nullptr;
};

// Main thread: handles a module request that passed the bridge's checks.
void dispatch_module(const ModuleEnv& env, const std::string& module, RequestContext context, Resolver resolver);

}  // namespace pane::bridge
