// Module requests end to end without a web view: the request is handed to
// the dispatcher on this (main) thread, runs on the worker pool, and its page
// scripts and reply come back through the main loop to fake pages.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program/context.hpp"
#include "bridge/events.hpp"
#include "bridge/modules/dispatch.hpp"
#include "bridge/modules/run.hpp"
#include "bridge/reply.hpp"
#include "bridge/scripts.hpp"
#include "runtime/main_queue.hpp"

namespace pane::bridge {
namespace {

using namespace std::chrono_literals;

class RecordingPage : public Page {
 public:
  explicit RecordingPage(std::string name) : name_(std::move(name)) {}
  // Scripts that the main loop joined into one are recorded one by one.
  void evaluate(std::string script) override {
    constexpr std::string_view kOpen = "try {";
    constexpr std::string_view kClose = "\n} catch (e) { setTimeout(() => { throw e; }); }\n";
    if (!script.starts_with(kOpen)) {
      scripts.push_back(std::move(script));
      return;
    }
    std::string_view rest = script;
    while (rest.starts_with(kOpen)) {
      const auto end = rest.find(kClose);
      scripts.emplace_back(rest.substr(kOpen.size(), end - kOpen.size()));
      rest.remove_prefix(end + kClose.size());
    }
  }
  std::string uri() const override { return "pane://localhost/"; }
  Json query(WindowQuery query) override {
    queried_on_main_thread = queried_on_main_thread && runtime::on_main_thread();
    queries.emplace_back(window_query_name(query));
    return Json{{"page", name_}, {"type", window_query_name(query)}};
  }

  std::vector<std::string> scripts;
  std::vector<std::string> queries;
  bool queried_on_main_thread = true;

 private:
  std::string name_;
};

// Runs the main loop until `done` holds; false after a generous deadline.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The listener id written into a listen script ("id: 123,").
std::uint32_t listener_id_in(const std::string& script) {
  const auto at = script.find("id: ");
  if (at == std::string::npos) return 0;
  return static_cast<std::uint32_t>(std::stoul(script.substr(at + 4)));
}

class ModuleRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::mark_main_thread();
    // Whatever earlier tests left queued is not ours.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    product.name = "zudedidovavaz";
    product.version = SemVer{1, 0, 9, {}, {}};
    main->attach(&main_page);
    other->attach(&other_page);
    windows.add(main);
    windows.add(other);
  }
  void TearDown() override {
    main->detach();
    other->detach();
  }

  // Sends a module request from `from`; the reply goes to `reply_to`'s page
  // (normally the same window).
  void send(std::string_view module, Json message, const std::shared_ptr<WindowHandle>& from,
            const std::shared_ptr<WindowHandle>& reply_to) {
    dispatch_module(env, std::string(module), RequestContext{from, "pane", Json{{"message", std::move(message)}}},
                    Resolver(reply_to, kCallback, kError));
  }
  void send(std::string_view module, Json message) { send(module, std::move(message), main, main); }

  // Waits until `page` has `count` scripts.
  void wait_for(const RecordingPage& page, std::size_t count) {
    ASSERT_TRUE(pump_until([&] { return page.scripts.size() >= count; }))
        << "only " << page.scripts.size() << " of " << count << " scripts arrived";
  }

  static constexpr std::uint64_t kCallback = 11;
  static constexpr std::uint64_t kError = 12;

  ProductInfo product;
  ShellScope scope;
  WindowSet windows;
  ModuleEnv env{&product, &scope, &windows};
  std::shared_ptr<WindowHandle> main = std::make_shared<WindowHandle>(1, "main");
  std::shared_ptr<WindowHandle> other = std::make_shared<WindowHandle>(2, "other");
  RecordingPage main_page{"main"};
  RecordingPage other_page{"other"};
};

TEST_F(ModuleRoundTrip, FixedAnswersComeBackThroughTheMainLoop) {
  const struct {
    std::string_view module;
    std::string_view cmd;
    Json answer;
  } cases[] = {
      {"App", "getAppVersion", "1.0.9"},
      {"App", "getAppName", "zudedidovavaz"},
      {"App", "getPaneVersion", "0.1.0"},
      {"Notification", "requestNotificationPermission", "denied"},
      {"Notification", "isNotificationPermissionGranted", false},
  };
  for (const auto& c : cases) {
    main_page.scripts.clear();
    send(c.module, Json{{"cmd", c.cmd}});
    wait_for(main_page, 1);
    ASSERT_EQ(main_page.scripts.size(), 1u);
    EXPECT_EQ(main_page.scripts[0], reply_script(kCallback, c.answer)) << c.cmd;
  }
}

TEST_F(ModuleRoundTrip, RequestsThatDoNotReadAreAnsweredAtOnce) {
  send("Fs", Json{{"cmd", "readFile"}});
  send("Window", Json{{"cmd", "manage"}, {"data", {{"cmd", {{"type", "setFullscreen"}}}}}});
  // No main-loop turn: the rejections were evaluated before dispatch returned.
  ASSERT_EQ(main_page.scripts.size(), 2u);
  EXPECT_EQ(main_page.scripts[0],
            reply_script(kError, "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist."));
  EXPECT_EQ(main_page.scripts[1],
            reply_script(kError, "'window > setFullscreen' not in the allowlist (docs/modules.md)"));
}

