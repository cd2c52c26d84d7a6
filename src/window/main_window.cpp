#include "window/main_window.hpp"

#include <cstdio>
#include <cstring>

#include "assets/scheme.hpp"
#include "bridge/events.hpp"
#include "bridge/scripts.hpp"
#include "config/origin.hpp"
#include "runtime/main_queue.hpp"
#include "support/bench_marks.hpp"
#include "support/i18n.hpp"
#include "window/data_dir.hpp"
#include "window/scheme_handler.hpp"
#include "window/signals.hpp"
#include "window/spelling.hpp"

namespace pane::window {

namespace {

#ifdef PANE_BENCH_MARKS
void bench_navigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && !g_str_has_prefix(uri, "pane:")) bench_mark("service-navigation");
}
#endif

// The minimum and maximum sizes and the position of the settings.
void apply_size_limits(GtkWindow* win, const WindowSettings& s) {
  GdkGeometry hints{};
  int mask = 0;
  if (s.min_width && s.min_height) {
    hints.min_width = static_cast<int>(*s.min_width);
    hints.min_height = static_cast<int>(*s.min_height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width && s.max_height) {
    hints.max_width = static_cast<int>(*s.max_width);
    hints.max_height = static_cast<int>(*s.max_height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(win, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  if (s.x && s.y) gtk_window_move(win, static_cast<int>(*s.x), static_cast<int>(*s.y));
}

// Whether the answer came with any header: a proxy's refusal to open an
// https tunnel reaches the view as a status alone.
bool has_headers(WebKitResponsePolicyDecision* decision) {
  SoupMessageHeaders* headers =
      webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(decision));
  if (!headers) return false;
  bool any = false;
  soup_message_headers_foreach(
      headers, +[](const char*, const char*, gpointer found) { *static_cast<bool*>(found) = true; }, &any);
  return any;
}

void set_icon(GtkWindow* win, const assets::Icon& icon) {
  // GdkPixbuf reads the pixels in place; the context outlives the window.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_data(
      const_cast<guint8*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(win, pixbuf);
}

}  // namespace

WindowEnv WindowEnv::shared(const program::AppContext& context, const bridge::Bridge& bridge,
                            bridge::WindowSet& windows, GtkApplication* application) {
  WindowEnv env;
  env.config = context.config.get();
  env.assets = context.assets;
  env.default_icon = context.default_window_icon ? &*context.default_window_icon : nullptr;
  env.product = &context.product_info;
  env.bridge = &bridge;
  env.windows = &windows;
  env.application = application;
  return env;
}

void follow_language_direction() {
  gtk_widget_set_default_direction(i18n::current_language().right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
}

gboolean MainWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
#ifdef PANE_BENCH_MARKS
    bench_navigation(decision);
#endif
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The program's own pages are no place to go back or forward to.
    if (history_ && history_->redirect(action)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Nor may a page or a server send the view to the failed-load or crash
    // page, which only the window puts up.
    if (shown_page_ && !shown_page_->navigation_allowed(action)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // What a failed load may send again depends on what it was.
    if (failed_loads_) failed_loads_->on_navigation(action);
    // Every navigation is allowed: the user works in the service's web
    // application and may follow any link.
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A response that the web view cannot show becomes a download (see
  // Downloads); the rest goes to WebKit's own handler, which makes a
  // download of an attachment and shows what it can. A response claimed and
  // left undecided would be used as a page, and the user's file lost.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const guint status =
        webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response_decision));
    // "No content" leaves the page as it is, with nothing to keep.
    if (status == 204 || status == 205) return FALSE;
    // Only what the user navigates to becomes a download: a hidden frame
    // or a sub-resource keeps the engine's default, so a page cannot fill
    // the download folder behind the user's back.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
    if (!webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
      // An error with nothing to show is no file to keep: it is how a
      // proxy server's refusal to open a tunnel reaches the page.
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
      if (failed_loads_ &&
          failed_loads_->on_error_answer(webkit_uri_request_get_uri(request), status, has_headers(response_decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  // New-window decisions are claimed and left undecided, and no second web
  // view is ever created.
  return TRUE;
}

MainWindow::MainWindow(const WindowSettings& settings, const WindowEnv& env, std::uint64_t id)
    : settings_(settings), env_(env), handle_(std::make_shared<bridge::WindowHandle>(id, settings.label)) {}

MainWindow::~MainWindow() {
  // Destroyed by its owner while still open (tests, failed start-ups): the
  // window goes through the same end as a closed one, without reporting
  // back to the owner that is deleting it.
  env_.on_destroyed = nullptr;
  if (window_ && !destroyed_) gtk_widget_destroy(window_.get());
  on_destroy();
  connections_.clear();
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowSettings& settings, const WindowEnv& env,
                                                       std::uint64_t id) {
  std::unique_ptr<MainWindow> w(new MainWindow(settings, env, id));
  PANE_TRY(w->prepare());
  w->create_native_window();
  PANE_TRY(w->create_web_view());
  return w;
}

Result<void> MainWindow::prepare() {
  first_url_ = first_url(*env_.config, settings_);
  service_url_ = env_.assets ? std::string(env_.assets->service_url) : std::string();
  home_url_ = service_url_.empty() ? first_url_ : service_url_;
  // Every navigation is allowed (see the policy handler); the data
  // directory holds cookies, local storage and IndexedDB across restarts.
  data_dir_ = data_directory(env_.config->application.bundle.identifier);
  return ensure_directory(data_dir_);
}

void MainWindow::create_native_window() {
  const WindowSettings& s = settings_;
  window_ = runtime::GRef<GtkWidget>::ref(gtk_application_window_new(env_.application));
  GtkWindow* win = gtk_window();
  gtk_window_set_default_size(win, 1, 1);
  gtk_window_resize(win, static_cast<int>(s.width), static_cast<int>(s.height));
  if (s.maximized) gtk_window_maximize(win);
  gtk_window_set_resizable(win, s.resizable);
  gtk_window_set_deletable(win, s.closable);

  apply_size_limits(win, s);

  if (s.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
  }

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(win), box);

  gtk_window_set_title(win, s.title.c_str());
  if (s.fullscreen) gtk_window_fullscreen(win);
  gtk_widget_set_visible(GTK_WIDGET(win), s.visible);
  gtk_window_set_decorated(win, s.decorations);
  if (s.always_on_top) gtk_window_set_keep_above(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, s.skip_taskbar);

  if (env_.default_icon) set_icon(win, *env_.default_icon);

  if (s.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *s.theme == Theme::Dark, nullptr);
  }

  connections_.push_back(connect<&MainWindow::on_delete_event>(win, signals::delete_event, this));
  connections_.push_back(connect<&MainWindow::on_destroy>(win, signals::destroy, this));
  events_ = std::make_unique<WindowEvents>(
      win, [this](bridge::WindowEvent event, const Json& payload) { emit(event, payload); });
  if (s.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
}

Result<void> MainWindow::create_web_view() {
  create_web_context();

  // Notices carry the name the user knows the window by.
  downloads_ = std::make_unique<Downloads>(web_context(), settings_.title, env_.config->application.bundle.identifier);

  // Scheme registration: secure, answered from the asset table.
  PANE_TRY(register_app_scheme(web_context(), env_.assets));

  content_manager_ = runtime::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  web_view_ = runtime::GRef<GtkWidget>::ref_sink(GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "user-content-manager", content_manager_.get(),
                   "is-controlled-by-automation", env_.automation ? TRUE : FALSE, nullptr)));
  bench_mark("web-view");
  handle_->attach(this);

  const std::string handler = connect_bridge_channel();
  connect_web_view();
  make_shown_page();
  configure_web_view();
  make_keys_and_find_bar();
  make_load_parts();
  add_page_parts();
  add_startup_scripts(handler);

  g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(first_url_.c_str());
  webkit_web_view_load_request(web_view(), request);
  bench_mark("first-load");

  // The rest comes after the load has started: starting it launches the
  // web process, which then boots while the window is mapped here. Nothing
  // of the page can happen before the main loop runs, and by then the
  // window is shown. Spelling loads its dictionaries from disk, which no
  // page needs before the user types.
  enable_spelling(web_context());
  if (settings_.file_drop_enabled) {
    file_drop_ = std::make_unique<FileDrop>(
        web_view_.get(), [this](bridge::WindowEvent event, const Json& payload) { emit(event, payload); });
  }
  if (settings_.visible) gtk_widget_show_all(GTK_WIDGET(gtk_window()));
  return {};
}

std::string MainWindow::connect_bridge_channel() {
  // Bridge channel: connect first, then register the handler.
  std::string handler = bridge::handler_name(handle_->id());
  connections_.push_back(connect<&MainWindow::on_script_message>(
      content_manager_.get(), signals::script_message_received, this, {.detail = handler.c_str()}));
  webkit_user_content_manager_register_script_message_handler(content_manager_.get(), handler.c_str());
  return handler;
}

void MainWindow::connect_web_view() {
  connections_.push_back(connect<&MainWindow::on_web_view_close>(web_view(), signals::close, this));

  gtk_widget_add_events(web_view_.get(), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_TOUCH_MASK);

  connections_.push_back(connect<&MainWindow::on_decide_policy>(web_view(), signals::decide_policy, this));

  // The page stands in an overlay, so that the find bar and the page parts
  // can stand over it without moving it.
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(gtk_window()));
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), web_view_.get());
  gtk_box_pack_start(GTK_BOX(box), overlay, TRUE, TRUE, 0);
  gtk_widget_grab_focus(web_view_.get());
}

void MainWindow::make_shown_page() {
  // What the view shows is known in one place, which the window's parts
  // read; the window hears of each load first. The failed-load and crash
  // pages are put up when this build's content has them; the first page is
  // the start page when it is one of ours.
  shown_page_ = std::make_unique<ShownPage>(web_view(), env_.assets ? OwnPages(env_.assets, first_url_) : OwnPages());
  load_watch_ = shown_page_->watch([this](WebKitLoadEvent event) { on_load_changed(event); });
}

void MainWindow::make_keys_and_find_bar() {
  keys_ = std::make_unique<WindowKeys>(
      gtk_window(), web_view(), data_dir_ + "/zoom", [this] { reload(); },
      [this](KeyAction action) { return browse(action); },
      [this] {
        if (recovery_) recovery_->watch_reload_key();
      });
  find_bar_ = std::make_unique<FindBar>(GTK_OVERLAY(gtk_widget_get_parent(web_view_.get())), web_view(), *shown_page_,
                                        [this](KeyAction action) { return keys_->run(action); });
}

void MainWindow::configure_web_view() {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view());
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  // Calls, voice notes and screen sharing, each asked for per site (see
  // PermissionRequests).
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (env_.fake_capture) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  // The offline application cache is gone from this engine: its switch
  // does nothing but print a deprecation warning, so it is left alone.
  webkit_settings_set_enable_page_cache(settings, TRUE);
  webkit_settings_set_user_agent(settings, settings_.user_agent ? settings_.user_agent->c_str() : nullptr);
  if (settings_.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view(), &clear);
  }
}

