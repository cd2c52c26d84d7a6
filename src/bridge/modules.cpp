/*
 * Rejects every module request with a text that names the module, and runs nothing.
 */
#include "bridge/modules.hpp"

namespace pane::bridge {

void dispatch_module(const ModuleEnv&, const std::string& module, RequestContext, Resolver resolver) {
  std::move(resolver).reject("The `" + module + "` module is not enabled. You must enable one of its APIs in the allowlist.");
}

}  // namespace pane::bridge
