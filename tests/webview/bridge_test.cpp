// The page side and the native side of the bridge together, in a real web view.
#include <thread>

#include "bridge/resolver.hpp"
#include "bridge/scripts.hpp"
#include "harness.hpp"

namespace pane::test {
namespace {

class BridgeTest : public WebViewTest {
 protected:
  // Makes console.warn and console.error record into window.__console.
  void record_console() {
    js("window.__console = []; for (const k of ['warn', 'error']) console[k] = (m) => __console.push(k + ': ' + m);");
  }
};

TEST_F(BridgeTest, GreetPromisesResolveAndReject) {
  open_window();
  struct Row {
    std::string call;
    std::string outcome;
  };
  const std::vector<Row> rows{
      {"__PANE__.invoke('greet', {name: 'Ada'})", R"("ok: Hello, Ada! You've been greeted from C++!")"},
      {"__PANE__.invoke('greet', {name: 'q\"\\\\ \\n \u2028 </script>'})",
       R"("ok: Hello, q\"\\ \n )"
       "\u2028"
       R"( </script>! You've been greeted from C++!")"},
      {"__PANE__.invoke('greet', {})",
       R"("err: invalid args `name` for command `greet`: command greet missing required key name")"},
      {"__PANE__.invoke('greet', {name: 5})",
       R"("err: invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string")"},
      {"__PANE__.invoke('Greet', {name: 'x'})", R"("err: command Greet not found")"},
      {"__PANE_INVOKE__('plugin:fs|read', {})", R"("err: plugin fs not found")"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(js("return await " + row.call + ".then(v => 'ok: ' + v, e => 'err: ' + e)"), row.outcome) << row.call;
  }
}

TEST_F(BridgeTest, InvokeWritesCmdIntoArgsAndOverwritesCallbackIds) {
  open_window();
  EXPECT_EQ(js("const args = {name: 'Ada', callback: 1, error: 2};"
               "const r = await __PANE_INVOKE__('greet', args);"
               "return [args.cmd, r];"),
            R"(["greet","Hello, Ada! You've been greeted from C++!"])");
  // An object as cmd is the request itself.
  EXPECT_EQ(js("return await __PANE_INVOKE__({cmd: 'greet', name: 'Bo'})"),
            R"("Hello, Bo! You've been greeted from C++!")");
}

TEST_F(BridgeTest, CallbackPairLifecycle) {
  open_window();
  // Both properties exist while the call is in flight and are gone after it;
  // a refused argument type rejects and leaves both registered.
  EXPECT_EQ(js(R"(
      const before = Object.getOwnPropertyNames(window).filter(n => /^_\d+$/.test(n)).length;
      const p = __PANE_INVOKE__('greet', {name: 'x'});
      const during = Object.getOwnPropertyNames(window).filter(n => /^_\d+$/.test(n)).length;
      await p;
      const after = Object.getOwnPropertyNames(window).filter(n => /^_\d+$/.test(n)).length;
      const bad = await __PANE_INVOKE__(5).catch(e => e.message);
      const leftover = Object.getOwnPropertyNames(window).filter(n => /^_\d+$/.test(n)).length;
      return [during - before, after - before, bad, leftover - before];)"),
            R"([2,0,"Invalid argument type.",2])");
}

TEST_F(BridgeTest, CallbackIdsInUseAreNotDrawnAgain) {
  open_window();
  // The random source repeats itself: the second callback must not take the
  // first one's identifier, or the first call would never get its reply.
  EXPECT_EQ(js(R"(
      const values = [7, 7, 7, 9];
      const real = crypto.getRandomValues.bind(crypto);
      crypto.getRandomValues = (a) => { a[0] = values.length ? values.shift() : real(a)[0]; return a; };
      const a = __PANE__.transformCallback(() => 'a', true);
      const b = __PANE__.transformCallback(() => 'b', true);
      crypto.getRandomValues = real;
      return [a, b, window['_' + a](), window['_' + b]()];)"),
            R"([7,9,"a","b"])");
}

TEST_F(BridgeTest, RepliesFromOtherThreadsArriveInPostingOrder) {
  window::MainWindow& w = open_window();
  // The page registers 300 callbacks that record their order of arrival.
  const std::string ids = js(R"(
      window.__order = [];
      const ids = [];
      for (let i = 0; i < 300; i++) ids.push(__PANE__.transformCallback(v => __order.push(v), true));
      return ids;)");
  const Json id_list = Json::parse(ids);
  std::thread worker([&] {
    int i = 0;
    for (const auto& id : id_list) bridge::Resolver(w.handle(), id.get<std::uint64_t>(), 0).respond(i++);
  });
  worker.join();
  ASSERT_TRUE(run_until([&] { return js("return __order.length") == "300"; }));
  EXPECT_EQ(js("return __order.every((v, i) => v === i)"), "true");
}

TEST_F(BridgeTest, ReplyAfterReloadWarns) {
  window::MainWindow& w = open_window();
  const std::string id = js("return __PANE__.transformCallback(() => {}, true)");
  load("pane://localhost/second.html");
  record_console();
  bridge::Resolver(w.handle(), std::stoull(id), 0).respond("late");
  ASSERT_TRUE(run_until([&] { return js("return __console.length") == "1"; }));
  EXPECT_EQ(js("return __console[0]"),
            "\"warn: [PANE] Couldn't find callback id " + id +
                " in window. This happens when the app is reloaded while C++ is running an asynchronous "
                "operation.\"");
}

TEST_F(BridgeTest, MalformedAndUnkeyedMessages) {
  open_window();
  record_console();
  StderrCapture err;
  // An object is converted to its default string, which is not JSON.
  js("window.ipc.postMessage({a: 1}); return 0");
  ASSERT_TRUE(run_until([&] { return js("return __console.length") == "1"; }));
  EXPECT_EQ(js("return __console[0]"), "\"error: JSON error: expected value at line 1 column 2\"");
  js("window.ipc.postMessage(JSON.stringify({cmd: 'greet', callback: -1, error: 2})); return 0");
  ASSERT_TRUE(run_until([&] { return js("return __console.length") == "2"; }));
  EXPECT_EQ(js("return __console[1]"),
            "\"error: JSON error: invalid value: integer `-1`, expected u64 at line 1 column 28\"");
  // Without the key: nothing on the page, one line on standard error.
  js("window.__got = 0; window._77 = () => __got++;"
     "window.ipc.postMessage(JSON.stringify({cmd: 'greet', name: 'x', callback: 77, error: 77})); return 0");
  ASSERT_TRUE(run_until([&] { return err.text().find("invoke key") != std::string::npos; }));
  // A request sent after the unkeyed one is handled after it: once its reply
  // is in, anything the unkeyed one caused has happened.
  EXPECT_EQ(js("await __PANE__.invoke('greet', {name: 'y'}); return [__got, __console.length]"), "[0,2]");
  const std::string lines = err.text();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_EQ(lines.find(Environment::get().bridge.invoke_key), std::string::npos);
}

TEST_F(BridgeTest, EachWindowKeepsItsOwnHandlerNameInEveryDocument) {
  window::MainWindow& main = open_window("main");
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  const std::string main_name = bridge::handler_name(main.handle()->id());
  const std::string other_name = bridge::handler_name(other.handle()->id());
  ASSERT_NE(main_name, other_name);
  const auto handlers = [&](window::MainWindow& w) {
    return js(
        "const h = window.webkit.messageHandlers;"
        "return [h[" +
            to_json(Json(main_name)) + "] !== undefined, h[" + to_json(Json(other_name)) + "] !== undefined]",
        &w);
  };
  // Each page reaches its own window's handler and not the other one's,
  // before and after a navigation, and its requests are answered.
  for (const std::string url : {"pane://localhost/second.html", "pane://localhost"}) {
    EXPECT_EQ(handlers(main), "[true,false]") << url;
    EXPECT_EQ(handlers(other), "[false,true]") << url;
    load(url, &main);
    load(url, &other);
    EXPECT_EQ(js("return await __PANE__.invoke('greet', {name: 'x'})", &other),
              R"("Hello, x! You've been greeted from C++!")")
        << url;
  }
}

TEST_F(BridgeTest, RemotePageIsRefusedEverything) {
  open_window();
  record_module_requests();
  const std::string url = LoopbackServer::instance().url("/remote.html");
  load(url);
  const std::string refusal =
      "\"Scope not defined for window `main` and URL `" + url + "`. See docs/bridge-access.md\"";
  EXPECT_EQ(js("return await __PANE__.invoke('greet', {name: 'x'}).catch(e => e)"), refusal);
  EXPECT_EQ(js("return await __PANE__.app.getName().catch(e => e)"), refusal);
  EXPECT_EQ(js("return await window.confirm('sure?').catch(e => e)"), refusal);
  EXPECT_EQ(js("return Notification.permission"), "\"default\"");
  EXPECT_TRUE(module_requests_.empty());
}

TEST_F(BridgeTest, PageFeaturesSendModuleRequests) {
  open_window();
  record_module_requests();
  // The start-up permission question was sent before recording began.
  js(R"(
      const down = (el, detail, button = 0) => el.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, detail, button}));
      down(document.getElementById('drag'), 1);
      down(document.getElementById('drag'), 2);
      down(document.getElementById('drag'), 3);
      down(document.getElementById('drag'), 1, 2);
      down(document.getElementById('inner'), 1);
      document.getElementById('blank').click();
      alert('hi');
      new Notification('T', {body: 'b'});
      return 0;)");
  ASSERT_TRUE(run_until([&] { return module_requests_.size() >= 5; }));
  // Requests are handled in the order the page sent them.
  js("await __PANE__.invoke('greet', {name: 'x'}); return 0");
  ASSERT_EQ(module_requests_.size(), 5u);
  const auto message = [&](std::size_t i) { return to_json(module_requests_[i]["payload"]["message"]); };
  EXPECT_EQ(module_requests_[0]["module"], "Window");
  EXPECT_EQ(module_requests_[0]["cmd"], "pane");
  EXPECT_EQ(message(0), R"({"cmd":"manage","data":{"cmd":{"type":"startDragging"}}})");
  EXPECT_EQ(message(1), R"({"cmd":"manage","data":{"cmd":{"type":"__toggleMaximize"}}})");
  EXPECT_EQ(module_requests_[2]["module"], "Shell");
  EXPECT_EQ(message(2), R"({"cmd":"open","path":"https://example.invalid/"})");
  EXPECT_EQ(module_requests_[3]["module"], "Dialog");
  EXPECT_EQ(message(3), R"({"cmd":"messageDialog","message":"hi"})");
  EXPECT_EQ(module_requests_[4]["module"], "Notification");
  EXPECT_EQ(message(4), R"({"cmd":"notification","options":{"body":"b","title":"T"}})");
  EXPECT_EQ(main_window().uri(), "pane://localhost");  // the link's default action was prevented
}

TEST_F(BridgeTest, LinksThatAskForANewWindow) {
  window::MainWindow& w = open_window();
  record_module_requests();
  // A page-level listener, after the bridge's, sees whether the bridge
  // prevented the click and then keeps the page where it is.
  js("window.addEventListener('click', e => { window.__prevented = e.defaultPrevented; e.preventDefault(); });"
     "return 0");
  struct Row {
    std::string base;    // target of <head><base>, or "" for none
    std::string target;  // the link's own target attribute, or "" for none
    std::string href;
    bool opened;  // a Shell open of href is sent and the click's default prevented
  };
  const std::vector<Row> rows{
      {"_blank", "", "https://example.com/base", true},
      {"_blank", "", "mailto:ada@example.com", true},
      {"_blank", "_self", "https://example.com/self", false},
      {"_self", "", "https://example.com/base-self", false},
      {"", "", "https://example.com/plain", false},
      {"", "_blank", "tel:0123456", true},
      // Links that are not web, mail or telephone links stay with the engine.
      {"_blank", "", "pane://localhost/second.html", false},
      {"", "_blank", "pane://localhost/second.html", false},
      {"", "_blank", "ftp://example.com/file", false},
      {"", "_blank", "javascript:void 0", false},
  };
  for (const Row& row : rows) {
    const std::size_t before = module_requests_.size();
    const std::string prevented =
        js("document.querySelectorAll('base, a.probe').forEach(e => e.remove());"
           "const base = " +
               to_json(Json(row.base)) + ", target = " + to_json(Json(row.target)) +
               ";"
               "if (base) { const b = document.createElement('base'); b.target = base; document.head.append(b); }"
               "const a = document.createElement('a');"
               "a.className = 'probe'; a.href = " +
               to_json(Json(row.href)) +
               "; a.textContent = 'link';"
               "if (target) a.target = target;"
               "document.body.append(a);"
               "a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));"
               // A request sent after the click's arrives after it.
               "await __PANE__.invoke('greet', {name: 'x'});"
               "return __prevented;",
           &w);
    const std::string what = "base " + row.base + ", target " + row.target + ", " + row.href;
    EXPECT_EQ(prevented, row.opened ? "true" : "false") << what;
    ASSERT_EQ(module_requests_.size(), before + (row.opened ? 1 : 0)) << what;
    if (row.opened) {
      EXPECT_EQ(module_requests_.back()["module"], "Shell") << what;
      EXPECT_EQ(module_requests_.back()["payload"]["message"], (Json{{"cmd", "open"}, {"path", row.href}})) << what;
    }
  }
  EXPECT_EQ(w.uri(), "pane://localhost");
}

// A non-web link that asks for a new window reaches the engine, which asks
// for a new web view; none is made, and the page stays where it is.
TEST_F(BridgeTest, ANonWebBlankLinkOpensNoWindow) {
  window::MainWindow& w = open_window();
  int create_requests = 0;
  const gulong id = g_signal_connect(
      w.web_view(), "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer data) -> GtkWidget* {
        ++*static_cast<int*>(data);
        return nullptr;
      }),
      &create_requests);
  GList* toplevels = gtk_window_list_toplevels();
  const guint windows_before = g_list_length(toplevels);
  g_list_free(toplevels);
  js("const a = document.createElement('a'); a.href = 'pane://localhost/second.html'; a.target = '_blank';"
     "document.body.append(a); a.click(); return 0;",
     &w);
  const bool asked = run_until([&] { return create_requests > 0; });
  g_signal_handler_disconnect(w.web_view(), id);
  ASSERT_TRUE(asked) << "the engine never asked for a new web view";
  EXPECT_EQ(create_requests, 1);
  toplevels = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(toplevels), windows_before);
  g_list_free(toplevels);
  EXPECT_EQ(w.uri(), "pane://localhost");
  EXPECT_EQ(js("return typeof window.__PANE_INVOKE__", &w), "\"function\"");
}

TEST_F(BridgeTest, NotificationPermissionIsReadOnly) {
  open_window();
  EXPECT_EQ(js("try { Notification.permission = 'granted'; return 'assigned'; } catch (e) { return e.message; }"),
            "\"Readonly property\"");
  EXPECT_NE(js("return Notification.permission"), "\"granted\"");
}

TEST_F(BridgeTest, GlobalsAreReadOnlyAndMetadataNamesTheWindow) {
  open_window();
  EXPECT_EQ(js("return [Object.isFrozen(window.ipc), Object.getOwnPropertyDescriptor(window, 'ipc').writable,"
               "Object.isFrozen(__PANE_PATTERN__), __PANE_PATTERN__.pattern, __PANE_METADATA__]"),
            R"([true,false,true,"brownfield",{"__windows":[{"label":"main"}],"__currentWindow":{"label":"main"}}])");
  EXPECT_EQ(js("return __PANE__.convertFileSrc('/a b')"), R"("asset://localhost/%2Fa%20b")");
}

}  // namespace
}  // namespace pane::test
