#include "window/desktop_style.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

namespace pane::window {

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";
constexpr char kDarkSetting[] = "gtk-application-prefer-dark-theme";

// Read answers with the value in a variant, and older portals wrap it in one
// variant more: unwrapped down to the value itself.
runtime::VariantRef unwrap(GVariant* value) {
  auto unwrapped = runtime::VariantRef::ref(value);
  while (g_variant_is_of_type(unwrapped.get(), G_VARIANT_TYPE_VARIANT)) {
    unwrapped = runtime::VariantRef::adopt(g_variant_get_variant(unwrapped.get()));
  }
  return unwrapped;
}

}  // namespace

bool prefers_dark(guint32 color_scheme) { return color_scheme == 1; }

std::unique_ptr<DesktopStyle> DesktopStyle::follow(GDBusConnection* session_bus) {
  if (!session_bus) return nullptr;
  // The user's own choice for GTK programs wins over the desktop's.
  const char* theme = std::getenv("GTK_THEME");  // NOLINT(concurrency-mt-unsafe): read on the main thread at start-up
  if (theme && *theme) return nullptr;
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), kDarkSetting, &dark, nullptr);
  if (dark) return nullptr;
  std::unique_ptr<DesktopStyle> style(new DesktopStyle(session_bus));
  style->read();
  return style;
}

DesktopStyle::DesktopStyle(GDBusConnection* session_bus)
    : bus_(runtime::GRef<GDBusConnection>::ref(session_bus)),
      cancellable_(runtime::GRef<GCancellable>::adopt(g_cancellable_new())) {
  subscription_ = runtime::BusSubscription(
      bus_.get(),
      g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kSettings, "SettingChanged", kPath, kNamespace,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &on_setting_changed, this, nullptr));
}

DesktopStyle::~DesktopStyle() { g_cancellable_cancel(cancellable_.get()); }

void DesktopStyle::read() {
  // A portal that runs answers at once: asked before the first page loads,
  // it gets its answer in before. One that is not running is not started
  // for this (the call fails at once), and is asked again without waiting,
  // starting it, so that a late answer still reaches the page.
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus_.get(), kPortal, kPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
  if (reply) {
    g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
    apply(value);
    return;
  }
  if (!g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) &&
      !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)) {
    return;  // a portal without the setting, or one that did not answer in time
  }
  g_dbus_connection_call(bus_.get(), kPortal, kPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), &on_read, this);
}

void DesktopStyle::on_read(GObject* source, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Cancelled: the object is gone.
  if (!reply) return;
  g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
  static_cast<DesktopStyle*>(self)->apply(value);
}

void DesktopStyle::on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* ns = nullptr;
  const char* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kNamespace) != 0 || g_strcmp0(key, kKey) != 0) return;
  static_cast<DesktopStyle*>(self)->apply(value);
}

void DesktopStyle::apply(GVariant* value) {
  const runtime::VariantRef scheme = unwrap(value);
  if (!g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32)) return;
  // The style was not configured (see follow), so light is what the
  // setting was before.
  g_object_set(gtk_settings_get_default(), kDarkSetting,
               prefers_dark(g_variant_get_uint32(scheme.get())) ? TRUE : FALSE, nullptr);
}

}  // namespace pane::window