void MainWindow::make_load_parts() {
  // The page's own prints, one dialog at a time.
  page_prints_ = std::make_unique<PagePrints>(gtk_window(), web_view(), *shown_page_);

  // Failed loads of the service get the program's own page.
  failed_loads_ = std::make_unique<FailedLoads>(web_view(), *shown_page_, env_.network_monitor, service_url_);

  // A page whose process dies or stops answering comes back.
  PageRecovery::Options recovery;
  recovery.start_url = first_url_;
  recovery.on_process_ended = [handle = handle_] { handle->end_page_process(); };
  recovery.on_quit = [this] { close_now(); };
  recovery_ = std::make_unique<PageRecovery>(gtk_window(), web_view(), *shown_page_, std::move(recovery));

  // Back and forward pass over the program's own pages.
  history_ = std::make_unique<History>(web_view(), *shown_page_, home_url_);
}

void MainWindow::add_startup_scripts(const std::string& handler) {
  // Start-up scripts: window.ipc first, then the page side of the bridge.
  bridge::StartupScriptValues values;
  values.handler_name = handler;
  values.window_labels = env_.windows->labels();
  values.current_label = settings_.label;
  values.invoke_key = env_.bridge->invoke_key;
  values.pattern = env_.config->application.pattern;
  values.freeze_prototype = env_.config->application.security.freeze_prototype;
  values.with_global_api = env_.config->build.with_global_api;
  for (const std::string& source : bridge::startup_scripts(values)) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_.get(), script);
  }
}

