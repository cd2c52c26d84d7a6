// What the window's strips and bubbles share: the desktop theme's colours
// through a style class of their own, and a name for screen readers.
#pragma once

#include <gtk/gtk.h>

namespace pane::window {

// Gives `widget` the style class `name`, and it and every part it holds now
// the rules `css`, at the application's priority, so the theme's named
// colours (@theme_bg_color, @borders) follow the desktop's light or dark
// style. After the parts are in place.
void add_style(GtkWidget* widget, const char* name, const char* css);

// The name a screen reader gives `widget` (a button with an icon alone).
void name_for_screen_readers(GtkWidget* widget, const char* name);

}  // namespace pane::window
