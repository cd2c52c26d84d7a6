// Notices on the desktop: a finished or failed download told to a user who
// is elsewhere.
#pragma once

#include <gio/gio.h>

#include <string>

#include "runtime/gobject.hpp"

namespace pane::window {

// Sends desktop notices through org.freedesktop.Notifications on the session
// bus, without waiting. Without a bus or a service nothing is shown and
// nothing is reported: a notice is a courtesy, not a duty.
class DesktopNotices {
 public:
  DesktopNotices(std::string app_name, std::string icon_name);
  ~DesktopNotices();
  DesktopNotices(const DesktopNotices&) = delete;
  DesktopNotices& operator=(const DesktopNotices&) = delete;

  // `summary` and `body` are plain text.
  void show(const std::string& summary, const std::string& body);

 private:
  std::string app_name_;
  std::string icon_name_;
  runtime::GRef<GCancellable> cancellable_;
};

}  // namespace pane::window
