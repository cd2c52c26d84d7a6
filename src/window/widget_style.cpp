/*
 * Styles a widget and the parts inside it from one CSS string, and sets accessible names.
 */
#include "window/widget_style.hpp"

#include "runtime/gobject.hpp"

namespace pane::window {

namespace {

// A style context's own provider styles that widget alone, not its
// children: each part gets it.
void provide(GtkWidget* widget, gpointer provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // gtk_container_forall also visits a container's internal children; calling provide on each one
  // carries the rules down the whole tree.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), provide, provider);
}

}  // namespace

void add_style(GtkWidget* widget, const char* name, const char* css) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
  const auto provider = runtime::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // Each style context takes its own reference, so the provider lives on after this one is
  // dropped.
  provide(widget, provider.get());
}

void name_for_screen_readers(GtkWidget* widget, const char* name) {
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name);
}

}  // namespace pane::window
