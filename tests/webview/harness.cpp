/*
 * Drives real windows from one thread: waiting means pumping the default GLib main context in
 * run_until until a condition holds or time runs out, and the script calls and page loads of
 * WebViewTest are built on that loop. One Environment and one LoopbackServer last for the whole
 * process, while windows belong to the test that opened them and go in TearDown. The server
 * answers on worker threads, so its pages sit behind a mutex. main sets folders, PATH and language
 * before GTK starts, because libraries may read them once and keep them.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "program/commands.hpp"
#include "runtime/main_queue.hpp"
#include "runtime/signal_connection.hpp"
#include "support/i18n.hpp"
#include "support/random.hpp"
#include "support/z85.hpp"

namespace pane::assets {
// The test variant's asset table (tests/webview/dist).
std::shared_ptr<const AssetTable> embedded_table();
}  // namespace pane::assets

namespace pane::test {

namespace {
// Empty until main fills it, which happens before any test runs; PATH names the same folder.
std::filesystem::path g_program_dir;
}

const std::filesystem::path& program_dir() { return g_program_dir; }

// Removes what the folder holds but keeps the folder, since PATH still points at it. With the
// error code passed in, a folder that cannot be opened counts as empty.
void clear_program_dir() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(g_program_dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0, and one met by the last dispatched event still counts. Iterations do not block;
// the loop sleeps half a millisecond only when nothing was ready, so the deadline is noticed on an
// idle loop too. Conditions may themselves call run_until, as js does inside open_window.
bool run_until(const std::function<bool()>& done, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// The condition is the passing of time itself. The limit given to run_until lies a second later,
// so run_for(20) ends by its condition after 20 ms, well before the limit of 1020 ms.
void run_for(int ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  run_until([&] { return g_get_monotonic_time() > deadline; }, ms + 1000);
}

// Builds a press and a release by hand and feeds them to GTK directly, without the window system.
// The window must be realized, as the events need its GdkWindow. A keyval that the keymap lacks
// fails the test and sends nothing, but the ASSERT returns from this function only, not from its
// caller.
void press_key(GtkWindow* window, guint keyval, GdkModifierType state) {
  GtkWidget* win = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(win);
  g_autofree GdkKeymapKey* keys = nullptr;
  int n = 0;
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event has to own one.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    // A keyval can sit on several keys; the first entry is used, and the assertion above ensures
    // that there is one.
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

bool wait_for_size(GtkWindow* window, int width, int height) {
  return run_until([&] {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    return w == width && h == height;
  });
}

// Points descriptor 2 at a temporary file, so output of C libraries is caught as well as the
// program's own. The flush comes first, so that text buffered earlier still goes to the old
// target. Closing fd is fine after dup2, because descriptor 2 keeps the file open.
StderrCapture::StderrCapture() {
  char name[] = "/tmp/pane-stderr-XXXXXX";
  const int fd = mkstemp(name);
  path_ = name;
  fflush(stderr);
  saved_ = dup(2);
  dup2(fd, 2);
  close(fd);
}

// Flushes while descriptor 2 still means the file, so that captured text does not spill into the
// restored stream.
StderrCapture::~StderrCapture() {
  fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  unlink(path_.c_str());
}

// Opens the file anew by its path, so each call returns everything since the capture began and
// leaves the writing position alone.
std::string StderrCapture::text() {
  fflush(stderr);
  std::ifstream in(path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small HTTP/1.1 server on GIO alone, so that the tests do not depend on
// the libsoup generation that the web engine's API links (2.4 for the 4.0
// API, 3 for 4.1). Each connection is served on a thread of its own and
// closed after one response.
struct LoopbackServer::Impl {
  GSocketService* service = nullptr;
  int port = 0;
  // Guards pages, which set_page changes while worker threads look them up.
  std::mutex mutex;
  std::map<std::string, std::string> pages;

  // Runs on a worker thread. A client that closes or fails before its headers are complete gets no
  // response.
  static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    // The request line and headers; a body, if any, is not needed.
    std::string head;
    char buffer[4096];
    // The blank line that ends the headers may be split between two reads, so the search covers
    // all that has arrived. The size check stops a request whose headers never end.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
      if (n <= 0) return FALSE;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path?query HTTP/1.1": the path without its query.
    const auto first_space = head.find(' ');
    // For "GET /long.html?x=1 HTTP/1.1" the spaces are at 3 and 18, so 14 characters are taken
    // from index 4, and cutting at the question mark leaves "/long.html". With no space at all,
    // npos + 1 wraps to 0 and this search fails too, giving an empty path.
    const auto second_space = head.find(' ', first_space + 1);
    std::string path = first_space == std::string::npos || second_space == std::string::npos
                           ? std::string()
                           : head.substr(first_space + 1, second_space - first_space - 1);
    path = path.substr(0, path.find('?'));

    std::string body;
    bool found = false;
    {
      // The page is copied under the lock, so a slow client does not hold up set_page or other
      // requests during the write.
      std::lock_guard lock(impl->mutex);
      auto it = impl->pages.find(path);
      if (it != impl->pages.end()) {
        body = it->second;
        found = true;
      }
    }
    std::string response = found ? "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" : "HTTP/1.1 404 Not Found\r\n";
    // The length counts bytes, as HTTP requires; an unknown path has an empty body and says 0.
    response += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    response += body;
    g_output_stream_write_all(out, response.data(), response.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
};

LoopbackServer::LoopbackServer() : impl_(new Impl) {
  impl_->service = g_threaded_socket_service_new(8);
  g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose a free port, so parallel runs do not collide; the port chosen is
  // read back from bound.
  g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
  g_autoptr(GSocketAddress) bound = nullptr;
  GError* error = nullptr;
  g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                nullptr, &bound, &error);
  g_assert_no_error(error);
  impl_->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  // Connected before the service starts, so that no connection arrives without a handler.
  g_signal_connect(impl_->service, "run", G_CALLBACK(Impl::serve), impl_);
  g_socket_service_start(impl_->service);
  set_page("/remote.html", "<!DOCTYPE html><html><head><title>remote</title></head><body>remote</body></html>");
}

// Allocated once and never deleted, so worker threads cannot outlive the state they use.
LoopbackServer& LoopbackServer::instance() {
  static LoopbackServer* server = new LoopbackServer();
  return *server;
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void LoopbackServer::set_page(std::string path, std::string html) {
  std::lock_guard lock(impl_->mutex);
  impl_->pages[std::move(path)] = std::move(html);
}

// Built on the first call and never deleted. The modules callback keeps a plain pointer to it, and
// module_env points into its context and windows, so the object must stay at one address.
Environment& Environment::get() {
  static Environment* env = [] {
    auto* e = new Environment();
    runtime::mark_main_thread();
    e->application = gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    g_application_register(G_APPLICATION(e->application), nullptr, &error);
    g_assert_no_error(error);

    auto made = program::make_context(assets::embedded_table());
    e->context = std::move(made).value();

    // Z85 turns each 4 bytes into 5 characters, so the length must be a multiple of 4: 16 bytes
    // give a key of 20 characters.
    std::array<std::uint8_t, 16> key{};
    (void)os_random_bytes(key);
    e->bridge.invoke_key = z85_encode(key);
    e->bridge.remote_access =
        std::make_shared<bridge::RemoteAccess>(e->context.config->application.security.remote_domain_access);
    e->bridge.command_handler = &program::handle_command;
    e->module_env.product = &e->context.product_info;
    e->module_env.shell_scope = &e->context.shell_scope;
    e->module_env.windows = &e->windows;
    e->bridge.modules = [e](std::string module, bridge::RequestContext ctx, bridge::Resolver resolver) {
      bridge::dispatch_module(e->module_env, module, std::move(ctx), std::move(resolver));
    };
    return e;
  }();
  return *env;
}

void WebViewTest::SetUp() { Environment::get(); }

// The module handler goes back first, because the recording one points at this fixture. Windows
// are then destroyed newest first, and the short run lets work they left on the main loop finish
// before the next test.
void WebViewTest::TearDown() {
  if (saved_modules_) Environment::get().bridge.modules = std::move(saved_modules_);
  while (!windows_.empty()) {
    windows_.back().reset();
    windows_.pop_back();
  }
  run_for(20);
}

// Each request is noted and rejected with "recorded", so no module really runs. A second call in
// the same test keeps the handler saved first, or TearDown would put the recorder itself back.
void WebViewTest::record_module_requests() {
  auto& env = Environment::get();
  if (!saved_modules_) saved_modules_ = env.bridge.modules;
  env.bridge.modules = [this](std::string module, bridge::RequestContext ctx, bridge::Resolver resolver) {
    module_requests_.push_back(Json{{"module", module}, {"cmd", ctx.cmd}, {"payload", ctx.payload}});
    std::move(resolver).reject("recorded");
  };
}

window::MainWindow& WebViewTest::open_window(const std::string& label, const std::string& url, bool wait) {
  Environment& env = Environment::get();
  // A copy of the first configured window, so the changes below stay out of the shared
  // configuration.
  WindowSettings settings = env.context.config->application.windows.front();
  settings.label = label;
  settings.fullscreen = false;
  settings.url = Url::parse(url).value();

  // Built as the runner builds its windows' environment; only the switches are the test's own.
  window::WindowEnv wenv = window::WindowEnv::shared(env.context, env.bridge, env.windows, env.application);
  wenv.fake_capture = fake_capture_;
  auto created = window::MainWindow::create(settings, wenv, next_id_++);
  EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message);
  env.windows.add((*created)->handle());
  windows_.push_back(std::move(*created));
  window::MainWindow& w = *windows_.back();
  if (!wait) return w;
  // Early polls may meet a document without the bridge or one about to be replaced; any other
  // answer just leads to another try.
  EXPECT_TRUE(run_until([&] { return js("return typeof window.__PANE_INVOKE__", &w) == "\"function\""; }))
      << "page did not get its bridge: " << w.uri();
  return w;
}

void WebViewTest::load(const std::string& url, window::MainWindow* w) {
  load_with(url, w, [](window::MainWindow& window, const std::string& address) {
    webkit_web_view_load_uri(window.web_view(), address.c_str());
  });
}

void WebViewTest::load_own_page(const std::string& url, window::MainWindow* w) {
  load_with(url, w, [](window::MainWindow& window, const std::string& address) {
    window.shown_page().load_own_page(address);
  });
}

void WebViewTest::load_with(const std::string& url, window::MainWindow* w,
                            const std::function<void(window::MainWindow&, const std::string&)>& start) {
  if (!w) w = &main_window();
  // Wait for the engine to report the load finished, then for the bridge.
  bool loaded = false;
  {
    // In place before the load starts, so that no load event is missed.
    const LoadCounter loads(w->web_view());
    start(*w, url);
    loaded = loads.wait_for(WEBKIT_LOAD_FINISHED);
  }
  EXPECT_TRUE(loaded) << "page did not load: " << url;
  EXPECT_EQ(js("return typeof window.__PANE_INVOKE__", w), "\"function\"") << url;
}

// Results arrive as JSON text: a string keeps its quotes, so returning 'a' gives "a" with them,
// while no return value gives undefined. A script error gives "throw: " and its message, and a
// call without an answer gives "replaced" or "timeout". Nothing here fails the test; callers
// compare the text.
std::string WebViewTest::js(const std::string& body, window::MainWindow* w, int timeout_ms) {
  if (!w) w = &main_window();
  // Held while waiting: the body may close the window.
  g_autoptr(WebKitWebView) view = WEBKIT_WEB_VIEW(g_object_ref(w->web_view()));
  // The line break before the closing brace keeps a trailing line comment in the body from
  // swallowing it.
  const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "\n})());";
  struct State {
    bool done = false;
    std::string result;
  };
  // Shared with the callback: a call that outlives a failed wait must not
  // write into a finished frame.
  auto state = std::make_shared<State>();
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), static_cast<gssize>(wrapped.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        // Takes over the heap-allocated shared_ptr passed as user data and frees it on every way
        // out.
        std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
        State* st = holder->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (error) {
          st->result = std::string("throw: ") + error->message;
          g_error_free(error);
        } else {
          if (jsc_value_is_undefined(value)) {
            st->result = "undefined";
          } else {
            char* text = jsc_value_to_string(value);
            st->result = text;
            g_free(text);
          }
          g_object_unref(value);
        }
        st->done = true;
      },
      new std::shared_ptr<State>(state));
  // A call sent to a document that is replaced before it answers may never
  // be answered; once the view commits another document, wait only a little.
  constexpr gint64 kGraceAfterReplacement = 2 * G_USEC_PER_SEC;
  const LoadCounter loads(view);
  gint64 replaced_at = 0;
  const bool finished = run_until(
      [&] {
        // Only the first commit sets the time, so further loads do not extend the grace. A commit
        // after 1 s with no answer ends the wait just past 3 s, unless timeout_ms runs out sooner.
        if (replaced_at == 0 && loads.count(WEBKIT_LOAD_COMMITTED) > 0) replaced_at = g_get_monotonic_time();
        return state->done || (replaced_at != 0 && g_get_monotonic_time() > replaced_at + kGraceAfterReplacement);
      },
      timeout_ms);
  // Checked first, so an answer that came within the grace period wins over the replacement.
  if (state->done) return state->result;
  return finished ? "replaced" : "timeout";
}

// Turns a rejection into a value, so tests can compare both outcomes: a promise rejected with 'no'
// gives {"err":"no"}. One fulfilled with undefined gives {}, as JSON leaves such members out.
std::string WebViewTest::settle(const std::string& call, window::MainWindow* w) {
  return js("return await (" + call + ").then(v => ({ok: v}), e => ({err: e}))", w);
}

}  // namespace pane::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Each run gets fresh data and config folders: no test touches a user's data.
  char dir[] = "/tmp/pane-webview-XXXXXX";
  const std::string base = mkdtemp(dir);
  setenv("HOME", base.c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  // Openers are looked up on PATH: only the tests' stand-ins are found there.
  pane::test::g_program_dir = base + "/bin";
  std::filesystem::create_directory(pane::test::g_program_dir);
  setenv("PATH", pane::test::g_program_dir.c_str(), 1);
  // The program's texts in English, whatever the language of the session
  // that runs the tests; a test that wants another says so (ScopedLanguage).
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
  setenv("LANG", "C.UTF-8", 1);
  gtk_init(&argc, &argv);
  // A GLib or GTK critical message aborts the run instead of passing unnoticed in the log.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  const int status = RUN_ALL_TESTS();
  // The web processes end with ours; skip the teardown of GTK's singletons.
  std::fflush(stdout);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flush before
  // it.
  std::_Exit(status);
}

namespace pane::test {

namespace {

// Keeps an unset variable apart from an empty one, and copies the value because a later setenv may
// invalidate the pointer.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

// The old values are saved in the initializers, before anything changes. setlocale with a null
// pointer only asks, and its answer is copied since later calls may overwrite it.
ScopedLanguage::ScopedLanguage(const char* language)
    : language_(variable("LANGUAGE")), lc_all_(variable("LC_ALL")), locale_(std::setlocale(LC_ALL, nullptr)) {
  setenv("LANGUAGE", language, 1);
  // gettext reads LANGUAGE only outside the C locales, and newer C
  // libraries count C.UTF-8 among them.
  setenv("LC_ALL", "en_US.UTF-8", 1);
  i18n::start(i18n::default_locale_dir());
  window::follow_language_direction();
}

// Environment and locale are restored before gettext is told to look again, so that its next
// lookups see the old language; the text direction follows last. Nested scopes must therefore end
// in reverse order.
ScopedLanguage::~ScopedLanguage() {
  restore("LANGUAGE", language_);
  restore("LC_ALL", lc_all_);
  std::setlocale(LC_ALL, locale_.c_str());
  // gettext keeps the translations it found until told that the
  // environment changed, by naming the same domain again.
  textdomain(textdomain(nullptr));
  window::follow_language_direction();
}

}  // namespace pane::test
