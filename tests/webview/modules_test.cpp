// The built-in modules as a page calls them through the page API library,
// answered by the real dispatcher, worker pool and windows.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"

namespace pane::test {
namespace {

namespace fs = std::filesystem;

Json ok_json(const Json& value) { return Json{{"ok", value}}; }
std::string ok(const Json& value) { return to_json(ok_json(value)); }
std::string err(const std::string& text) { return to_json(Json{{"err", text}}); }
std::string refused(const std::string& label) { return err("'" + label + "' not in the allowlist (docs/modules.md)"); }

// A module request written out by hand, for what the library has no function for.
std::string raw(const std::string& module, const std::string& message) {
  return "__PANE__.invoke('pane', {__paneModule: '" + module + "', message: " + message + "})";
}

struct Case {
  std::string call;
  std::string outcome;
};

using ModuleTest = WebViewTest;

TEST_F(ModuleTest, AnswersAndRefusalsReachThePage) {
  open_window();
  const std::string not_enabled = " module is not enabled. You must enable one of its APIs in the allowlist.";
  const std::vector<Case> cases{
      {"__PANE__.app.getName()", ok("zudedidovavaz")},
      {"__PANE__.app.getVersion()", ok("1.0.9")},
      {"__PANE__.app.getPaneVersion()", ok("0.1.0")},
      {"__PANE__.app.show()", refused("app > show")},
      {"__PANE__.app.hide()", refused("app > hide")},
      {raw("App", "{cmd: 'quit'}"),
       err("unknown variant `quit`, expected one of `getAppVersion`, `getAppName`, `getPaneVersion`, `show`, "
           "`hide`")},
      {"__PANE__.notification.requestPermission()", ok("denied")},
      {"__PANE__.notification.isPermissionGranted()", ok(false)},
      {"__PANE__.notification.sendNotification('hello')", refused("notification > all")},
      {"__PANE__.fs.readTextFile({path: '/etc/hostname'})", err("The `Fs`" + not_enabled)},
      {raw("event", "{cmd: 'emit', event: 'x'}"), err("The `event`" + not_enabled)},
      {"__PANE__.window.setTitle('changed')", refused("window > setTitle")},
      {raw("Window", "{cmd: 'manage', data: {cmd: {type: 'setMaximizable', payload: false}}}"), refused("window")},
      {"__PANE__.window.createWebview({label: 'x', url: 'https://example.invalid/'})", refused("window > create")},
      {raw("Window", "{cmd: 'createWebview'}"), refused("window > create")},
      {"__PANE__.window.startDragging()", refused("window > startDragging")},
      {"__PANE__.shell.execute({program: 'sh', args: ['-c', 'exit 0']})",
       refused("shell > execute or shell > sidecar")},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(c.call), c.outcome) << c.call;
  // Nothing refused changed the window.
  EXPECT_STREQ(gtk_window_get_title(main_window().gtk_window()), "ZudedidOvavaz");
}

TEST_F(ModuleTest, NotificationPermissionIsDeniedAfterTheStartUpQuestion) {
  open_window();
  EXPECT_TRUE(run_until([&] { return js("return Notification.permission") == "\"denied\""; }))
      << js("return Notification.permission");
  EXPECT_EQ(js("return await Notification.requestPermission()"), "\"denied\"");
}

// --- Event ---------------------------------------------------------------

using ModuleEventTest = WebViewTest;

TEST_F(ModuleEventTest, SameHandlerTwiceMakesTwoRecordsHeardLatestFirst) {
  open_window();
  // Raw requests, so that both listens carry the same callback id.
  const Json r = Json::parse(js(R"(
      window.__got = [];
      const handler = __PANE__.transformCallback(e => __got.push([e.id, e.event, e.windowLabel, e.payload]));
      const listen = () => __PANE__.invoke('pane', {__paneModule: 'Event',
          message: {cmd: 'listen', event: 'ping', handler}});
      const first = await listen();
      const second = await listen();
      const emit = (payload) => __PANE__.event.emit('ping', payload);
      const replies = [await emit({n: 1})];
      const afterTwo = __got.splice(0);
      const unlisten = (eventId) => __PANE__.invoke('pane', {__paneModule: 'Event',
          message: {cmd: 'unlisten', event: 'ping', eventId}});
      replies.push(await unlisten(second), await unlisten(12345), await emit());
      const afterUnlisten = __got.splice(0);
      return {first, second, replies, afterTwo, afterUnlisten};)"));
  const Json first = r["first"], second = r["second"];
  for (const Json& id : {first, second}) {
    ASSERT_TRUE(id.is_number_unsigned()) << id;
    EXPECT_LE(id.get<std::uint64_t>(), 0xFFFFFFFFull);
  }
  EXPECT_EQ(r["replies"], Json::parse("[null, null, null, null]"));
  EXPECT_EQ(r["afterTwo"], Json::array({Json::array({second, "ping", "main", {{"n", 1}}}),
                                        Json::array({first, "ping", "main", {{"n", 1}}})}));
  // An emit without payload delivers null; the unknown id removed nothing.
  EXPECT_EQ(r["afterUnlisten"], Json::array({Json::array({first, "ping", "main", nullptr})}));
}

TEST_F(ModuleEventTest, LibraryUnlistenStopsDelivery) {
  open_window();
  EXPECT_EQ(js(R"(
      const got = [];
      const unlisten = await __PANE__.event.listen('tick', e => got.push(e.payload));
      await __PANE__.event.emit('tick', 1);
      const reply = await unlisten();
      await __PANE__.event.emit('tick', 2);
      return [got, reply];)"),
            "[[1],null]");
}

TEST_F(ModuleEventTest, WindowLabelFiltersBySourceAndTarget) {
  window::MainWindow& main = open_window("main");
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  // In each window: a listener for events from "other" only, and one for all.
  const std::string setup = R"(
      window.__got = [];
      await __PANE__.event.listen('x', e => __got.push('only-other:' + JSON.stringify(e.payload)),
                                  {windowLabel: 'other'});
      await __PANE__.event.listen('x', e => __got.push('all:' + JSON.stringify(e.payload)));
      return 0;)";
  js(setup, &main);
  js(setup, &other);

  EXPECT_EQ(settle("__PANE__.event.emit('x', 1)", &main), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 2)", &other), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 3, 'other')", &main), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 4, 'nobody')", &main), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 5, 'main')", &other), ok(nullptr));
  // Scripts reach each page in order: once the last event is in, all are.
  EXPECT_EQ(settle("__PANE__.event.emit('x', 'end')", &main), ok(nullptr));
  for (auto* w : {&main, &other}) {
    ASSERT_TRUE(run_until([&] { return js("return __got.at(-1)", w) == "\"all:\\\"end\\\"\""; }))
        << js("return __got", w);
  }
  EXPECT_EQ(js("return __got", &main), R"(["all:1","all:2","only-other:2","all:5","only-other:5","all:\"end\""])");
  EXPECT_EQ(js("return __got", &other), R"(["all:1","all:2","only-other:2","all:3","all:\"end\""])");
}

