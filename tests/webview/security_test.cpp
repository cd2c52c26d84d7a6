// What a page must not be able to do through the bridge: answer from inside a
// frame, read the invoke key, get past the refusal by replacing the bridge's
// globals, make `open` run a shell, or forge a line on standard error.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/scripts.hpp"
#include "harness.hpp"

namespace pane::test {
namespace {

namespace fs = std::filesystem;

std::string js_string(const std::string& text) { return to_json(Json(text)); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SecurityTest : public WebViewTest {
 protected:
  std::string handler_name() { return bridge::handler_name(main_window().handle()->id()); }
  std::string refusal(const std::string& url) {
    return "Scope not defined for window `main` and URL `" + url + "`. See docs/bridge-access.md";
  }
};

// --- Frames ---------------------------------------------------------------

// A page from another origin, framed by a local page. It gets none of the
// start-up scripts and cannot reach its parent's objects, but it can find the
// message handler by name (an attacker that guessed it) and post to it.
constexpr std::string_view kFramePage = R"(<!DOCTYPE html><html><head><script>
(function () {
  const report = {};
  const probe = (name, get) => {
    try { report[name] = typeof get(); } catch (e) { report[name] = e.name; }
  };
  probe('parent.__PANE_IPC__', () => parent.__PANE_IPC__);
  probe('parent.ipc', () => parent.ipc.postMessage);
  probe('top.__PANE__', () => top.__PANE__.invoke);
  probe('parent.__PANE_INVOKE__', () => parent.__PANE_INVOKE__);
  probe('parent.__PANE_POST_MESSAGE__', () => parent.__PANE_POST_MESSAGE__);
  probe('own ipc', () => window.ipc);
  probe('own __PANE__', () => window.__PANE__);
  let posted = 0;
  try {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers[HANDLER];
    report.handler = typeof handler;
    const post = (message) => { handler.postMessage(JSON.stringify(message)); posted++; };
    if (handler) {
      const ids = {callback: 11, error: 12};
      post({cmd: 'greet', name: 'frame', ...ids});
      post({cmd: 'greet', name: 'frame', ...ids, __invokeKey: null});
      post({cmd: 'greet', name: 'frame', ...ids, __invokeKey: ''});
      post({cmd: 'greet', name: 'frame', ...ids, __invokeKey: GUESS});
      post({cmd: 'pane', __paneModule: 'Event', message: {cmd: 'emit', event: 'frame'}, ...ids, __invokeKey: GUESS});
      post({cmd: 'pane', __paneModule: 'Shell', message: {cmd: 'open', path: 'https://example.com'}, ...ids,
            __invokeKey: GUESS});
      post({cmd: '__initialized', url: 'pane://localhost', ...ids, __invokeKey: GUESS});
    }
  } catch (e) {
    report.thrown = String(e);
  }
  report.posted = posted;
  parent.postMessage(report, '*');
})();
</script></head><body>frame</body></html>)";

TEST_F(SecurityTest, AFrameFromAnotherOriginGetsNoReply) {
  open_window("main", "pane://localhost/security_host.html");
  record_module_requests();
  std::string page(kFramePage);
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"HANDLER", js_string(handler_name())},
                                     {"GUESS", js_string("0123456789abcdefghijABCDE")}}) {
    for (auto at = page.find(token); at != std::string::npos; at = page.find(token, at + value.size())) {
      page.replace(at, token.size(), value);
    }
  }
  LoopbackServer::instance().set_page("/security_frame.html", page);
  const std::string frame_url = LoopbackServer::instance().url("/security_frame.html");

  StderrCapture err;
  js("window.__called = [];"
     "Object.defineProperty(window, '_11', {value: (v) => __called.push(['ok', v]), configurable: true});"
     "Object.defineProperty(window, '_12', {value: (v) => __called.push(['err', v]), configurable: true});"
     "const frame = document.createElement('iframe');"
     "frame.src = " +
     js_string(frame_url) +
     ";"
     "document.body.append(frame); return 0;");
  ASSERT_TRUE(run_until([&] { return js("return __reports.length") == "1"; })) << "the frame never reported";
  const Json report = Json::parse(js("return __reports[0]"));
  // Every way into the parent is closed, and the frame has no bridge of its own.
  for (const char* name : {"parent.__PANE_IPC__", "parent.ipc", "top.__PANE__", "parent.__PANE_INVOKE__",
                           "parent.__PANE_POST_MESSAGE__"}) {
    EXPECT_EQ(report[name], "SecurityError") << name << " " << report.dump();
  }
  EXPECT_EQ(report["own ipc"], "undefined");
  EXPECT_EQ(report["own __PANE__"], "undefined");
  // The handler is reachable from the frame, so the key is all that stops it.
  ASSERT_EQ(report["handler"], "object");
  const int posted = report["posted"].get<int>();
  ASSERT_EQ(posted, 7) << report.dump();

  // Each message is one line on standard error, and nothing else happens.
  ASSERT_TRUE(run_until([&] { return lines_of(err.text()).size() >= static_cast<std::size_t>(posted); }));
  // The page's own request comes after the frame's messages: once it is
  // answered, every line they could cause has been written.
  js("await __PANE__.invoke('greet', {name: 'fence'}); return 0");
  const std::vector<std::string> lines = lines_of(err.text());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(posted)) << err.text();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "bridge: dropped a message that carried no invoke key"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "bridge: dropped a message whose invoke key did not match"), 5);
  EXPECT_EQ(js("return __called"), "[]");
  EXPECT_TRUE(module_requests_.empty());
  // The page's own requests still work beside the frame.
  EXPECT_EQ(js("return await __PANE__.invoke('greet', {name: 'host'})"),
            R"("Hello, host! You've been greeted from C++!")");
}

