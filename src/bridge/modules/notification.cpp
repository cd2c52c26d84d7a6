// The Notification module. Pages may not show notifications: permission is
// denied, so the desktop is never asked on a page's behalf. (The program's
// own notices of downloads go to the desktop from window/downloads.cpp.)
#include "bridge/modules/run.hpp"

namespace pane::bridge::modules {

Outcome run(const ModuleEnv&, const Requester&, const RequestNotificationPermission&) {
  return Outcome::success("denied");
}

Outcome run(const ModuleEnv&, const Requester&, const IsNotificationPermissionGranted&) {
  return Outcome::success(false);
}

}  // namespace pane::bridge::modules
