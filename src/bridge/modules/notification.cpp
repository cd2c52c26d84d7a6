// The Notification module. The program shows no notifications, so it never
// asks the desktop: permission is denied.
#include "bridge/modules/run.hpp"

namespace pane::bridge::modules {

Outcome run(const ModuleEnv&, const Requester&, const RequestNotificationPermission&) {
  return Outcome::success("denied");
}

Outcome run(const ModuleEnv&, const Requester&, const IsNotificationPermissionGranted&) {
  return Outcome::success(false);
}

}  // namespace pane::bridge::modules