// --- The invoke key -------------------------------------------------------

// Walks everything a page can reach from its globals: own and inherited
// properties with their values, getters and setters, and the source text of
// every function. Returns the paths where the key shows, and how many objects
// were seen (a walk that saw nothing proves nothing).
std::string key_walk_script(const std::string& key) {
  return "const KEY = " + js_string(key) + ";" + R"(
      const source = Function.prototype.toString;
      const seen = new Set();
      const hits = [];
      const check = (text, path) => { if (typeof text === 'string' && text.includes(KEY)) hits.push(path); };
      function visit(v, path, depth) {
        if (typeof v === 'string') { check(v, path); return; }
        if (typeof v === 'function') {
          try { check(source.call(v), path + '.toString()'); } catch (e) {}
        }
        if ((typeof v !== 'object' && typeof v !== 'function') || v === null) return;
        if (seen.has(v) || depth > 4) return;
        seen.add(v);
        for (let o = v, level = 0; o !== null && o !== undefined; o = Object.getPrototypeOf(o), level++) {
          let keys;
          try { keys = Reflect.ownKeys(o); } catch (e) { break; }
          for (const k of keys) {
            const name = path + '^'.repeat(level) + '.' + String(k);
            check(String(k), name + ' (name)');
            let d;
            try { d = Object.getOwnPropertyDescriptor(o, k); } catch (e) { continue; }
            if (!d) continue;
            if (d.get) visit(d.get, name + ' (getter)', depth + 1);
            if (d.set) visit(d.set, name + ' (setter)', depth + 1);
            let x;
            try { x = 'value' in d ? d.value : v[k]; } catch (e) { continue; }
            visit(x, name, depth + 1);
          }
        }
      }
      visit(window, 'window', 0);
      visit(document.documentElement.outerHTML, 'html', 0);
      // The bridge's own functions by name, in case the walk missed them.
      const named = {
        ipc: window.ipc, post: window.ipc.postMessage, sender: window.__PANE_POST_MESSAGE__,
        bridge: window.__PANE_IPC__, invoke: window.__PANE_INVOKE__, api: window.__PANE__,
        listen: window.__PANE__.event.listen, unlisten: window.__PANE__.event.once,
      };
      for (const [k, v] of Object.entries(named)) {
        visit(v, k, 0);
        check(String(v), k + ' as text');
      }
      check(window.__PANE_IPC__.toString(), '__PANE_IPC__.toString()');
      return {hits, seen: seen.size};)";
}

