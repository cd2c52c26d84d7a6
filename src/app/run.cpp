#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/run.hpp"
#include "bridge/modules/dispatch.hpp"
#include "runtime/main_queue.hpp"
#include "runtime/source_id.hpp"
#include "support/bench_marks.hpp"
#include "support/fatal.hpp"
#include "support/foreign_error.hpp"
#include "support/label.hpp"
#include "window/desktop_style.hpp"
#include "window/main_window.hpp"

namespace pane::app {

namespace {

// An environment switch is on when it is exactly "true".
bool switched_on(const char* variable) {
  // Read on the main thread before any worker exists.
  const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
  return value && std::strcmp(value, "true") == 0;
}

bool automation_requested() { return switched_on(kAutomationVariable); }

// The windows of the running application, each owned here until it has
// ended. A window that ends is deleted from the main loop once the signal
// that reported its end is over; what is left goes with this object, which
// the runner destroys before the process exits. Either way each window's
// components clean up (a download cut off by the close leaves nothing
// behind).
class OwnedWindows {
 public:
  OwnedWindows() = default;
  ~OwnedWindows() {
    ended_idle_.reset();
    ended_.clear();
    open_.clear();
  }
  OwnedWindows(const OwnedWindows&) = delete;
  OwnedWindows& operator=(const OwnedWindows&) = delete;

  void add(std::uint64_t id, std::unique_ptr<window::MainWindow> window) { open_.emplace(id, std::move(window)); }

  // The window `id` has been destroyed; true when no window is left open.
  bool end(std::uint64_t id) {
    if (auto it = open_.find(id); it != open_.end()) {
      ended_.push_back(std::move(it->second));
      open_.erase(it);
      if (!ended_idle_) ended_idle_ = runtime::SourceId(g_idle_add_full(G_PRIORITY_HIGH, &delete_ended, this, nullptr));
    }
    return open_.empty();
  }

 private:
  static gboolean delete_ended(gpointer self) {
    auto* windows = static_cast<OwnedWindows*>(self);
    windows->ended_idle_.forget();
    windows->ended_.clear();
    return G_SOURCE_REMOVE;
  }

  std::map<std::uint64_t, std::unique_ptr<window::MainWindow>> open_;
  std::vector<std::unique_ptr<window::MainWindow>> ended_;
  runtime::SourceId ended_idle_;
};

// Everything the running application needs. The windows and the desktop
// style are destroyed before the process exits; the runner itself never is
// (see run).
struct Runner {
  Runner(program::BuilderParts b, program::AppContext c) : parts(std::move(b)), context(std::move(c)) {}

  program::BuilderParts parts;  // the builder's, taken apart
  program::AppContext context;
  runtime::GRef<GtkApplication> application;
  runtime::MainLoopRef loop;
  int exit_code = 0;

  bridge::Bridge bridge;
  bridge::WindowSet windows;
  bridge::ModuleEnv module_env;
  std::unique_ptr<window::DesktopStyle> desktop_style;
  std::unique_ptr<OwnedWindows> owned;
  std::uint64_t next_window_id = 1;

  Error run();
  Result<void> start_gtk();
  void follow_desktop_style();
  void set_up_bridge();
  Result<void> create_windows();
  window::WindowEnv window_env(bool automation);
  [[noreturn]] void run_loop();
  void window_destroyed(std::uint64_t id);
  void request_exit(int code);
};

}  // namespace

void Runner::request_exit(int code) {
  // Nothing in this program holds the exit request.
  exit_code = code;
  if (loop) g_main_loop_quit(loop.get());
}

void Runner::window_destroyed(std::uint64_t id) {
  if (owned->end(id)) request_exit(0);
}

Error Runner::run() {
  // Window settings and labels.
  for (const auto& w : context.config->application.windows) {
    if (!is_valid_label(w.label)) {
      return Error::of("window label `" + w.label +
                       "` must include only alphanumeric characters, `-`, `/`, `:` and `_`");
    }
  }
  // The event loop belongs to the main thread, and start-up runs there.
  if (syscall(SYS_gettid) != getpid()) return Error::of("the event loop must be created on the main thread");
  runtime::mark_main_thread();

  PANE_TRY(start_gtk());
  follow_desktop_style();
  set_up_bridge();
  PANE_TRY(create_windows());
  PANE_TRY(parts.setup());
  run_loop();
}

Result<void> Runner::start_gtk() {
  // The window class and the automation session's application name.
  g_set_prgname(context.product_info.name.c_str());
  application = runtime::GRef<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(G_APPLICATION(application.get()), nullptr, &error)) {
    return gerror_error(error, "registration failed", {}, ErrorKind::Toolkit);
  }
  loop = runtime::MainLoopRef::adopt(g_main_loop_new(nullptr, FALSE));
  window::follow_language_direction();
  bench_mark("gtk");
  return {};
}

