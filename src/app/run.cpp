#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/run.hpp"
#include "bridge/modules/dispatch.hpp"
#include "runtime/main_queue.hpp"
#include "support/bench_marks.hpp"
#include "support/fatal.hpp"
#include "support/unicode.hpp"
#include "window/desktop_style.hpp"
#include "window/main_window.hpp"

namespace pane::app {

namespace {

Error run_error(std::string debug, SourceLocation where = SourceLocation::current()) {
  return Error::of(std::move(debug), where);
}

bool automation_requested() {
  // Read on the main thread before any worker exists.
  const char* value = std::getenv(kAutomationVariable);  // NOLINT(concurrency-mt-unsafe)
  return value && std::strcmp(value, "true") == 0;
}

}  // namespace

// Owns everything the running application needs; lives until the process
// ends (the run operation never returns on success).
struct Runner {
  Runner(program::Builder b, program::AppContext c) : builder(std::move(b)), context(std::move(c)) {}

  program::Builder builder;
  program::AppContext context;
  GtkApplication* application = nullptr;
  GMainLoop* loop = nullptr;
  int exit_code = 0;

  bridge::Bridge bridge;
  bridge::WindowSet windows;
  bridge::ModuleEnv module_env;
  std::unique_ptr<window::DesktopStyle> desktop_style;
  std::map<std::uint64_t, std::unique_ptr<window::MainWindow>> owned;
  // Windows that have ended, deleted from the main loop once the signal that
  // reported their end is over, or before the process exits, whichever
  // comes first: their components clean up either way (a download cut off
  // by the close leaves nothing behind).
  std::vector<std::unique_ptr<window::MainWindow>> ended;
  guint ended_idle = 0;
  std::uint64_t next_window_id = 1;

  // Paths that file drops allowed (the application's file-access scopes).
  std::mutex scope_mutex;
  std::vector<std::pair<std::string, bool>> allowed_paths;

  Error run();
  void window_destroyed(std::uint64_t id);
  void request_exit(int code);
};

void Runner::request_exit(int code) {
  // Nothing in this program holds the exit request.
  exit_code = code;
  if (loop) g_main_loop_quit(loop);
}

void Runner::window_destroyed(std::uint64_t id) {
  if (auto it = owned.find(id); it != owned.end()) {
    ended.push_back(std::move(it->second));
    owned.erase(it);
    if (!ended_idle) {
      ended_idle = g_idle_add_full(
          G_PRIORITY_HIGH,
          [](gpointer p) -> gboolean {
            auto* runner = static_cast<Runner*>(p);
            runner->ended_idle = 0;
            runner->ended.clear();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
    }
  }
  if (owned.empty()) request_exit(0);
}

Error Runner::run() {
  const AppConfig& config = *context.config;

  // Window settings and labels.
  for (const auto& w : config.application.windows) {
    if (!is_valid_label(w.label)) {
      return run_error("window label `" + w.label +
                       "` must include only alphanumeric characters, `-`, `/`, `:` and `_`");
    }
  }

  // The event loop belongs to the main thread, and start-up runs there.
  if (syscall(SYS_gettid) != getpid()) return run_error("the event loop must be created on the main thread");
  runtime::mark_main_thread();

  // The window class and the automation session's application name.
  g_set_prgname(context.product_info.name.c_str());
  application = gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS);
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    return Error::of(ErrorKind::Toolkit, error ? error->message : "registration failed");
  }
  loop = g_main_loop_new(nullptr, FALSE);
  bench_mark("gtk");

  // The desktop's light or dark style reaches pages, unless a window's
  // theme is configured: that one wins.
  const bool themed = std::any_of(config.application.windows.begin(), config.application.windows.end(),
                                  [](const WindowSettings& w) { return w.theme.has_value(); });
  if (!themed) desktop_style = window::DesktopStyle::follow(g_application_get_dbus_connection(G_APPLICATION(application)));

  // Bridge scopes.
  bridge.invoke_key = builder.invoke_key_;
  bridge.remote_access = std::make_shared<bridge::RemoteAccess>(config.application.security.remote_domain_access);
  bridge.command_handler = std::move(builder.command_handler_);
  bridge.page_load_hooks = std::move(builder.page_load_hooks_);
  module_env.product = &context.product_info;
  module_env.shell_scope = &context.shell_scope;
  module_env.windows = &windows;
  bridge.modules = [this](const std::string& module, bridge::RequestContext ctx, bridge::Resolver resolver) {
    bridge::dispatch_module(module_env, module, std::move(ctx), std::move(resolver));
  };
  // No plugins are registered.

  // Windows, in the order of the configuration.
  bool automation = automation_requested();
  for (const auto& settings : config.application.windows) {
    window::WindowEnv env;
    env.config = context.config.get();
    env.assets = context.assets;
    env.default_icon = context.default_window_icon ? &*context.default_window_icon : nullptr;
    env.product = &context.product_info;
    env.bridge = &bridge;
    env.windows = &windows;
    env.application = application;
    env.automation = automation;
    automation = false;  // only the first web context allows automation
    env.on_destroyed = [this](std::uint64_t id) { window_destroyed(id); };
    env.allow_path = [this](const std::string& path, bool directory) {
      std::lock_guard lock(scope_mutex);
      allowed_paths.emplace_back(path, directory);
    };
    const std::uint64_t id = next_window_id++;
    auto created = window::MainWindow::create(settings, env, id);
    if (!created) return run_error(created.error().debug);
    windows.add((*created)->handle());
    owned.emplace(id, std::move(*created));
  }

  if (auto r = builder.setup_(); !r) return run_error(r.error().debug);

  // The process ends here, from the main thread, with its workers running
  // on: nothing registered with atexit touches what they use.
  GMainContext* main_context = g_main_context_default();
  if (!g_main_context_acquire(main_context)) std::exit(1);  // NOLINT(concurrency-mt-unsafe)
  g_main_loop_run(loop);
  // Every window object goes before the process does, so that each
  // component's clean-up runs (the loop may have stopped before the idle
  // callback that deletes the last one).
  if (ended_idle) g_source_remove(std::exchange(ended_idle, 0));
  ended.clear();
  owned.clear();
  g_main_context_release(main_context);
  std::exit(exit_code);  // NOLINT(concurrency-mt-unsafe)
}

Error run(program::Builder builder, program::AppContext context) {
  // The runner lives until the process exits from inside the loop.
  auto* runner = new Runner(std::move(builder), std::move(context));
  return runner->run();
}

}  // namespace pane::app
