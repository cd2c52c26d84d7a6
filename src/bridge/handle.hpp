// Handling of one message that a page posted: read, check the key, decide
// local or remote, and route to the page-load hooks, the modules, the
// command handler or the plugins.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/access.hpp"
#include "bridge/resolver.hpp"

namespace pane::bridge {

using CommandHandler = std::function<void(RequestContext, Resolver)>;
using ModuleDispatcher = std::function<void(std::string module, RequestContext, Resolver)>;
using PageLoadHook = std::function<void(const std::shared_ptr<WindowHandle>&, const std::string& url)>;
using PluginHandler = std::function<void(RequestContext, Resolver)>;

// Per-process bridge state; immutable once the event loop runs.
struct Bridge {
  std::string invoke_key;
  std::shared_ptr<const RemoteAccess> remote_access;
  CommandHandler command_handler;
  ModuleDispatcher modules;
  std::vector<PageLoadHook> page_load_hooks;
  std::map<std::string, PluginHandler, std::less<>> plugins;

  // Main thread: handles one posted message of `window`'s page.
  void handle_message(const std::shared_ptr<WindowHandle>& window, std::string_view text) const;
};

// "plugin:" removed everywhere, then cut before the first "|".
std::string plugin_name(std::string_view cmd);

inline constexpr std::string_view kNotAllowedByScope = "Not allowed by the scope";

}  // namespace pane::bridge
