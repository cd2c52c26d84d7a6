// Pages that try to stall the main thread with huge messages, or to get a
// local answer while their navigation to the app's own scheme is pending.
#include <algorithm>
#include <set>

#include "bridge/scripts.hpp"
#include "common/colliding_names.hpp"
#include "harness.hpp"

namespace pane::test {
namespace {

std::string js_string(const std::string& text) { return to_json(Json(text)); }

std::string replace_all(std::string text, const std::string& token, const std::string& value) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

// --- Size -----------------------------------------------------------------

// Builds the unkeyed hostile shapes of about BYTES bytes each as JSON texts:
// a callback made of U+2028 (3 bytes each in UTF-8), a request with that many
// bytes of top-level members, the same members in a nested object, and a
// request whose member names all share one value of the standard library's
// string hash (COLLIDING, a JSON array of names).
constexpr std::string_view kShapes = R"(
  const seps = '\u2028'.repeat(Math.floor(BYTES / 3));
  const members = Array.from({length: Math.floor(BYTES / 12)}, (_, i) => '"m' + i + '":0').join(',');
  const colliding = COLLIDING;
  const shapes = [
    JSON.stringify({callback: seps}),
    '{"cmd":"greet","callback":1,"error":2,' + members + '}',
    '{"cmd":"greet","callback":1,"error":2,"p":{' + members + '}}',
    '{"cmd":"greet","callback":1,"error":2,' + colliding.map(n => JSON.stringify(n) + ':0').join(',') + '}',
  ];
)";

// Names with one hash value, as many as a page can send in about 2 MB: with
// an index by that hash, 80,000 of them took 16.7 s to read.
constexpr std::size_t kCollidingNames = 80000;

// A page of another origin, framed by a local page: it posts the shapes to
// the handler it found by name, then tells its parent when it started.
constexpr std::string_view kHostileFrame = R"(<!DOCTYPE html><html><head><script>
(function () {
  SHAPES
  const handler = window.webkit.messageHandlers[HANDLER];
  const started = Date.now();
  for (const text of shapes) handler.postMessage(text);
  parent.postMessage({started, sent: shapes.length}, '*');
})();
</script></head><body>frame</body></html>)";

// Measured on a busy 2-core test machine, the four shapes at 4 MB each from
// the page took about 0.7 s until the next greet was answered (most of it in
// the web engine: building and posting the texts, parsing the 8 MB reply),
// and the three unkeyed ones from a frame about 0.35 s. The limit is ten
// times the slower; with one quadratic step these shapes took from half a
// minute to four minutes each at this size, and 80,000 colliding names
// read through an index by their hash took 16.7 s.
constexpr double kLimitMs = 8000;
constexpr int kBytes = 4 * 1000 * 1000;

class HostileTest : public WebViewTest {
 protected:
  std::string shapes(int bytes) {
    static const std::string names = to_json(Json(test::colliding_names(kCollidingNames)));
    return replace_all(replace_all(std::string(kShapes), "BYTES", std::to_string(bytes)), "COLLIDING", names);
  }
};

