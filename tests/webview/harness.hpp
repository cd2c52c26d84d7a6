// A real web view under a display, with the program's own window code, a
// test content folder served by pane://localhost, and a loopback HTTP
// server for remote pages.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/context.hpp"
#include "bridge/handle.hpp"
#include "bridge/modules/dispatch.hpp"
#include "window/main_window.hpp"

namespace pane::test {

// Runs the main loop until `done` holds or `timeout_ms` passes.
bool run_until(const std::function<bool()>& done, int timeout_ms = 10000);
// Runs the main loop for `ms` milliseconds.
void run_for(int ms);
// Runs the main loop until GTK reports `window` at `width` × `height`.
bool wait_for_size(GtkWindow* window, int width, int height);

// A key press and release on `window`, as the display server would deliver
// them, through GTK's own event path.
void press_key(GtkWindow* window, guint keyval, GdkModifierType state = GdkModifierType(0));

// A loopback port that nothing listens on (until a test starts a server).
inline int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Counts the loads that a web view starts while it lives, and every load
// event it reports. The connection is owned, so the counter may outlive the
// view (a test that closes the window); it points into the counter, which
// therefore stays where it was made.
class LoadCounter {
 public:
  explicit LoadCounter(WebKitWebView* view)
      : connection_(view, g_signal_connect(view, "load-changed",
                                           G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, Seen* seen) {
                                             ++seen->events.at(event);
                                             if (event != WEBKIT_LOAD_STARTED) return;
                                             const char* uri = webkit_web_view_get_uri(v);
                                             seen->uris.emplace_back(uri ? uri : "");
                                           }),
                                           &seen_)) {}
  LoadCounter(const LoadCounter&) = delete;
  LoadCounter& operator=(const LoadCounter&) = delete;

  int started() const { return count(WEBKIT_LOAD_STARTED); }
  // How often the view has reported `event` since the counter was made.
  int count(WebKitLoadEvent event) const { return seen_.events.at(event); }
  // The addresses of the loads started, in order.
  const std::vector<std::string>& uris() const { return seen_.uris; }
  // Runs the main loop until the view has reported `event` `times` times
  // since the counter was made, or `timeout_ms` passes.
  bool wait_for(WebKitLoadEvent event, int times = 1, int timeout_ms = 10000) const {
    return run_until([&] { return count(event) >= times; }, timeout_ms);
  }

 private:
  struct Seen {
    std::array<int, WEBKIT_LOAD_FINISHED + 1> events{};
    std::vector<std::string> uris;
  };
  Seen seen_;
  runtime::SignalConnection connection_;
};

// The folder that is all of PATH for the whole run. PATH is set once, before
// the toolkit or the web engine starts a thread (setenv beside running
// threads is undefined behaviour); tests put stand-in programs here.
const std::filesystem::path& program_dir();
// Removes everything the current test put into program_dir().
void clear_program_dir();

// Captures what is written to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string text();  // what has been written so far

 private:
  int saved_ = -1;
  std::string path_;
};

// One loopback HTTP server per process, serving small pages.
class LoopbackServer {
 public:
  static LoopbackServer& instance();
  std::string url(std::string_view path) const;  // http://127.0.0.1:PORT/path
  void set_page(std::string path, std::string html);

 private:
  LoopbackServer();
  struct Impl;
  Impl* impl_;
};

struct Environment {
  GtkApplication* application = nullptr;
  program::AppContext context;
  bridge::Bridge bridge;
  bridge::WindowSet windows;
  bridge::ModuleEnv module_env;

  static Environment& get();
};

// Until it goes, the program's texts are in `language` (a LANGUAGE value,
// in the en_US.UTF-8 locale), from the build tree's catalogs, and GTK's widgets
// take its direction; then the test process is as it was.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language);
  ~ScopedLanguage();
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  std::optional<std::string> language_;
  std::optional<std::string> lc_all_;
  std::string locale_;
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens a window with `label` that loads `url`, and waits for its page
  // unless `wait` is false.
  window::MainWindow& open_window(const std::string& label = "main", const std::string& url = "pane://localhost",
                                  bool wait = true);
  // Navigates the first window and waits until the new page has its bridge.
  void load(const std::string& url, window::MainWindow* w = nullptr);
  // The same, as the window's own load: the one way to the failed-load and
  // crash pages.
  void load_own_page(const std::string& url, window::MainWindow* w = nullptr);

  // Runs `body` as the body of an async function in the page and returns the
  // JSON text of its result, "throw: <message>" when it throws, "timeout"
  // when it has not finished after `timeout_ms`, or "replaced" when the view
  // committed another document while it waited and no answer came within a
  // grace period: the engine may drop a call whose document is replaced.
  std::string js(const std::string& body, window::MainWindow* w = nullptr, int timeout_ms = 20000);
  // Awaits the promise expression `call` in the page and returns
  // {"ok":<value>} or {"err":<reason>} as JSON text ({} for undefined).
  std::string settle(const std::string& call, window::MainWindow* w = nullptr);

  window::MainWindow& main_window() { return *windows_.front(); }

  // Replaces the module dispatcher until the test ends: every module request
  // is recorded in `module_requests_` as {module, cmd, payload} and rejected.
  void record_module_requests();

  bridge::ModuleDispatcher saved_modules_;
  std::vector<Json> module_requests_;

  std::vector<std::unique_ptr<window::MainWindow>> windows_;
  std::uint64_t next_id_ = 1000;
  // Windows opened from now on have the engine's stand-in capture devices
  // (PANE_FAKE_CAPTURE).
  bool fake_capture_ = false;

 private:
  void load_with(const std::string& url, window::MainWindow* w,
                 const std::function<void(window::MainWindow&, const std::string&)>& start);
};

}  // namespace pane::test
