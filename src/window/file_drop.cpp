// Files dropped on the web view: their paths go to the pages as file-drop
// events and are added to the application's file scopes.
#include "bridge/events.hpp"
#include "window/main_window.hpp"
#include "window/signals.hpp"

namespace pane::window {

void MainWindow::begin_drag(GdkDragContext* context) {
  // Paths belong to the drag that brought them. A leave is no end of a
  // drag (on Wayland one comes just before every drop), so the state is
  // reset when another drag shows up instead. The context is held so that
  // its address cannot come back as a new drag's.
  if (drag_context_.get() == context) return;
  drag_context_ = runtime::GRef<GdkDragContext>::ref(context);
  drop_paths_.clear();
}

void MainWindow::connect_file_drop() {
  GtkWidget* view = web_view_.get();
  connections_.push_back(connect(view, "drag-motion", &MainWindow::on_drag_motion, this));
  connections_.push_back(connect(view, "drag-data-received", &MainWindow::on_drag_data_received, this));
  connections_.push_back(connect(view, "drag-drop", &MainWindow::on_drag_drop, this));
  connections_.push_back(connect(view, "drag-leave", &MainWindow::on_drag_leave, this));
  connections_.push_back(connect(view, "drag-failed", &MainWindow::on_drag_failed, this));
}

gboolean MainWindow::on_drag_motion(GtkWidget*, GdkDragContext* context, int, int, guint, gpointer self) {
  static_cast<MainWindow*>(self)->begin_drag(context);
  return FALSE;  // the web engine answers the motion
}

void MainWindow::on_drag_data_received(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                                       guint, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->begin_drag(context);
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** u = uris; *u; ++u) {
    if (g_autofree gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) paths.emplace_back(path);
  }
  if (paths.empty()) return;
  w->drop_paths_ = paths;
  w->emit(bridge::WindowEvent::FileDropHover, Json(paths));
}

gboolean MainWindow::on_drag_drop(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->begin_drag(context);
  if (w->drop_paths_.empty()) return FALSE;  // the web engine handles it
  auto paths = std::move(w->drop_paths_);
  w->drop_paths_.clear();
  for (const auto& path : paths) {
    const bool dir = !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
    if (w->env_.allow_path) w->env_.allow_path(path, dir);
  }
  w->emit(bridge::WindowEvent::FileDrop, Json(paths));
  gtk_drag_finish(context, TRUE, FALSE, time);
  return TRUE;
}

void MainWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self) {
  if (time == 0) static_cast<MainWindow*>(self)->emit(bridge::WindowEvent::FileDropCancelled);
}

gboolean MainWindow::on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
  static_cast<MainWindow*>(self)->emit(bridge::WindowEvent::FileDropCancelled);
  return FALSE;
}

}  // namespace pane::window