void Runner::follow_desktop_style() {
  // The desktop's light or dark style reaches pages, unless a window's
  // theme is configured: that one wins.
  const auto& configured = context.config->application.windows;
  const bool themed = std::any_of(configured.begin(), configured.end(),
                                  [](const WindowSettings& w) { return w.theme.has_value(); });
  if (themed) return;
  desktop_style = window::DesktopStyle::follow(g_application_get_dbus_connection(G_APPLICATION(application.get())));
}

void Runner::set_up_bridge() {
  const AppConfig& config = *context.config;
  bridge.invoke_key = parts.invoke_key;
  bridge.remote_access = std::make_shared<bridge::RemoteAccess>(config.application.security.remote_domain_access);
  bridge.command_handler = std::move(parts.command_handler);
  bridge.page_load_hooks = std::move(parts.page_load_hooks);
  module_env.product = &context.product_info;
  module_env.shell_scope = &context.shell_scope;
  module_env.windows = &windows;
  bridge.modules = [this](const std::string& module, bridge::RequestContext ctx, bridge::Resolver resolver) {
    bridge::dispatch_module(module_env, module, std::move(ctx), std::move(resolver));
  };
  // No plugins are registered.
}

window::WindowEnv Runner::window_env(bool automation) {
  window::WindowEnv env = window::WindowEnv::shared(context, bridge, windows, application.get());
  env.automation = automation;
  env.fake_capture = switched_on(kFakeCaptureVariable);
  env.on_destroyed = [this](std::uint64_t id) { window_destroyed(id); };
  return env;
}

Result<void> Runner::create_windows() {
  // Windows, in the order of the configuration; only the first web context
  // allows automation.
  owned = std::make_unique<OwnedWindows>();
  bool automation = automation_requested();
  for (const auto& settings : context.config->application.windows) {
    const std::uint64_t id = next_window_id++;
    PANE_TRY_VALUE(auto window, window::MainWindow::create(settings, window_env(std::exchange(automation, false)), id));
    windows.add(window->handle());
    owned->add(id, std::move(window));
  }
  return {};
}

void Runner::run_loop() {
  // The process ends here, from the main thread, with its workers running
  // on: nothing registered with atexit touches what they use.
  GMainContext* main_context = g_main_context_default();
  if (!g_main_context_acquire(main_context)) std::exit(1);  // NOLINT(concurrency-mt-unsafe)
  g_main_loop_run(loop.get());
  // Every window object goes before the process does, so that each
  // component's clean-up runs (the loop may have stopped before the idle
  // callback that deletes the last one).
  owned.reset();
  g_main_context_release(main_context);
  std::exit(exit_code);  // NOLINT(concurrency-mt-unsafe)
}

Error run(program::Builder builder, program::AppContext context) {
  // The runner is never destroyed, by design. Module commands run on worker
  // threads that the process does not wait for at its end (an opener may
  // wait on another program for as long as it likes), and they read the
  // context, the module environment and the window set up to the last
  // instant; so what the runner holds stays until the process is gone. What
  // needs cleaning up (the windows and their components) is destroyed by
  // Runner::run_loop before it exits.
  auto* runner = new Runner(std::move(builder).into_parts(), std::move(context));
  return runner->run();
}

}  // namespace pane::app