TEST_F(ModuleRoundTrip, ListenEmitUnlisten) {
  const auto registered = [&](const WindowHandle& about, const std::string& event) {
    return main->with_listeners([&](const ListenerRegistry& r) { return r.has_listener(about.label(), event); });
  };

  // listen: the table change reaches the page before the reply with the id.
  send("Event", Json{{"cmd", "listen"}, {"event", "ping"}, {"handler", 77}});
  wait_for(main_page, 2);
  const std::uint32_t id = listener_id_in(main_page.scripts[0]);
  EXPECT_EQ(main_page.scripts[0], listen_script("ping", std::nullopt, 77, id));
  EXPECT_EQ(main_page.scripts[1], reply_script(kCallback, id));
  EXPECT_TRUE(registered(*main, "ping"));
  EXPECT_TRUE(registered(*other, "ping"));  // no label: events about any window

  // A second listener with a label, for another event.
  send("Event", Json{{"cmd", "listen"}, {"event", "pong"}, {"windowLabel", "other"}, {"handler", 78}});
  wait_for(main_page, 4);
  const std::uint32_t labelled = listener_id_in(main_page.scripts[2]);
  EXPECT_EQ(main_page.scripts[2], listen_script("pong", std::string("other"), 78, labelled));
  EXPECT_EQ(main_page.scripts[3], reply_script(kCallback, labelled));
  EXPECT_TRUE(registered(*other, "pong"));
  EXPECT_FALSE(registered(*main, "pong"));

  // emit to every window: the source is the requesting window, and each page
  // has the event before the requester has its reply.
  main_page.scripts.clear();
  send("Event", Json{{"cmd", "emit"}, {"event", "ping"}, {"payload", {{"n", 1}}}});
  wait_for(main_page, 2);
  const std::string delivered = event_script(event_delivery_fn_name(), "ping", std::string("main"), Json{{"n", 1}});
  EXPECT_EQ(main_page.scripts[0], delivered);
  EXPECT_EQ(main_page.scripts[1], reply_script(kCallback, nullptr));
  ASSERT_EQ(other_page.scripts.size(), 1u);
  EXPECT_EQ(other_page.scripts[0], delivered);

  // emit to one window, without payload; a label no window has is no error.
  main_page.scripts.clear();
  other_page.scripts.clear();
  send("Event", Json{{"cmd", "emit"}, {"event", "ping"}, {"windowLabel", "other"}});
  wait_for(main_page, 1);
  EXPECT_EQ(main_page.scripts[0], reply_script(kCallback, nullptr));
  ASSERT_EQ(other_page.scripts.size(), 1u);
  EXPECT_EQ(other_page.scripts[0], event_script(event_delivery_fn_name(), "ping", std::string("main"), nullptr));
  main_page.scripts.clear();
  other_page.scripts.clear();
  send("Event", Json{{"cmd", "emit"}, {"event", "ping"}, {"windowLabel", "nobody"}});
  wait_for(main_page, 1);
  EXPECT_EQ(main_page.scripts[0], reply_script(kCallback, nullptr));
  EXPECT_TRUE(other_page.scripts.empty());

  // unlisten: the page drops the record first; the registry loses the id.
  main_page.scripts.clear();
  send("Event", Json{{"cmd", "unlisten"}, {"event", "ping"}, {"eventId", id}});
  wait_for(main_page, 2);
  EXPECT_EQ(main_page.scripts[0], unlisten_script("ping", id));
  EXPECT_EQ(main_page.scripts[1], reply_script(kCallback, nullptr));
  EXPECT_FALSE(registered(*main, "ping"));
  EXPECT_TRUE(registered(*other, "pong"));

  // An id that nobody has: still null, nothing else changes.
  main_page.scripts.clear();
  send("Event", Json{{"cmd", "unlisten"}, {"event", "pong"}, {"eventId", labelled + 1}});
  wait_for(main_page, 2);
  EXPECT_EQ(main_page.scripts[1], reply_script(kCallback, nullptr));
  EXPECT_TRUE(registered(*other, "pong"));
}

