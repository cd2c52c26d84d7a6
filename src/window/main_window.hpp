// A native window with its web view: created from the window settings,
// driven by GTK and WebKit signals on the main thread, and reported to pages
// through the bridge's window events.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/icon.hpp"
#include "assets/table.hpp"
#include "bridge/events.hpp"
#include "bridge/handle.hpp"
#include "bridge/modules/env.hpp"
#include "bridge/window_handle.hpp"
#include "program/context.hpp"
#include "program/first_url.hpp"
#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "window/capture_indicator.hpp"
#include "window/capture_question.hpp"
#include "window/downloads.hpp"
#include "window/failed_loads.hpp"
#include "window/file_drop.hpp"
#include "window/find_bar.hpp"
#include "window/history.hpp"
#include "window/link_bubble.hpp"
#include "window/page_prints.hpp"
#include "window/page_recovery.hpp"
#include "window/permission_requests.hpp"
#include "window/shown_page.hpp"
#include "window/site_strip.hpp"
#include "window/window_events.hpp"
#include "window/window_keys.hpp"

namespace pane::window {

// What a window needs from the shell; all of it outlives every window.
struct WindowEnv {
  // What every window of the application shares: the compiled-in context,
  // the bridge, the set of windows and the application. The rest is the
  // caller's to set.
  static WindowEnv shared(const program::AppContext& context, const bridge::Bridge& bridge,
                          bridge::WindowSet& windows, GtkApplication* application);

  const AppConfig* config = nullptr;
  std::shared_ptr<const assets::AssetTable> assets;
  const assets::Icon* default_icon = nullptr;  // none: the desktop's default
  const bridge::ProductInfo* product = nullptr;
  const bridge::Bridge* bridge = nullptr;
  bridge::WindowSet* windows = nullptr;
  GtkApplication* application = nullptr;
  // Automation (WebDriver) is allowed for this window's web context.
  bool automation = false;
  // The engine's stand-in camera, microphone and screen take the place of
  // the real ones (trying capture without devices, tests).
  bool fake_capture = false;
  // Called once the window has been destroyed and unregistered.
  std::function<void(std::uint64_t id)> on_destroyed;
  // Reports that the network came back or changed; null for GIO's default
  // monitor.
  GNetworkMonitor* network_monitor = nullptr;
};

// GTK takes the direction of its widgets from its own catalog, which a
// system may lack: the window's dialogs and find bar take that of the
// program's catalog in use (right to left for Arabic). After GTK starts.
void follow_language_direction();

class MainWindow final : public bridge::Page {
 public:
  // Prepares and creates the window; an error ends start-up.
  static Result<std::unique_ptr<MainWindow>> create(const WindowSettings& settings, const WindowEnv& env,
                                                    std::uint64_t id);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // bridge::Page
  void evaluate(std::string script) override;
  std::string uri() const override;
  Json query(bridge::WindowQuery query) override;
  bool perform_recovery(bridge::RecoveryAction action) override;
  Json recovery_page_values(bridge::RecoveryPage page) override;

  const std::shared_ptr<bridge::WindowHandle>& handle() const { return handle_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
  WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(web_view_.get()); }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  ShownPage& shown_page() { return *shown_page_; }
  FailedLoads& failed_loads() { return *failed_loads_; }
  PageRecovery& recovery() { return *recovery_; }
  History& history() { return *history_; }
  FindBar& find_bar() { return *find_bar_; }
  CaptureQuestion& capture_question() { return *capture_question_; }
  PermissionRequests& permission_requests() { return *permissions_; }
  CaptureIndicator& capture_indicator() { return *capture_indicator_; }
  SiteStrip& site_strip() { return *site_strip_; }
  LinkBubble& link_bubble() { return *link_bubble_; }
  PagePrints& page_prints() { return *page_prints_; }

  // The close path of the window manager's button and of window.close().
  void request_close();
  // Destroys the window, whatever the page listens for: the program's own
  // Quit.
  void close_now();

