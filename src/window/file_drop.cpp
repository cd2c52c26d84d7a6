#include "window/file_drop.hpp"

#include "window/signals.hpp"

namespace pane::window {

FileDrop::FileDrop(GtkWidget* view, EmitEvent emit) : emit_(std::move(emit)) {
  connections_.push_back(connect<&FileDrop::on_drag_motion>(view, signals::drag_motion, this));
  connections_.push_back(connect<&FileDrop::on_drag_data_received>(view, signals::drag_data_received, this));
  connections_.push_back(connect<&FileDrop::on_drag_drop>(view, signals::drag_drop, this));
  connections_.push_back(connect<&FileDrop::on_drag_leave>(view, signals::drag_leave, this));
  connections_.push_back(connect<&FileDrop::on_drag_failed>(view, signals::drag_failed, this));
}

void FileDrop::begin_drag(GdkDragContext* context) {
  // Paths belong to the drag that brought them. A leave is no end of a
  // drag (on Wayland one comes just before every drop), so the state is
  // reset when another drag shows up instead. The context is held so that
  // its address cannot come back as a new drag's.
  if (drag_context_.get() == context) return;
  drag_context_ = runtime::GRef<GdkDragContext>::ref(context);
  drop_paths_.clear();
}

gboolean FileDrop::on_drag_motion(GdkDragContext* context, gint, gint, guint) {
  begin_drag(context);
  return FALSE;  // the web engine answers the motion
}

void FileDrop::on_drag_data_received(GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint) {
  begin_drag(context);
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** u = uris; *u; ++u) {
    if (g_autofree gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) paths.emplace_back(path);
  }
  if (paths.empty()) return;
  drop_paths_ = paths;
  emit_(bridge::WindowEvent::FileDropHover, Json(paths));
}

gboolean FileDrop::on_drag_drop(GdkDragContext* context, gint, gint, guint time) {
  begin_drag(context);
  if (drop_paths_.empty()) return FALSE;  // the web engine handles it
  auto paths = std::move(drop_paths_);
  drop_paths_.clear();
  emit_(bridge::WindowEvent::FileDrop, Json(paths));
  gtk_drag_finish(context, TRUE, FALSE, time);
  return TRUE;
}

void FileDrop::on_drag_leave(GdkDragContext*, guint time) {
  if (time == 0) emit_(bridge::WindowEvent::FileDropCancelled, nullptr);
}

gboolean FileDrop::on_drag_failed(GdkDragContext*, GtkDragResult) {
  emit_(bridge::WindowEvent::FileDropCancelled, nullptr);
  return FALSE;
}

}  // namespace pane::window
