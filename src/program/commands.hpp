// The program's own bridge commands. The table holds one command, `greet`.
#pragma once

#include <string>
#include <string_view>

#include "bridge/resolver.hpp"

namespace pane::program {

// Handles a request that is not for a module or plugin; answers before it
// returns (main thread).
void handle_command(const bridge::RequestContext& context, bridge::Resolver resolver);

// The outcome of a command, without a window: what handle_command sends.
bridge::Outcome run_command(std::string_view cmd, const Json& payload);

}  // namespace pane::program