TEST_F(ModuleEventTest, NameAndLabelRules) {
  open_window();
  const std::string bad_name = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const std::string bad_label = "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const std::vector<Case> cases{
      {"__PANE__.event.listen('a b', () => {}).then(() => 'listening')", err(bad_name)},
      {"__PANE__.event.listen('x', () => {}, {windowLabel: 'a\\tb'}).then(() => 'listening')", err(bad_label)},
      {"__PANE__.event.emit('a.b', 1)", err(bad_name)},
      {"__PANE__.event.emit('x', 1, 'a b')", err(bad_label)},
      // "नमस्ते": its virama is a mark without the Alphabetic property.
      {"__PANE__.event.emit('नमस्ते')", err(bad_name)},
      {"__PANE__.event.listen('', () => {}).then(() => 'listening')", ok("listening")},
      {"__PANE__.event.listen('pane://file-drop_2-x', () => {}).then(() => 'listening')", ok("listening")},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(c.call), c.outcome) << c.call;
  // Names beyond ASCII letters and digits travel through the page intact:
  // a Devanagari word with its vowel signs, Arabic-Indic three, Roman two.
  EXPECT_EQ(js(R"(
      const got = [];
      await __PANE__.event.listen('किताब:٣Ⅱ', e => got.push(e.event));
      await __PANE__.event.listen('', e => got.push('empty'));
      await __PANE__.event.emit('किताब:٣Ⅱ');
      await __PANE__.event.emit('');
      return got;)"),
            R"(["किताब:٣Ⅱ","empty"])");
}

// --- Window --------------------------------------------------------------

using ModuleWindowTest = WebViewTest;

Json gdk_monitor_record(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle g{};
  gdk_monitor_get_geometry(monitor, &g);
  const int s = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? Json(model) : Json(nullptr)},
              {"size", {{"width", g.width * s}, {"height", g.height * s}}},
              {"position", {{"x", g.x * s}, {"y", g.y * s}}},
              {"scaleFactor", s}};
}

