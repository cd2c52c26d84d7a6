// The web context of a window: one per window, on the window's data
// directory, with automation (WebDriver) when the window allows it, and the
// engine's sandbox wherever it can start.
#include "runtime/sandbox_probe.hpp"
#include "support/bench_marks.hpp"
#include "window/main_window.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

// Without an accessibility bus (no session bus, or one without the AT-SPI
// bus launcher) the engine still points a sandboxed web process at the
// socket of its accessibility bus proxy, which then warns on stderr at every
// start. An empty address (the engine's own variable) tells it there is
// none. The toolkit's accessibility bridge asked the session bus for that bus
// when GTK started, starting it where it can be, so whether it has an owner
// now is the answer (one call on a local bus). Set before the engine's first
// web process, which reads it; a user's own value stays.
bool accessibility_bus_running(GApplication* application) {
  if (g_getenv("AT_SPI_BUS_ADDRESS")) return true;
  GDBusConnection* session = application ? g_application_get_dbus_connection(application) : nullptr;
  if (!session) return false;
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean has_owner = TRUE;  // a bus that does not answer is left to the engine
  if (owned) g_variant_get(owned, "(b)", &has_owner);
  return has_owner;
}

void clear_accessibility_bus_address_when_none_runs(GApplication* application) {
  if (g_getenv("WEBKIT_A11Y_BUS_ADDRESS") || accessibility_bus_running(application)) return;
  g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
}

// The automation session drives the window's one web view.
WebKitWebView* on_automation_create_web_view(WebKitWebView* view) { return view; }

}  // namespace

void MainWindow::create_web_context() {
  // Any link leads anywhere, so the page's web process gets no more of the
  // user's files than it needs: its own namespaces, a seccomp filter and no
  // home folder. The engine aborts the program instead of falling back when
  // the sandbox cannot start, so it is asked for only where the probe saw it
  // start; the probe's verdict has been logged otherwise.
  const bool sandboxed = runtime::sandbox_verdict().usable;
  bench_mark("sandbox");
  if (sandboxed)
    clear_accessibility_bus_address_when_none_runs(env_.application ? G_APPLICATION(env_.application) : nullptr);

  // Local storage and IndexedDB get their own named folders in the data
  // directory, so what a page stored is found again after a restart.
  const std::string local_storage = data_dir_ + "/localstorage";
  const std::string indexeddb = data_dir_ + "/databases/indexeddb";
  const std::string cache = data_dir_ + "/cache";
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir_.c_str(), "base-cache-directory", cache.c_str(), "local-storage-directory",
      local_storage.c_str(), "indexeddb-directory", indexeddb.c_str(), nullptr);
  web_context_ = runtime::GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (data_dir_ + "/cookies").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  // Before the context's first web process, which the first load starts.
  if (sandboxed) webkit_web_context_set_sandbox_enabled(web_context(), TRUE);

  if (env_.automation) {
    webkit_web_context_set_automation_allowed(web_context(), TRUE);
    connections_.push_back(
        connect<&MainWindow::on_automation_started>(web_context(), signals::automation_started, this));
  }
}

void MainWindow::on_automation_started(WebKitAutomationSession* session) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  const bridge::ProductInfo& product = *env_.product;
  webkit_application_info_set_name(info, product.name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(product.version.major),
                                      static_cast<guint64>(product.version.minor),
                                      static_cast<guint64>(product.version.patch));
  webkit_automation_session_set_application_info(session, info);
  // The connection goes away with the web view.
  connect_object<&on_automation_create_web_view>(session, signals::create_web_view, web_view());
}

}  // namespace pane::window