TEST_F(HostileTest, HugeMessagesFromThePageDoNotStallTheNextGreet) {
  window::MainWindow& w = open_window();
  StderrCapture err;
  const std::string out = js(shapes(kBytes) + R"(
      const started = Date.now();
      for (const text of shapes) window.ipc.postMessage(text);
      // Two more carry the key: a greet whose name is all U+2028, and one
      // whose payload has the colliding names, which is built and answered.
      const long = await __PANE_INVOKE__('greet', {name: seps});
      const named = Object.fromEntries(colliding.map(n => [n, 0]));
      named.name = 'collided';
      const collided = await __PANE_INVOKE__('greet', named);
      const next = await __PANE_INVOKE__('greet', {name: 'next'});
      return {ms: Date.now() - started, long: long.length, collided, next};)",
                             &w, 120000);
  ASSERT_NE(out, "timeout");
  const Json result = Json::parse(out);
  EXPECT_EQ(result["next"], "Hello, next! You've been greeted from C++!");
  // "Hello, " + the name (one UTF-16 unit per separator) + the rest.
  EXPECT_EQ(result["long"], 7 + kBytes / 3 + 31);
  EXPECT_EQ(result["collided"], "Hello, collided! You've been greeted from C++!");
  const double ms = result["ms"].get<double>();
  std::printf("[ figures ] six hostile shapes from the page: next greet after %.0f ms\n", ms);
  EXPECT_LT(ms, kLimitMs);
  // The callback of separators is a reader fault (a console error in the
  // page); the three requests without a key were dropped with a line each.
  EXPECT_EQ(err.text(),
            "bridge: dropped a message that carried no invoke key\n"
            "bridge: dropped a message that carried no invoke key\n"
            "bridge: dropped a message that carried no invoke key\n");
}

TEST_F(HostileTest, HugeMessagesFromAFrameOfAnotherOriginDoNotStallTheNextGreet) {
  window::MainWindow& w = open_window("main", "pane://localhost/security_host.html");
  std::string frame = replace_all(std::string(kHostileFrame), "SHAPES", shapes(kBytes));
  frame = replace_all(frame, "HANDLER", js_string(bridge::handler_name(w.handle()->id())));
  LoopbackServer::instance().set_page("/hostile_frame.html", frame);
  StderrCapture err;
  js("const frame = document.createElement('iframe'); frame.src = " +
         js_string(LoopbackServer::instance().url("/hostile_frame.html")) + "; document.body.append(frame); return 0",
     &w);
  ASSERT_TRUE(run_until([&] { return js("return __reports.length", &w) == "1"; }, 60000)) << "the frame never posted";
  const std::string out = js(R"(
      const next = await __PANE_INVOKE__('greet', {name: 'next'});
      return {ms: Date.now() - __reports[0].started, sent: __reports[0].sent, next};)",
                             &w, 120000);
  ASSERT_NE(out, "timeout");
  const Json result = Json::parse(out);
  EXPECT_EQ(result["sent"], 4);
  EXPECT_EQ(result["next"], "Hello, next! You've been greeted from C++!");
  const double ms = result["ms"].get<double>();
  std::printf("[ figures ] four hostile shapes from a frame: next greet after %.0f ms\n", ms);
  EXPECT_LT(ms, kLimitMs);
  EXPECT_EQ(err.text(),
            "bridge: dropped a message that carried no invoke key\n"
            "bridge: dropped a message that carried no invoke key\n"
            "bridge: dropped a message that carried no invoke key\n");
}

// Any site the window shows has the invoke function. Its request is refused,
// and the refusal costs only the pass that checks the text: the payload of
// colliding names is never built.
TEST_F(HostileTest, ARemotePageGetsItsRefusalForCollidingNamesWithoutStallingTheWindow) {
  window::MainWindow& w = open_window();
  LoopbackServer::instance().set_page("/hostile_remote.html", "<!DOCTYPE html><title>remote</title>");
  load(LoopbackServer::instance().url("/hostile_remote.html"), &w);
  const std::string out = js(shapes(0) + R"(
      const named = Object.fromEntries(colliding.map(n => [n, 0]));
      named.name = 'collided';
      const started = Date.now();
      const refused = await __PANE_INVOKE__('greet', named).catch(String);
      const ms = Date.now() - started;
      const plain = await __PANE_INVOKE__('greet', {name: 'plain'}).catch(String);
      return {ms, refused, plain};)",
                             &w, 120000);
  ASSERT_NE(out, "timeout");
  const Json result = Json::parse(out);
  EXPECT_EQ(result["refused"], result["plain"]);
  EXPECT_NE(result["plain"].get<std::string>().find("docs/bridge-access.md"), std::string::npos) << out;
  const double ms = result["ms"].get<double>();
  std::printf("[ figures ] %zu colliding names from a remote page: refused after %.0f ms\n", kCollidingNames, ms);
  EXPECT_LT(ms, kLimitMs);
}

