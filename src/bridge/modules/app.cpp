// The App module: the product's name and version, and the version of the
// Pane layer.
#include "bridge/modules/run.hpp"

namespace pane::bridge::modules {

Outcome run(const ModuleEnv& env, const Requester&, const GetAppVersion&) {
  return Outcome::success(env.product->version.to_string());
}

Outcome run(const ModuleEnv& env, const Requester&, const GetAppName&) { return Outcome::success(env.product->name); }

Outcome run(const ModuleEnv&, const Requester&, const GetPaneVersion&) {
  return Outcome::success(std::string(kPaneVersion));
}

}  // namespace pane::bridge::modules