void MainWindow::reload() {
  // A page that does not answer cannot reload itself: its process is ended.
  if (recovery_ && recovery_->reload_unresponsive()) return;
  // On the program's own pages, reloading means trying what they stand for
  // again.
  if (shown_page_->showing(OwnPage::FailedLoad)) {
    // With nothing of the window's to try again, the key still does what
    // a user asks of it: the service.
    if (!failed_loads_->retry_now()) webkit_web_view_load_uri(web_view(), first_url_.c_str());
  } else if (shown_page_->showing(OwnPage::Crash)) {
    recovery_->reload_after_crash();
  } else {
    webkit_web_view_reload(web_view());
  }
}

bool MainWindow::perform_recovery(bridge::RecoveryAction action) {
  if (destroyed_ || !failed_loads_ || !recovery_) return false;
  const bool failed_load = shown_page_->showing(OwnPage::FailedLoad);
  const bool crashed = shown_page_->showing(OwnPage::Crash);
  switch (action) {
    case bridge::RecoveryAction::Retry: return failed_load && failed_loads_->retry_now();
    case bridge::RecoveryAction::Reload: return crashed && recovery_->reload_after_crash();
    case bridge::RecoveryAction::Quit:
      if (!failed_load && !crashed) return false;
      // The window has no frame while full screen, so the page offers the
      // close that its button would. Closed from the main loop, after the
      // reply has gone to the page.
      gtk_window_close(gtk_window());
      return true;
  }
  return false;
}