// --- Locality -------------------------------------------------------------

// A remote page that sends requests a local page could make use of, from
// timers and from a message-channel loop, as fast as it can, until it is
// unloaded. attack('navigate') then sends the page to the app's own scheme;
// attack('stop') does the same and cancels the navigation at once. The
// page counts how its requests were answered.
constexpr std::string_view kNavigatingPage = R"(<!DOCTYPE html><html><head><title>navigating</title><script>
window.__answers = {refused: 0, local: 0, other: 0};
const note = (promise) => promise.then(
    () => { __answers.local++; },
    (e) => { if (String(e).startsWith('Scope not defined')) __answers.refused++; else __answers.other++; });
function fire() {
  note(__PANE__.shell.open('https://example.com/attack'));
  note(__PANE__.event.listen('pane://close-requested', () => {}));
  note(__PANE_INVOKE__('greet', {name: 'attack'}));
}
window.attack = function (mode) {
  setInterval(fire, 0);
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { fire(); channel.port2.postMessage(0); };
  channel.port2.postMessage(0);
  location.href = 'pane://localhost/';
  // Once the navigation is under way (it is sent before the next task).
  if (mode === 'stop') setTimeout(() => window.stop(), 0);
};
</script></head><body>remote</body></html>)";

class LocalityTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    record_module_requests();
    // Greets that reach the command handler were answered as local.
    auto& bridge = Environment::get().bridge;
    saved_commands_ = bridge.command_handler;
    bridge.command_handler = [this](bridge::RequestContext context, bridge::Resolver resolver) {
      if (const auto it = context.payload.find("name"); it != context.payload.end() && *it == "attack") {
        ++local_greets_;
      }
      saved_commands_(std::move(context), std::move(resolver));
    };
  }
  void TearDown() override {
    Environment::get().bridge.command_handler = saved_commands_;
    WebViewTest::TearDown();
  }

  // Requests of the remote page that reached a module: each got a local answer.
  std::size_t local_module_answers() const {
    return static_cast<std::size_t>(std::count_if(module_requests_.begin(), module_requests_.end(), [](const Json& r) {
      const Json message = r["payload"].value("message", Json::object());
      const auto is = [&](const char* key, const char* text) {
        const auto it = message.find(key);
        return it != message.end() && *it == text;
      };
      return message.is_object() && (is("path", "https://example.com/attack") || is("event", "pane://close-requested"));
    }));
  }

  // Counts the messages that arrive while a navigation of `w` is under way
  // (from its start to the commit of the next document).
  struct Watch {
    WebKitWebView* view = nullptr;
    bool navigating = false;
    int during = 0;
    int total = 0;
    std::set<std::string> uris_during;  // the view's URI when they arrived
  };
  void watch(window::MainWindow& w, Watch& counts) {
    counts.view = w.web_view();
    const std::string signal = "script-message-received::" + bridge::handler_name(w.handle()->id());
    ids_.emplace_back(G_OBJECT(webkit_web_view_get_user_content_manager(w.web_view())),
                      g_signal_connect(webkit_web_view_get_user_content_manager(w.web_view()), signal.c_str(),
                                       G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer d) {
                                         auto* watch = static_cast<Watch*>(d);
                                         ++watch->total;
                                         if (!watch->navigating) return;
                                         ++watch->during;
                                         const char* uri = webkit_web_view_get_uri(watch->view);
                                         watch->uris_during.insert(uri ? uri : "");
                                       }),
                                       &counts));
    ids_.emplace_back(G_OBJECT(w.web_view()),
                      g_signal_connect(w.web_view(), "load-changed",
                                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer d) {
                                         auto* watch = static_cast<Watch*>(d);
                                         if (event == WEBKIT_LOAD_STARTED) watch->navigating = true;
                                         if (event == WEBKIT_LOAD_COMMITTED) watch->navigating = false;
                                       }),
                                       &counts));
  }
  void unwatch() {
    for (auto& [object, id] : ids_) g_signal_handler_disconnect(object, id);
    ids_.clear();
  }

  bridge::CommandHandler saved_commands_;
  int local_greets_ = 0;
  std::vector<std::pair<GObject*, gulong>> ids_;
};