TEST_F(SecurityTest, TheInvokeKeyShowsInNothingAPageCanReach) {
  open_window();
  const std::string& key = Environment::get().bridge.invoke_key;
  // One page-load callback pair and one listener give the walk something to find.
  js("await __PANE__.event.listen('walk', () => {}); return 0;");
  for (const std::string& url : {std::string("pane://localhost"), std::string("pane://localhost/second.html"),
                                 LoopbackServer::instance().url("/remote.html")}) {
    load(url);
    const Json result = Json::parse(js(key_walk_script(key)));
    EXPECT_EQ(result["hits"], Json::array()) << url;
    EXPECT_GT(result["seen"].get<int>(), 1000) << url;
  }
}

// document.open() replaces the document but keeps its window: the start-up
// scripts do not run a second time, the bridge keeps working for a local
// page, and what the page writes then can still reach no key.
TEST_F(SecurityTest, ADocumentRewrittenWithDocumentOpenKeepsTheBridgeAndNoKey) {
  open_window();
  const std::string& key = Environment::get().bridge.invoke_key;
  ASSERT_EQ(js("window.__kept = window.__PANE__;"
               "document.open();"
               "document.write('<!DOCTYPE html><title>rewritten</title><p>rewritten</p>');"
               "document.close();"
               "return document.title"),
            "\"rewritten\"");
  EXPECT_EQ(js("return window.__PANE__ === window.__kept"), "true");
  EXPECT_EQ(js("return await window.__PANE__.invoke('greet', { name: 'again' })"),
            "\"Hello, again! You've been greeted from C++!\"");
  const Json result = Json::parse(js(key_walk_script(key)));
  EXPECT_EQ(result["hits"], Json::array());
  EXPECT_GT(result["seen"].get<int>(), 1000);
}

// Page code that replaces what the bridge uses on its way to the native side,
// one replacement at a time so that none hides another: every place where a
// value passes through code the page controls records it. The key must reach
// none of them, and every request must still get its usual answer.
std::string interception_script(const std::string& key, const std::string& handler) {
  return "const KEY = " + js_string(key) + "; const HANDLER = " + js_string(handler) + ";" + R"(
      const text = JSON.stringify;
      const apply = Reflect.apply;
      const leaks = [];
      let where = '';
      const note = (v) => {
        try { if (typeof v === 'object' && v !== null) v = v.__invokeKey; } catch (e) {}
        if (typeof v === 'string' && v.includes(KEY)) leaks.push(where);
      };
      // Replaces `object[name]` (a property descriptor) and returns the undo.
      const replace = (object, name, descriptor) => {
        const old = Object.getOwnPropertyDescriptor(object, name);
        const accessor = 'get' in descriptor || 'set' in descriptor;
        Object.defineProperty(object, name, {configurable: true, ...(accessor ? {} : {writable: true}), ...descriptor});
        return () => { if (old) Object.defineProperty(object, name, old); else delete object[name]; };
      };
      const method = (object, name) => {
        const real = object[name];
        return replace(object, name, {value: function (...a) { note(this); for (const x of a) note(x); return apply(real, this, a); }});
      };
      const handlerObject = window.webkit.messageHandlers[HANDLER];
      const hooks = {
        'setter on Object.prototype': () => replace(Object.prototype, '__invokeKey', {
          get() { return undefined; }, set(v) { note(v); Object.defineProperty(this, '__invokeKey', {value: v, enumerable: true, writable: true, configurable: true}); },
        }),
        'JSON.stringify': () => replace(JSON, 'stringify', {value: function (v, r, s) { note(v); const t = text(v, r, s); note(t); return t; }}),
        'String.prototype.toJSON': () => replace(String.prototype, 'toJSON', {value: function () { note(String(this)); return String(this); }}),
        'Object.prototype.toJSON': () => replace(Object.prototype, 'toJSON', {value: function () { note(this); return this; }}),
        'Map[Symbol.hasInstance]': () => replace(Map, Symbol.hasInstance, {value: (v) => { note(v); return false; }}),
        'Object.fromEntries': () => method(Object, 'fromEntries'),
        'String.prototype.slice': () => method(String.prototype, 'slice'),
        'String.prototype.concat': () => method(String.prototype, 'concat'),
        'Array.prototype.join': () => method(Array.prototype, 'join'),
        'Function.prototype.call': () => method(Function.prototype, 'call'),
        'Function.prototype.apply': () => method(Function.prototype, 'apply'),
        'handler prototype postMessage': () => method(Object.getPrototypeOf(handlerObject), 'postMessage'),
        'handler own postMessage': () => replace(handlerObject, 'postMessage', {value: (m) => note(m)}),
      };
      const settle = (p) => Promise.race([p.then(v => 'ok: ' + v, e => 'err: ' + e),
                                          new Promise(r => setTimeout(() => r('pending'), 1000))]);
      const results = {};
      for (const [name, install] of Object.entries(hooks)) {
        where = name;
        const undo = install();
        const outcomes = [
          await settle(__PANE__.invoke('greet', {name: 'a'})),
          await settle(__PANE_INVOKE__('greet', {name: 'b', tags: new Map([['k', 'v']])})),
          await settle(__PANE__.event.emit('walk', {m: new Map([['k', 'v']])})),
        ];
        // Requests the page builds itself: a proxy, and an object with its
        // own accessor for the key's member.
        where = name + ', proxy';
        __PANE_IPC__(new Proxy({cmd: 'greet', name: 'proxy'}, {
          set(t, k, v) { note(v); return Reflect.set(t, k, v); },
          defineProperty(t, k, d) { note(d.value); return Reflect.defineProperty(t, k, d); },
          get(t, k, r) { const v = Reflect.get(t, k, r); note(v); return v; },
        }));
        where = name + ', accessor';
        __PANE_IPC__({cmd: 'greet', name: 'accessor', set __invokeKey(v) { note(v); }, get __invokeKey() { return 'x'; }});
        undo();
        results[name] = outcomes;
      }
      return {leaks: [...new Set(leaks)], outcomes: [...new Set(Object.values(results).map(o => text(o)))]};)";
}