 private:
  MainWindow(const WindowSettings& settings, const WindowEnv& env, std::uint64_t id);

  Result<void> prepare();
  void create_native_window();
  Result<void> create_web_view();
  void create_web_context();
  // Parts of create_web_view, in their order. The bridge channel gives the
  // name of its script message handler.
  std::string connect_bridge_channel();
  void connect_web_view();
  // Each part that acts on loads watches the shown page, and the watches
  // hear each load in the order they were made, which is the order of these
  // steps: the window itself (make_shown_page); the find bar
  // (make_keys_and_find_bar); PagePrints, FailedLoads,
  // PageRecovery and History (make_load_parts); PermissionRequests,
  // SiteStrip and LinkBubble (add_page_parts).
  void make_shown_page();
  void configure_web_view();
  // The window's keys, and the find bar over the page (in the overlay that
  // connect_web_view puts the page in, under the page parts).
  void make_keys_and_find_bar();
  void make_load_parts();
  // The capture questions and sign, the other-site strip and the link
  // bubble (page_parts.cpp).
  void add_page_parts();
  void remove_page_parts();
  void add_startup_scripts(const std::string& handler);
  void emit(bridge::WindowEvent event, const Json& payload = nullptr);
  // The reload keys: what reloading means depends on what the view shows.
  void reload();
  // The history, find and print keys (browse.cpp).
  bool browse(KeyAction action);
  // One of the program's own pages (the start page, the failed-load page,
  // the crash page) is the committed document (browse.cpp).
  bool showing_own_page() const;
  // The failed-load page or the crash page, whose Quit always closes.
  bool showing_recovery_page() const;

  // Signal handlers. main_window.cpp: the window, the web view and the
  // bridge channel. Load events come through the shown page.
  gboolean on_delete_event(GdkEvent*);
  void on_destroy();
  void on_script_message(WebKitJavascriptResult* result);
  void on_web_view_close();
  void on_load_changed(WebKitLoadEvent event);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // web_context.cpp
  void on_automation_started(WebKitAutomationSession* session);

  WindowSettings settings_;
  WindowEnv env_;
  std::shared_ptr<bridge::WindowHandle> handle_;
  std::string first_url_;
  // The service's address as this build has it (empty without one), and
  // where Home goes and which site is the window's own: the service, else
  // the first page.
  std::string service_url_;
  std::string home_url_;
  std::string data_dir_;

  runtime::GRef<GtkWidget> window_;
  runtime::GRef<GtkWidget> web_view_;
  runtime::GRef<WebKitWebContext> web_context_;
  runtime::GRef<WebKitUserContentManager> content_manager_;
  std::unique_ptr<WindowEvents> events_;
  // Before the parts that watch it, which go first.
  std::unique_ptr<ShownPage> shown_page_;
  ShownPage::Watch load_watch_;
  std::unique_ptr<FailedLoads> failed_loads_;
  std::unique_ptr<PageRecovery> recovery_;
  std::unique_ptr<Downloads> downloads_;
  std::unique_ptr<WindowKeys> keys_;
  std::unique_ptr<History> history_;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<PagePrints> page_prints_;
  std::unique_ptr<FileDrop> file_drop_;
  std::unique_ptr<CaptureQuestion> capture_question_;
  std::unique_ptr<PermissionRequests> permissions_;
  std::unique_ptr<CaptureIndicator> capture_indicator_;
  std::unique_ptr<SiteStrip> site_strip_;
  std::unique_ptr<LinkBubble> link_bubble_;
  // The window's own connections, undone first when it goes.
  std::vector<runtime::SignalConnection> connections_;

  bool first_commit_seen_ = false;  // a page has committed: scripts are no longer held
  std::vector<std::string> held_;   // scripts waiting for the first commit
  bool destroyed_ = false;
};

}  // namespace pane::window