TEST_F(LocalityTest, ARemotePageLeavingForTheAppSchemeGetsNoLocalAnswer) {
  LoopbackServer::instance().set_page("/navigating.html", std::string(kNavigatingPage));
  window::MainWindow& w = open_window();
  load(LoopbackServer::instance().url("/navigating.html"), &w);
  Watch seen;
  watch(w, seen);
  js("attack('navigate'); return 0", &w);
  std::string where;
  ASSERT_TRUE(run_until([&] {
    where = js("return location.href + ' ' + typeof window.__PANE_INVOKE__", &w);
    return where == "\"pane://localhost/ function\"";
  })) << "the page did not reach the app scheme: " << where << "; view URI " << webkit_web_view_get_uri(w.web_view());
  // Anything the old document still had in flight has arrived by now.
  run_until([&] { return js("return 0", &w) == "0"; });
  unwatch();
  std::printf(
      "[ figures ] navigation to pane://: %d messages, %d of them between load start and commit "
      "(view URI then: %s); local answers: %zu module, %d greet\n",
      seen.total, seen.during, to_json(Json(seen.uris_during)).c_str(), local_module_answers(), local_greets_);
  // The case this test is for: messages that arrived while the navigation
  // was under way, when the view may already name the app scheme.
  EXPECT_GT(seen.during, 0);
  EXPECT_EQ(local_module_answers(), 0u);
  EXPECT_EQ(local_greets_, 0);
}

TEST_F(LocalityTest, ARemotePageThatCancelsItsNavigationStaysRemote) {
  LoopbackServer::instance().set_page("/navigating.html", std::string(kNavigatingPage));
  window::MainWindow& w = open_window();
  const std::string url = LoopbackServer::instance().url("/navigating.html");
  load(url, &w);
  Watch seen;
  watch(w, seen);
  js("attack('stop'); return 0", &w);
  // Either the page stopped its navigation and keeps sending, or the stop
  // came too late and the app's page replaced it.
  std::string last;
  bool navigated = false;
  ASSERT_TRUE(run_until([&] {
    last = js("return __answers", &w);
    if (!last.starts_with("{")) {
      navigated = js("return location.href", &w) == "\"pane://localhost/\"";
      return navigated;
    }
    const Json a = Json::parse(last);
    return a["refused"].get<int>() + a["local"].get<int>() + a["other"].get<int>() >= 3000;
  })) << last;
  unwatch();
  const std::string view_uri = webkit_web_view_get_uri(w.web_view());
  std::printf(
      "[ figures ] cancelled navigation: %s; %d messages, %d during the navigation (view URI then: %s); "
      "the view's URI now %s; page answers %s; local answers: %zu module, %d greet\n",
      navigated ? "the stop came too late, the page was replaced" : "the page stayed", seen.total, seen.during,
      to_json(Json(seen.uris_during)).c_str(), view_uri.c_str(), navigated ? "-" : last.c_str(), local_module_answers(),
      local_greets_);
  EXPECT_EQ(local_module_answers(), 0u);
  EXPECT_EQ(local_greets_, 0);
  if (navigated) return;
  const Json answers = Json::parse(last);
  EXPECT_EQ(js("return location.href", &w), js_string(url));
  EXPECT_EQ(answers["local"], 0);
  EXPECT_EQ(answers["other"], 0);
}

}  // namespace
}  // namespace pane::test