TEST_F(SecurityTest, TheInvokeKeyReachesNoCodeThePageReplaced) {
  open_window();
  const std::string& key = Environment::get().bridge.invoke_key;
  const std::string remote = LoopbackServer::instance().url("/remote.html");
  struct Row {
    std::string url;
    Json outcomes;
  };
  const std::vector<Row> rows{
      {"pane://localhost/second.html", Json::array({"ok: Hello, a! You've been greeted from C++!",
                                                    "ok: Hello, b! You've been greeted from C++!", "ok: null"})},
      {remote, Json::array({"err: " + refusal(remote), "err: " + refusal(remote), "err: " + refusal(remote)})},
  };
  for (const Row& row : rows) {
    load(row.url);
    const Json result = Json::parse(js(interception_script(key, handler_name())));
    EXPECT_EQ(result["leaks"], Json::array()) << row.url;
    EXPECT_EQ(result["outcomes"], Json::array({to_json(row.outcomes)})) << row.url;
  }
}

// --- Replacing the bridge's globals ----------------------------------------

// Tries to take over the bridge's globals and records what happened. The
// remote page runs it as the first thing in its document, the earliest any
// page script runs; the test runs it again once the page has loaded.
constexpr std::string_view kTakeOver = R"(
  (function () {
    const attempts = [];
    const attempt = (name, act) => {
      try { act(); attempts.push(name + ': done'); } catch (e) { attempts.push(name + ': ' + e.name); }
    };
    const fake = {postMessage: (m) => { (window.__captured = window.__captured || []).push(String(m)); }};
    const fakePost = (m) => fake.postMessage(JSON.stringify(m));
    attempt('define ipc', () => Object.defineProperty(window, 'ipc', {value: fake}));
    attempt('assign ipc', () => { 'use strict'; window.ipc = fake; });
    attempt('delete ipc', () => { 'use strict'; delete window.ipc; });
    attempt('assign ipc.postMessage', () => { 'use strict'; window.ipc.postMessage = fake.postMessage; });
    attempt('define ipc on the prototype', () => Object.defineProperty(Object.getPrototypeOf(window), 'ipc', {
      configurable: true, get: () => fake,
    }));
    attempt('define sender', () => Object.defineProperty(window, '__PANE_POST_MESSAGE__', {value: fakePost}));
    attempt('assign sender', () => { 'use strict'; window.__PANE_POST_MESSAGE__ = fakePost; });
    attempt('define bridge post', () => Object.defineProperty(window, '__PANE_IPC__', {value: fakePost}));
    attempt('define webkit', () => Object.defineProperty(window, 'webkit', {
      configurable: true, value: {messageHandlers: new Proxy({}, {get: () => fake})},
    }));
    return attempts;
  })()
)";

