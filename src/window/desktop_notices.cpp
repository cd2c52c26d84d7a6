/*
 * Sends a notice in two asynchronous steps: show() builds the complete message and asks for the
 * session bus, and on_session_bus() makes the call once the bus is there. One cancellable, shared
 * by all notices of an object, ends whatever is still waiting when that object is destroyed.
 */
#include "window/desktop_notices.hpp"

#include <memory>
#include <utility>

namespace pane::window {

namespace {

// Carries all that the second step needs, with references of its own, so the callback never
// touches the DesktopNotices object, which may be gone by then.
struct PendingNotice {
  runtime::GRef<GCancellable> cancellable;
  runtime::VariantRef parameters;
};

void on_notice_sent(GObject* bus, GAsyncResult* result, gpointer) {
  // No service, or one that refused: the user simply gets no notice.
  g_autoptr(GError) error = nullptr;
  const auto reply = runtime::VariantRef::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the ownership that show() released, before any return, so the notice is freed
  // without a bus too.
  std::unique_ptr<PendingNotice> notice(static_cast<PendingNotice*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
  if (!bus) return;
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", notice->parameters.get(), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, notice->cancellable.get(), &on_notice_sent, nullptr);
}

}  // namespace

DesktopNotices::DesktopNotices(std::string app_name, std::string icon_name)
    : app_name_(std::move(app_name)),
      icon_name_(std::move(icon_name)),
      cancellable_(runtime::GRef<GCancellable>::adopt(g_cancellable_new())) {}

DesktopNotices::~DesktopNotices() { g_cancellable_cancel(cancellable_.get()); }

void DesktopNotices::show(const std::string& summary, const std::string& body) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Lets the desktop show the notice as ours, with our icon and name.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(icon_name_.c_str()));
  auto notice = std::make_unique<PendingNotice>();
  notice->cancellable = cancellable_;
  // g_variant_new returns a floating reference; sinking it keeps the message alive until the bus
  // arrives. The 0 replaces no earlier notice, the null pointer is an empty action list, and -1
  // leaves the expiry to the service.
  notice->parameters =
      runtime::VariantRef::ref_sink(g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, icon_name_.c_str(),
                                                  summary.c_str(), body.c_str(), nullptr, &hints, -1));
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &on_session_bus, notice.release());
}

}  // namespace pane::window