// What the window system says about `w`, in the shape of the query answers.
Json expected_answer(window::MainWindow& w, const std::string& type) {
  GtkWindow* win = w.gtk_window();
  GtkWidget* widget = GTK_WIDGET(win);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int s = gtk_widget_get_scale_factor(widget);
  if (type == "title") return gtk_window_get_title(win);
  if (type == "scaleFactor") return s;
  if (type == "innerSize") {
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    return {{"width", width * s}, {"height", height * s}};
  }
  if (type == "innerPosition") {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return {{"x", x * s}, {"y", y * s}};
  }
  if (type == "isFullscreen") return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (type == "isDecorated") return gtk_window_get_decorated(win) != 0;
  if (type == "isResizable") return gtk_window_get_resizable(win) != 0;
  if (type == "isVisible") return gtk_widget_is_visible(widget) != 0;
  if (type == "currentMonitor") return gdk_monitor_record(gdk_display_get_monitor_at_window(display, gdk));
  if (type == "availableMonitors") {
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(gdk_monitor_record(gdk_display_get_monitor(display, i)));
    }
    return list;
  }
  ADD_FAILURE() << "no expectation for " << type;
  return nullptr;
}

const std::vector<std::string> kComparedQueries{
    "title",       "scaleFactor", "innerSize",      "innerPosition",     "isFullscreen",
    "isDecorated", "isResizable", "isVisible",      "currentMonitor",    "availableMonitors",
};

TEST_F(ModuleWindowTest, ManageAnswersMatchTheGtkWindow) {
  window::MainWindow& w = open_window();
  const auto compare_all = [&](const std::string& when) {
    for (const std::string& type : kComparedQueries) {
      const std::string got = settle("__PANE__.window." + type + "()");
      EXPECT_EQ(Json::parse(got), ok_json(expected_answer(w, type))) << when << ": " << type;
    }
  };
  compare_all("as created");
  ASSERT_EQ(Json::parse(settle("__PANE__.window.isVisible()")), ok_json(true));
  ASSERT_EQ(Json::parse(settle("__PANE__.window.isFullscreen()")), ok_json(false));

  // Change the window from outside the page; the answers follow it.
  gtk_window_set_title(w.gtk_window(), "Ünïcode \"title\"");
  gtk_window_set_decorated(w.gtk_window(), FALSE);
  gtk_window_set_resizable(w.gtk_window(), FALSE);
  gtk_window_resize(w.gtk_window(), 333, 222);
  gtk_window_move(w.gtk_window(), 41, 17);
  ASSERT_TRUE(wait_for_size(w.gtk_window(), 333, 222));
  run_for(100);
  ASSERT_EQ(Json::parse(settle("__PANE__.window.isResizable()")), ok_json(false));
  compare_all("after changes");
}

TEST_F(ModuleWindowTest, ThemeFollowsTheGtkThemeName) {
  open_window();
  GtkSettings* settings = gtk_settings_get_default();
  gchar* saved = nullptr;
  g_object_get(settings, "gtk-theme-name", &saved, nullptr);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Adwaita", "light"},    {"Adwaita-dark", "dark"}, {"Mint-Y-Dark", "dark"},  {"Arc-Darker", "dark"},
      {"Theme-DARK", "light"}, {"darkness", "light"},    {"Adwaita-dark ", "light"},
  };
  for (const auto& [name, theme] : cases) {
    g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
    EXPECT_EQ(settle("__PANE__.window.theme()"), ok(theme)) << name;
  }
  g_object_set(settings, "gtk-theme-name", saved, nullptr);
  g_free(saved);
}

TEST_F(ModuleWindowTest, LabelPicksTheWindow) {
  window::MainWindow& main = open_window("main");
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  gtk_window_set_title(main.gtk_window(), "Main title");
  gtk_window_set_title(other.gtk_window(), "Other title");
  const std::string missing = err("webview not found: invalid label or it was closed");
  const auto title = [](const std::string& label_arg) { return "__PANE__.window.title(" + label_arg + ")"; };
  const std::vector<std::tuple<window::MainWindow*, std::string, std::string>> cases{
      {&main, title("null"), ok("Main title")},     {&main, title(""), ok("Main title")},
      {&main, title("''"), ok("Main title")},       {&main, title("'other'"), ok("Other title")},
      {&main, title("'nobody'"), missing},          {&main, title("'Main'"), missing},
      {&other, title(""), ok("Other title")},       {&other, title("null"), ok("Other title")},
      {&other, title("'main'"), ok("Main title")},  {&other, title("'other '"), missing},
  };
  for (const auto& [w, call, outcome] : cases) {
    EXPECT_EQ(settle(call, w), outcome) << call << " from " << w->handle()->label();
  }
  // A label of the other window answers its size, not the requester's.
  gtk_window_resize(other.gtk_window(), 300, 200);
  ASSERT_TRUE(wait_for_size(other.gtk_window(), 300, 200));
  EXPECT_EQ(Json::parse(settle("__PANE__.window.innerSize('other')"))["ok"], expected_answer(other, "innerSize"));
  EXPECT_EQ(Json::parse(settle("__PANE__.window.innerSize()"))["ok"], expected_answer(main, "innerSize"));
}

