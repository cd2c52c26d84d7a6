/*
 * Passes GTK's window signals on to one callback as bridge events. The constructor connects the
 * handlers and then reads the starting scale factor. Focus and blur go out at once with a null
 * payload, while the configure and scale handlers first compare with the last values kept and stay
 * quiet if nothing changed. Sizes and positions are sent multiplied by the scale factor.
 */
#include "window/window_events.hpp"

#include "window/signals.hpp"

namespace pane::window {

namespace {

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }

}  // namespace

WindowEvents::WindowEvents(GtkWindow* window, EmitEvent emit) : window_(window), emit_(std::move(emit)) {
  connections_.push_back(connect<&WindowEvents::on_configure>(window_, signals::configure_event, this));
  connections_.push_back(connect<&WindowEvents::on_focus_in>(window_, signals::focus_in_event, this));
  connections_.push_back(connect<&WindowEvents::on_focus_out>(window_, signals::focus_out_event, this));
  connections_.push_back(
      connect<&WindowEvents::on_scale_factor>(window_, signals::notify, this, {.detail = "scale-factor"}));
  last_scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

gboolean WindowEvents::on_focus_in(GdkEventFocus*) {
  emit_(bridge::WindowEvent::Focus, nullptr);
  return FALSE;
}

gboolean WindowEvents::on_focus_out(GdkEventFocus*) {
  emit_(bridge::WindowEvent::Blur, nullptr);
  return FALSE;
}

void WindowEvents::on_scale_factor(GParamSpec*) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (scale == last_scale_) return;
  last_scale_ = scale;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // The size goes along because on_configure compares logical sizes and so sees no resize when
  // only the scale changes: 800 by 600 at scale 2 goes out as 1600 by 1200.
  emit_(bridge::WindowEvent::ScaleChange,
        Json{{"scaleFactor", static_cast<double>(scale)}, {"size", size_json(width * scale, height * scale)}});
}

gboolean WindowEvents::on_configure(GdkEventConfigure* event) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  if (width != last_width_ || height != last_height_) {
    last_width_ = width;
    last_height_ = height;
    emit_(bridge::WindowEvent::Resize, size_json(width * scale, height * scale));
  }
  if (event->x != last_x_ || event->y != last_y_) {
    last_x_ = event->x;
    last_y_ = event->y;
    emit_(bridge::WindowEvent::Move, Json{{"x", event->x * scale}, {"y", event->y * scale}});
  }
  // FALSE lets the signal go on to GTK's other handlers.
  return FALSE;
}

}  // namespace pane::window
