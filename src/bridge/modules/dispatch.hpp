// The built-in modules of the bridge: App, Window, Shell, Event and
// Notification. A module request is parsed once into a command
// (bridge/modules/parse.cpp), then run as a task on a worker pool; each
// module's file holds the bodies of its commands.
#pragma once

#include <string>
#include <string_view>

#include "bridge/modules/commands.hpp"
#include "bridge/modules/env.hpp"
#include "bridge/resolver.hpp"
#include "bridge/window_handle.hpp"
#include "support/result.hpp"

namespace pane::bridge {

inline constexpr std::string_view kModulesDocs = "docs/modules.md";

// Pure: reads the module name and the payload's `message` into a command.
// The error's debug text is the reply text the page gets: reader faults,
// name-rule texts, the not-enabled text of an unknown module and the
// refusal texts of refused commands. No thread, window or process is
// touched, so a refused command never runs anything.
Result<modules::Command> parse_module_request(std::string_view module, const Json& payload);

// Main thread: handles a module request that passed the bridge's checks.
// Parse failures are answered at once; a parsed command runs as a task of
// its own on the worker pool and answers from there.
void dispatch_module(const ModuleEnv& env, const std::string& module, RequestContext context, Resolver resolver);

}  // namespace pane::bridge