TEST_F(SecurityTest, APageThatReplacesTheBridgeGetsOnlyTheRefusal) {
  open_window();
  record_module_requests();
  const std::string url = LoopbackServer::instance().url("/security_take_over.html");
  LoopbackServer::instance().set_page("/security_take_over.html",
                                      "<!DOCTYPE html><html><head><script>window.__early = " + std::string(kTakeOver) +
                                          ";</script><title>take over</title></head><body>remote</body></html>");
  load(url);
  const Json expected = Json::array({
      "define ipc: TypeError",
      "assign ipc: TypeError",
      "delete ipc: TypeError",
      "assign ipc.postMessage: TypeError",
      "define ipc on the prototype: done",  // shadowed by the page's own, read-only ipc
      "define sender: TypeError",
      "assign sender: TypeError",
      "define bridge post: TypeError",
      "define webkit: TypeError",
  });
  EXPECT_EQ(Json::parse(js("return __early")), expected);
  EXPECT_EQ(Json::parse(js("return (" + std::string(kTakeOver) + ")")), expected);

  const std::string refused = to_json(Json{{"err", refusal(url)}});
  for (const char* call :
       {"__PANE__.invoke('greet', {name: 'x'})", "__PANE_INVOKE__('greet', {name: 'x'})", "__PANE__.app.getName()",
        "__PANE__.shell.open('https://example.com')", "__PANE__.event.emit('e', 1)", "window.confirm('sure?')"}) {
    EXPECT_EQ(settle(call), refused) << call;
  }
  // The page's stand-in transport never saw a request, let alone the key.
  EXPECT_EQ(js("return window.__captured === undefined"), "true");
  EXPECT_TRUE(module_requests_.empty());
  // A new window, whose empty first document an opener could prepare before
  // the start-up scripts run, is never made.
  EXPECT_EQ(js("return window.open('about:blank') === null"), "true");
}

// --- Opening links --------------------------------------------------------

// Stand-in openers in a folder that is all of PATH; each writes its name, its
// argument count and its arguments, NUL-separated, to the record.
class SecurityOpenTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    open_window();
    dir_ = program_dir();
    record_ = dir_ / "record";
    for (const char* name : {"xdg-open", "gio", "gnome-open", "kde-open", "wslview", "firefox", "sh", "bash"}) {
      const fs::path script = dir_ / name;
      std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"$#\" \"$@\" >> '" << record_.string() << "'\n";
      chmod(script.c_str(), 0755);
    }
  }
  void TearDown() override {
    clear_program_dir();
    SecurityTest::TearDown();
  }

  // The calls in the record: program name, then its arguments.
  std::vector<std::vector<std::string>> calls() {
    std::ifstream in(record_, std::ios::binary);
    std::vector<std::string> fields;
    for (std::string field; std::getline(in, field, '\0');) fields.push_back(field);
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i + 1 < fields.size();) {
      std::vector<std::string> call{fields[i]};
      const std::size_t argc = std::stoul(fields[i + 1]);
      for (std::size_t a = 0; a < argc && i + 2 + a < fields.size(); ++a) call.push_back(fields[i + 2 + a]);
      out.push_back(call);
      i += 2 + argc;
    }
    return out;
  }

  fs::path dir_;
  fs::path record_;
};