Json MainWindow::recovery_page_values(bridge::RecoveryPage page) {
  if (destroyed_ || !failed_loads_ || !recovery_) return nullptr;
  switch (page) {
    case bridge::RecoveryPage::FailedLoad: return failed_loads_->page_values();
    case bridge::RecoveryPage::Crash: return recovery_->page_values();
  }
  return nullptr;
}

void MainWindow::on_web_view_close() {
  // A page's window.close() takes the same path as the close button.
  gtk_window_close(gtk_window());
}

gboolean MainWindow::on_delete_event(GdkEvent*) {
  request_close();
  return TRUE;  // never destroyed by GTK's default handling
}

void MainWindow::request_close() {
  // A page that listens for close-requested holds the close and is told;
  // the program's own pages never hold it, whatever listener a document
  // before them left.
  const std::string name(bridge::window_event_name(bridge::WindowEvent::CloseRequested));
  const bool held = !showing_recovery_page() && handle_->with_listeners([&](const bridge::ListenerRegistry& r) {
    return r.has_listener(handle_->label(), name);
  });
  if (held) {
    emit(bridge::WindowEvent::CloseRequested);
    return;
  }
  close_now();
}

bool MainWindow::showing_recovery_page() const {
  return shown_page_ && (shown_page_->showing(OwnPage::FailedLoad) || shown_page_->showing(OwnPage::Crash));
}

void MainWindow::close_now() {
  if (destroyed_) return;
  // The web view goes first, then the window: its destroy handler reports
  // the window as destroyed.
  if (web_view_) gtk_widget_destroy(web_view_.get());
  gtk_widget_destroy(window_.get());
}

void MainWindow::emit(bridge::WindowEvent event, const Json& payload) {
  bridge::emit_window_event(*env_.windows, *handle_, event, payload);
}

void MainWindow::on_destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  handle_->detach();
  held_.clear();
  failed_loads_.reset();
  recovery_.reset();
  history_.reset();
  find_bar_.reset();
  remove_page_parts();
  env_.windows->remove(handle_.get());
  emit(bridge::WindowEvent::Destroyed);
  // May delete this object: nothing after it touches members.
  if (env_.on_destroyed) env_.on_destroyed(handle_->id());
}

void MainWindow::on_script_message(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  g_autofree char* text = jsc_value_to_string(value);
  // Keep the handle alive for the whole request even if a handler closes
  // the window.
  const auto handle = handle_;
  env_.bridge->handle_message(handle, text ? std::string_view(text) : std::string_view());
}

void MainWindow::on_load_changed(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
#ifdef PANE_BENCH_MARKS
  if (shown_page_->committed().starts_with(kBaseUrl)) bench_mark("start-committed");
#endif
  // The listeners were the replaced document's: the new one registers its
  // own, and no document holds the close for another.
  handle_->with_listeners([](bridge::ListenerRegistry& r) { r.clear(); });
  if (first_commit_seen_) return;
  first_commit_seen_ = true;
  // Scripts evaluated before the first commit run now, in order.
  auto held = std::move(held_);
  held_.clear();
  for (auto& script : held) evaluate(std::move(script));
}

void MainWindow::evaluate(std::string script) {
  if (destroyed_ || !web_view_) return;
  if (!first_commit_seen_) {
    held_.push_back(std::move(script));
    return;
  }
  webkit_web_view_evaluate_javascript(web_view(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::string MainWindow::uri() const { return shown_page_ ? shown_page_->document_uri() : std::string(); }

}  // namespace pane::window