// A window event (resize, focus, …) raised on the main thread while a
// worker's `listen` for it has registered its id but its page script still
// waits in the main queue: the event must reach the page after that
// script, or the page would have no record to hand it to.
TEST_F(ModuleRoundTrip, AWindowEventFollowsAListenStillInTheQueue) {
  const std::string event(window_event_name(WindowEvent::Resize));
  Outcome listened = Outcome::success(nullptr);
  std::thread worker([&] { listened = modules::run(env, main, modules::Listen{event, std::nullopt, 77}); });
  worker.join();
  ASSERT_TRUE(listened.ok);
  ASSERT_TRUE(main_page.scripts.empty()) << "the listen script should still be queued";

  const Json size = {{"width", 10}, {"height", 20}};
  EXPECT_TRUE(emit_window_event(windows, *main, WindowEvent::Resize, size));
  wait_for(main_page, 2);
  const auto id = listened.value.get<std::uint32_t>();
  EXPECT_EQ(main_page.scripts[0], listen_script(event, std::nullopt, 77, id));
  EXPECT_EQ(main_page.scripts[1], event_script(event_delivery_fn_name(), event, std::string("main"), size));

  // Once the listener is in the page, later events follow in the order
  // they were raised.
  main_page.scripts.clear();
  EXPECT_TRUE(emit_window_event(windows, *main, WindowEvent::Resize, Json{{"n", 1}}));
  EXPECT_TRUE(emit_window_event(windows, *main, WindowEvent::Resize, Json{{"n", 2}}));
  wait_for(main_page, 2);
  EXPECT_EQ(main_page.scripts[0], event_script(event_delivery_fn_name(), event, std::string("main"), Json{{"n", 1}}));
  EXPECT_EQ(main_page.scripts[1], event_script(event_delivery_fn_name(), event, std::string("main"), Json{{"n", 2}}));
}

TEST_F(ModuleRoundTrip, EventScriptsToAWindowWithoutItsPageFail) {
  main->detach();
  send("Event", Json{{"cmd", "listen"}, {"event", "ping"}, {"handler", 1}}, main, other);
  wait_for(other_page, 1);
  EXPECT_EQ(other_page.scripts[0], reply_script(kError, std::string(modules::kSendFailed)));
  EXPECT_TRUE(main->with_listeners([](const ListenerRegistry& r) { return r.empty(); }));

  other_page.scripts.clear();
  send("Event", Json{{"cmd", "emit"}, {"event", "ping"}, {"windowLabel", "main"}}, other, other);
  wait_for(other_page, 1);
  EXPECT_EQ(other_page.scripts[0], reply_script(kError, std::string(modules::kSendFailed)));
}

TEST_F(ModuleRoundTrip, ManageIsAnsweredByTheTargetWindowOnTheMainThread) {
  const Json data_main = {{"cmd", {{"type", "innerSize"}}}};
  send("Window", Json{{"cmd", "manage"}, {"data", data_main}});
  wait_for(main_page, 1);
  EXPECT_EQ(main_page.scripts[0], reply_script(kCallback, Json{{"page", "main"}, {"type", "innerSize"}}));

  for (const Json& label : {Json(nullptr), Json("")}) {
    main_page.scripts.clear();
    send("Window", Json{{"cmd", "manage"}, {"data", {{"label", label}, {"cmd", {{"type", "title"}}}}}});
    wait_for(main_page, 1);
    EXPECT_EQ(main_page.scripts[0], reply_script(kCallback, Json{{"page", "main"}, {"type", "title"}})) << label;
  }

  main_page.scripts.clear();
  send("Window", Json{{"cmd", "manage"}, {"data", {{"label", "other"}, {"cmd", {{"type", "theme"}}}}}});
  wait_for(main_page, 1);
  EXPECT_EQ(main_page.scripts[0], reply_script(kCallback, Json{{"page", "other"}, {"type", "theme"}}));
  EXPECT_EQ(other_page.queries, std::vector<std::string>{"theme"});
  EXPECT_TRUE(main_page.queried_on_main_thread);
  EXPECT_TRUE(other_page.queried_on_main_thread);

  main_page.scripts.clear();
  send("Window", Json{{"cmd", "manage"}, {"data", {{"label", "ghost"}, {"cmd", {{"type", "theme"}}}}}});
  wait_for(main_page, 1);
  EXPECT_EQ(main_page.scripts[0], reply_script(kError, "webview not found: invalid label or it was closed"));
}

TEST_F(ModuleRoundTrip, ManageOfAWindowThatLosesItsPage) {
  // Gone before the query is posted: it cannot be sent.
  other->detach();
  send("Window", Json{{"cmd", "manage"}, {"data", {{"label", "other"}, {"cmd", {{"type", "theme"}}}}}});
  wait_for(main_page, 1);
  EXPECT_EQ(main_page.scripts[0], reply_script(kError, std::string(modules::kSendFailed)));

  // Gone after the query was posted and before the main loop ran it: no
  // answer ever comes, and the waiting task is told so.
  other->attach(&other_page);
  main_page.scripts.clear();
  send("Window", Json{{"cmd", "manage"}, {"data", {{"cmd", {{"type", "theme"}}}}}}, main, other);
  // Wait for the posted query without running the loop.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!g_main_context_pending(nullptr)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(1ms);
  }
  main->detach();
  wait_for(other_page, 1);
  EXPECT_EQ(other_page.scripts[0], reply_script(kError, std::string(modules::kReceiveFailed)));
  EXPECT_TRUE(main_page.queries.empty());
}

}  // namespace
}  // namespace pane::bridge
