// The window's events as pages see them: GTK's configure, focus and scale
// signals become resize, move, focus, blur and scale-change, and the close
// button becomes close-requested while a page holds the close.
#include "bridge/events.hpp"
#include "window/main_window.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }

}  // namespace

void MainWindow::connect_window_events() {
  GtkWidget* win = window_.get();
  connections_.push_back(connect(win, "delete-event", &MainWindow::on_delete_event, this));
  connections_.push_back(connect(win, "destroy", &MainWindow::on_destroy_signal, this));
  connections_.push_back(connect(win, "configure-event", &MainWindow::on_configure_signal, this));
  connections_.push_back(connect(win, "focus-in-event", &MainWindow::on_focus_in, this));
  connections_.push_back(connect(win, "focus-out-event", &MainWindow::on_focus_out, this));
  connections_.push_back(connect(win, "notify::scale-factor", &MainWindow::on_scale_factor, this));
  last_scale_ = gtk_widget_get_scale_factor(win);
}

gboolean MainWindow::on_configure_signal(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  static_cast<MainWindow*>(self)->on_configure(event);
  return FALSE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->emit(bridge::WindowEvent::Focus);
  return FALSE;
}

gboolean MainWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->emit(bridge::WindowEvent::Blur);
  return FALSE;
}

void MainWindow::on_scale_factor(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->gtk_window()));
  if (scale == w->last_scale_) return;
  w->last_scale_ = scale;
  int width = 0, height = 0;
  gtk_window_get_size(w->gtk_window(), &width, &height);
  w->emit(bridge::WindowEvent::ScaleChange,
          Json{{"scaleFactor", static_cast<double>(scale)}, {"size", size_json(width * scale, height * scale)}});
}

void MainWindow::on_configure(const GdkEventConfigure* event) {
  const int scale = gtk_widget_get_scale_factor(window_.get());
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window(), &width, &height);
  if (width != last_width_ || height != last_height_) {
    last_width_ = width;
    last_height_ = height;
    emit(bridge::WindowEvent::Resize, size_json(width * scale, height * scale));
  }
  if (event->x != last_x_ || event->y != last_y_) {
    last_x_ = event->x;
    last_y_ = event->y;
    emit(bridge::WindowEvent::Move, Json{{"x", event->x * scale}, {"y", event->y * scale}});
  }
}

void MainWindow::emit(bridge::WindowEvent event, const Json& payload) {
  bridge::emit_window_event(*env_.windows, *handle_, event, payload);
}

gboolean MainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->request_close();
  return TRUE;  // never destroyed by GTK's default handling
}

void MainWindow::request_close() {
  // A page that listens for close-requested holds the close and is told.
  const std::string name(bridge::window_event_name(bridge::WindowEvent::CloseRequested));
  const bool held = handle_->with_listeners(
      [&](const bridge::ListenerRegistry& r) { return r.has_listener(handle_->label(), name); });
  if (held) {
    emit(bridge::WindowEvent::CloseRequested);
    return;
  }
  if (destroyed_) return;
  // The web view goes first, then the window: its destroy handler reports
  // the window as destroyed.
  if (web_view_) gtk_widget_destroy(web_view_.get());
  gtk_widget_destroy(window_.get());
}

}  // namespace pane::window
