// Files dropped on the web view: their paths go to the pages as file-drop
// events. A drop grants no file access: no module of this program reads
// file-access scopes, so the paths are kept nowhere else.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "window/window_events.hpp"

namespace pane::window {

class FileDrop {
 public:
  // Watches drags over `view` (which outlives this object).
  FileDrop(GtkWidget* view, EmitEvent emit);
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

 private:
  void begin_drag(GdkDragContext* context);
  gboolean on_drag_motion(GdkDragContext* context, gint, gint, guint);
  void on_drag_data_received(GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint);
  gboolean on_drag_drop(GdkDragContext* context, gint, gint, guint time);
  void on_drag_leave(GdkDragContext*, guint time);
  gboolean on_drag_failed(GdkDragContext*, GtkDragResult);

  EmitEvent emit_;
  // The drag that the paths belong to.
  runtime::GRef<GdkDragContext> drag_context_;
  std::vector<std::string> drop_paths_;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