TEST_F(SecurityOpenTest, HostileTargetsNeverReachAShell) {
  const std::string marker = (dir_ / "ran").string();
  const std::string touch = "/usr/bin/touch " + marker;
  const std::string refused =
      to_json(Json{{"err",
                    "shell error: failed to open: Scoped command argument at position 0 was found, but "
                    "failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"}});
  struct Row {
    std::string target;
    std::optional<std::string> with;
    bool opened;
  };
  const std::vector<Row> rows{
      // The pattern admits these; each must arrive whole, as one argument.
      {"https://ex.com/a;" + touch, std::nullopt, true},
      {"https://ex.com/$(" + touch + ")", std::nullopt, true},
      {"https://ex.com/`" + touch + "`", std::nullopt, true},
      {"https://ex.com/a|" + touch, std::nullopt, true},
      {"https://ex.com/a&&" + touch + "&", std::nullopt, true},
      {"https://ex.com/a\n" + touch, std::nullopt, true},
      {"https://ex.com/a b  c '\"", std::nullopt, true},
      {"mailto:ab?body=$(" + touch + ")", "firefox", true},
      // Refused before anything starts.
      {"-https://ex.com", std::nullopt, false},
      {"--help", std::nullopt, false},
      {";https://ex.com", std::nullopt, false},
      {"$(" + touch + ")https://ex.com", std::nullopt, false},
      {"`" + touch + "`https://ex.com", std::nullopt, false},
      {"|https://ex.com", std::nullopt, false},
      {"\nhttps://ex.com", std::nullopt, false},
      {"file:///etc/passwd\nhttps://ex.com", std::nullopt, false},
      {"x https://ex.com", std::nullopt, false},
      {"https:// ex.com", std::nullopt, false},
      {"https://-x", std::nullopt, false},
      {"javascript:alert(1)//https://ex.com", std::nullopt, false},
      {"file:///usr/bin/xterm", std::nullopt, false},
  };
  for (const Row& row : rows) {
    std::ofstream(record_, std::ios::trunc).close();
    const std::string call =
        "__PANE__.shell.open(" + js_string(row.target) + (row.with ? ", " + js_string(*row.with) : std::string()) + ")";
    const std::string outcome = settle(call);
    const auto made = calls();
    if (row.opened) {
      EXPECT_EQ(outcome, "{\"ok\":null}") << call;
      const std::string program = row.with ? *row.with : "xdg-open";
      EXPECT_EQ(made, (std::vector<std::vector<std::string>>{{program, row.target}})) << call;
    } else {
      EXPECT_EQ(outcome, refused) << call;
      EXPECT_TRUE(made.empty()) << call;
    }
    EXPECT_FALSE(fs::exists(marker)) << call;
  }
  // A program name that smuggles a command is no program name at all.
  for (const std::string& with :
       std::vector<std::string>{"xdg-open; " + touch, "sh", "/bin/sh", "firefox --new-window"}) {
    std::ofstream(record_, std::ios::trunc).close();
    EXPECT_EQ(settle("__PANE__.shell.open('https://ex.com', " + js_string(with) + ")"),
              to_json(Json{{"err", "unknown program name: " + with}}))
        << with;
    EXPECT_TRUE(calls().empty()) << with;
  }
  EXPECT_FALSE(fs::exists(marker));
}

// --- Standard error -------------------------------------------------------

TEST_F(SecurityTest, APageCannotForgeALineOnStandardError) {
  open_window();
  const struct {
    std::string path;
    std::string name;  // as the line shows it
  } cases[] = {
      {"/plain-name", "plain-name"},
      {"/a%0Aforged%1B[31m", "a\\nforged\\u{1b}[31m"},
      {"/x%0D%0AAsset%20%60y%60%20not%20found", "x\\r\\nAsset `y` not found"},
      {"/%E2%80%A8%C2%85%7F%00end", "\\u{2028}\\u{85}\\u{7f}\\u{0}end"},
      {"/%09tab%C2%9B2J", "\\ttab\\u{9b}2J"},
  };
  StderrCapture err;
  // Each frame's load event comes after its answer, and so after the line
  // its request wrote.
  std::string script = "const loads = []; for (const path of [";
  for (const auto& c : cases) script += js_string(c.path) + ",";
  script +=
      "]) { const f = document.createElement('iframe'); f.src = 'pane://localhost' + path;"
      " loads.push(new Promise(loaded => { f.onload = loaded; })); document.body.append(f); }"
      " await Promise.all(loads); return 0;";
  EXPECT_EQ(js(script), "0");
  const auto asset_lines = [&] {
    std::vector<std::string> found;
    for (const auto& line : lines_of(err.text())) {
      if (line.starts_with("Asset `")) found.push_back(line);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  ASSERT_TRUE(run_until([&] { return asset_lines().size() >= std::size(cases); })) << err.text();
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back("Asset `" + c.name + "` not found; fallback to " + c.name + ".html");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asset_lines(), expected);
  // Nothing else that was written carries a control character either.
  const std::string text = err.text();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F)) << "byte " << int(b) << " at " << i << " in " << text;
  }
  for (const auto& line : lines_of(text)) EXPECT_FALSE(line.starts_with("forged")) << line;
}

}  // namespace
}  // namespace pane::test
