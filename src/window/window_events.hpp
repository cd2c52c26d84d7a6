// The window's events as pages see them: GTK's configure, focus and scale
// signals become resize, move, focus, blur and scale-change.
#pragma once

#include <gtk/gtk.h>

#include <climits>
#include <functional>
#include <vector>

#include "bridge/events.hpp"
#include "runtime/signal_connection.hpp"

namespace pane::window {

// How a window's components tell its pages of an event.
using EmitEvent = std::function<void(bridge::WindowEvent event, const Json& payload)>;

class WindowEvents {
 public:
  // Watches `window` (which outlives this object) and reports through `emit`.
  WindowEvents(GtkWindow* window, EmitEvent emit);
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

 private:
  gboolean on_configure(GdkEventConfigure* event);
  gboolean on_focus_in(GdkEventFocus*);
  gboolean on_focus_out(GdkEventFocus*);
  void on_scale_factor(GParamSpec*);

  GtkWindow* window_;
  EmitEvent emit_;
  // Last reported geometry, so that resize and move fire on change only.
  int last_width_ = -1, last_height_ = -1, last_x_ = INT_MIN, last_y_ = INT_MIN;
  int last_scale_ = 0;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
