// Read-only window queries, answered from GTK and GDK on the main thread.
// Sizes and positions are physical pixels: logical units × scale factor.
#include <array>

#include "support/text.hpp"
#include "window/main_window.hpp"

namespace pane::window {

namespace {

Json point(int x, int y) { return Json{{"x", x}, {"y", y}}; }
// A negative width or height is reported as 0.
Json size(int w, int h) { return Json{{"width", w < 0 ? 0 : w}, {"height", h < 0 ? 0 : h}}; }

// A null monitor gives JSON null, so the callers can pass on GDK's answer without a check of their
// own.
Json monitor_record(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Json record;
  record["name"] = model ? Json(model) : Json(nullptr);
  // GDK gives monitor geometry in logical units: 1920 by 1080 at scale 2 is recorded as 3840 by
  // 2160. The position is multiplied by this monitor's own factor.
  record["size"] = size(geometry.width * scale, geometry.height * scale);
  record["position"] = point(geometry.x * scale, geometry.y * scale);
  record["scaleFactor"] = static_cast<double>(scale);
  return record;
}

Json monitor_records(GdkDisplay* display) {
  Json list = Json::array();
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) list.push_back(monitor_record(gdk_display_get_monitor(display, i)));
  return list;
}

// "dark" when GTK's theme name says so, "light" in every other case.
std::string reported_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return "light";
  g_autofree gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  // name owns the string that g_object_get copied, and n only looks into it, so n must not outlive
  // this function.
  const std::string_view n = or_empty(name);
  // Only the end of the name counts, and its case matters: Adwaita-dark is dark, while a name with
  // more text after the word is light.
  if (n.ends_with("-dark") || n.ends_with("-Dark") || n.ends_with("-Darker")) return "dark";
  return "light";
}

}  // namespace

// Answers one query from the window's present state. Before the window is realized it has no
// GdkWindow: positions are then 0, 0, the full-screen and minimized flags are false, and the
// current monitor is null.
Json MainWindow::query(bridge::WindowQuery query) {
  GtkWindow* win = gtk_window();
  GtkWidget* widget = GTK_WIDGET(win);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);

  using Q = bridge::WindowQuery;
  switch (query) {
    case Q::ScaleFactor: return static_cast<double>(scale);
    case Q::InnerPosition: {
      int x = 0, y = 0;
      // The origin is that of the window's own area, while the outer position below starts at the
      // frame the window manager draws around it.
      if (gdk) gdk_window_get_origin(gdk, &x, &y);
      return point(x * scale, y * scale);
    }
    case Q::OuterPosition: {
      GdkRectangle frame{};
      if (gdk) gdk_window_get_frame_extents(gdk, &frame);
      return point(frame.x * scale, frame.y * scale);
    }
    case Q::InnerSize: {
      int w = 0, h = 0;
      gtk_window_get_size(win, &w, &h);
      return size(w * scale, h * scale);
    }
    case Q::OuterSize: {
      GdkRectangle frame{};
      if (gdk) {
        gdk_window_get_frame_extents(gdk, &frame);
      } else {
        // With no GdkWindow there are no frame extents, so the outer size falls back to the same
        // value as the inner size.
        gtk_window_get_size(win, &frame.width, &frame.height);
      }
      return size(frame.width * scale, frame.height * scale);
    }
    case Q::IsFullscreen: return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    case Q::IsMinimized: return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    case Q::IsMaximized: return gtk_window_is_maximized(win) != 0;
    case Q::IsFocused: return gtk_window_is_active(win) != 0;
    case Q::IsDecorated: return gtk_window_get_decorated(win) != 0;
    case Q::IsResizable: return gtk_window_get_resizable(win) != 0;
    // GTK has no per-window maximize or minimize switch; the settings decide.
    case Q::IsMaximizable: return settings_.maximizable && gtk_window_get_resizable(win);
    case Q::IsMinimizable: return settings_.minimizable;
    case Q::IsClosable: return gtk_window_get_deletable(win) != 0;
    case Q::IsVisible: return gtk_widget_is_visible(widget) != 0;
    case Q::Title: {
      const char* title = gtk_window_get_title(win);
      // An untitled window answers with an empty string, not null.
      return std::string(or_empty(title));
    }
    case Q::CurrentMonitor:
      // The null check comes first because the monitor is looked up by GdkWindow.
      return gdk ? monitor_record(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr);
    case Q::PrimaryMonitor: return monitor_record(gdk_display_get_primary_monitor(display));
    case Q::AvailableMonitors: return monitor_records(display);
    case Q::Theme: return reported_theme();
  }
  return nullptr;  // not reached: every query has its case
}

}  // namespace pane::window