// --- Shell ---------------------------------------------------------------

// Stand-in openers in a folder that is all of PATH: each records its name
// and arguments, then exits with the code in the file "code.<name>".
class ModuleShellTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    open_window();
    // The scripts use shell built-ins only, so the folder is all they need.
    dir_ = program_dir();
    record_ = dir_ / "record";
    std::ofstream(record_).close();
  }
  void TearDown() override {
    clear_program_dir();
    WebViewTest::TearDown();
  }

  // Installs a stand-in `name` that exits with `code`.
  void opener(const std::string& name, int code, bool executable = true) {
    const fs::path script = dir_ / name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"" << name << " $# $*\" >> '" << record_.string() << "'\n"
                          << "read code < '" << (dir_ / ("code." + name)).string() << "'\n"
                          << "exit \"$code\"\n";
    std::ofstream(dir_ / ("code." + name)) << code << "\n";
    chmod(script.c_str(), executable ? 0755 : 0644);
  }

  std::string recorded() {
    std::ifstream in(record_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  fs::path record_;
};

TEST_F(ModuleShellTest, OpenWithStandInOpeners) {
  const std::string io = "shell error: failed to open: Scoped shell IO error: ";
  const std::string url = "https://example.com/a b?c=1";
  struct OpenCase {
    std::vector<std::pair<std::string, int>> openers;  // name, exit code; -1: present, not executable
    std::string call;
    std::string outcome;
    std::string record;
  };
  const std::vector<OpenCase> cases{
      {{{"xdg-open", 0}}, "__PANE__.shell.open('" + url + "')", ok(nullptr), "xdg-open 1 " + url + "\n"},
      {{{"xdg-open", 3}, {"gio", 0}},
       "__PANE__.shell.open('mailto:someone@example.com')",
       ok(nullptr),
       "xdg-open 1 mailto:someone@example.com\ngio 2 open mailto:someone@example.com\n"},
      // The first opener that failed names the cause; the chain goes on to the end.
      {{{"xdg-open", 3}, {"kde-open", 4}},
       "__PANE__.shell.open('tel:0123456')",
       err(io + "exit status: 3"),
       "xdg-open 1 tel:0123456\nkde-open 1 tel:0123456\n"},
      {{}, "__PANE__.shell.open('http://example.com')", err(io + "No such file or directory (os error 2)"), ""},
      {{{"firefox", 3}, {"xdg-open", 0}},
       "__PANE__.shell.open('https://example.com', 'Firefox')",
       err(io + "Launcher failed with ExitStatus(unix_wait_status(768))"),
       "firefox 1 https://example.com\n"},
      {{{"firefox", 0}}, "__PANE__.shell.open('https://example.com', 'firefox')", ok(nullptr),
       "firefox 1 https://example.com\n"},
      {{{"google-chrome", 0}}, "__PANE__.shell.open('https://example.com', 'Google Chrome')", ok(nullptr),
       "google-chrome 1 https://example.com\n"},
      {{{"firefox", -1}, {"xdg-open", 0}},
       "__PANE__.shell.open('https://example.com', 'firefox')",
       err(io + "Permission denied (os error 13)"),
       ""},
      // Refused before anything starts.
      {{{"xdg-open", 0}}, "__PANE__.shell.open('https://example.com', 'netscape')",
       err("unknown program name: netscape"), ""},
      {{{"xdg-open", 0}}, "__PANE__.shell.open('ftp://x', 'nonesuch')", err("unknown program name: nonesuch"), ""},
      {{{"xdg-open", 0}, {"firefox", 0}},
       "__PANE__.shell.open('ftp://x')",
       err("shell error: failed to open: Scoped command argument at position 0 was found, but failed regex "
           "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"),
       ""},
      {{{"xdg-open", 0}, {"firefox", 0}},
       "__PANE__.shell.open('HTTPS://example.com', 'firefox')",
       err("shell error: failed to open: Scoped command argument at position 0 was found, but failed regex "
           "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"),
       ""},
      {{{"xdg-open", 0}}, raw("Shell", "{cmd: 'execute', program: 'xdg-open', args: ['https://example.com']}"),
       refused("shell > execute or shell > sidecar"), ""},
  };
  for (const OpenCase& c : cases) {
    std::vector<fs::path> old;
    for (const auto& entry : fs::directory_iterator(dir_)) old.push_back(entry.path());
    for (const auto& path : old) fs::remove(path);
    std::ofstream(record_).close();
    for (const auto& [name, code] : c.openers) opener(name, code < 0 ? 0 : code, code >= 0);
    EXPECT_EQ(settle(c.call), c.outcome) << c.call;
    EXPECT_EQ(recorded(), c.record) << c.call;
  }
}

}  // namespace
}  // namespace pane::test
