// The desktop's light or dark style, as the settings portal tells it, for
// pages: WebKitGTK answers `prefers-color-scheme` from GTK's
// gtk-application-prefer-dark-theme, which GTK 3 programs leave off, while
// GNOME, KDE and others now say the user's choice through the portal
// (org.freedesktop.appearance color-scheme: 1 dark, 2 light, 0 none).
#pragma once

#include <gio/gio.h>

#include <memory>

#include "runtime/bus_subscription.hpp"
#include "runtime/gobject.hpp"

namespace pane::window {

// Whether a portal colour-scheme value asks for the dark style. No
// preference (or a value this program does not know) is GTK's own default,
// light.
bool prefers_dark(guint32 color_scheme);

class DesktopStyle {
 public:
  // Mirrors the portal's colour scheme into GTK's dark-theme setting now (a
  // short call to a portal that runs, so that the first page has it) and
  // whenever it changes. Nothing when the style is configured already (the
  // dark-theme setting is on, or GTK_THEME names a theme), or without a
  // session bus; a bus without a portal changes nothing and says nothing.
  static std::unique_ptr<DesktopStyle> follow(GDBusConnection* session_bus);
  ~DesktopStyle();
  DesktopStyle(const DesktopStyle&) = delete;
  DesktopStyle& operator=(const DesktopStyle&) = delete;

 private:
  explicit DesktopStyle(GDBusConnection* session_bus);
  void read();
  void apply(GVariant* value);
  static void on_setting_changed(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                 const char* signal, GVariant* parameters, gpointer self);
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);

  runtime::GRef<GDBusConnection> bus_;
  runtime::GRef<GCancellable> cancellable_;
  runtime::BusSubscription subscription_;
};

}  // namespace pane::window
