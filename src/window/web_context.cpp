// The web context of a window: one per window, on the window's data
// directory, with automation (WebDriver) when the window allows it.
#include "window/main_window.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

// The automation session drives the window's one web view.
WebKitWebView* on_automation_create_web_view(WebKitWebView* view) { return view; }

}  // namespace

void MainWindow::create_web_context() {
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
