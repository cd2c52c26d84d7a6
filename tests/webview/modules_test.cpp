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

// The parsed form of a call that succeeded. Answers with several keys are compared in this form,
// after Json::parse, so the spacing of the reply text does not count.
Json ok_json(const Json& value) { return Json{{"ok", value}}; }
// The text form, compared with the string from settle as a whole; it suits single values such as a
// title, a flag or null.
std::string ok(const Json& value) { return to_json(ok_json(value)); }
std::string err(const std::string& text) { return to_json(Json{{"err", text}}); }
// The quotes belong to the expected message: refused("app > show") stands for an error that begins
// with 'app > show' in single quotes.
std::string refused(const std::string& label) { return err("'" + label + "' not in the allowlist (docs/modules.md)"); }

// A module request written out by hand, for what the library has no function for.
std::string raw(const std::string& module, const std::string& message) {
  // Both arguments are pasted into the script as they are. `module` lands between single quotes,
  // so it must hold none, and `message` is a JavaScript expression rather than JSON: raw("App",
  // "{cmd: 'quit'}") gives __PANE__.invoke('pane', {__paneModule: 'App', message: {cmd: 'quit'}}).
  return "__PANE__.invoke('pane', {__paneModule: '" + module + "', message: " + message + "})";
}

// A call a page makes and what it settles with.
struct PageCall {
  // A JavaScript expression, handed to settle unchanged.
  std::string call;
  // The whole text settle must return, built with ok, err or refused.
  std::string outcome;
};

using ModuleTest = WebViewTest;

TEST_F(ModuleTest, AnswersAndRefusalsReachThePage) {
  open_window();
  // The common tail of two messages; the module's name in backticks goes before it, so the leading
  // space is needed.
  const std::string not_enabled = " module is not enabled. You must enable one of its APIs in the allowlist.";
  // Two kinds of refusal are told apart: a module that is off is named as a whole, while a
  // function that is off in a module that is on is named by its allowlist label. Module names are
  // matched by case: `event` counts as not enabled here, though the event tests reach `Event`. The
  // raw createWebview without any data must still get the allowlist refusal, not a complaint about
  // its shape.
  const std::vector<PageCall> cases{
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
  for (const PageCall& c : cases) EXPECT_EQ(settle(c.call), c.outcome) << c.call;
  // Nothing refused changed the window.
  EXPECT_STREQ(gtk_window_get_title(main_window().gtk_window()), "ZudedidOvavaz");
}

TEST_F(ModuleTest, NotificationPermissionIsDeniedAfterTheStartUpQuestion) {
  open_window();
  // js gives the result as JSON text, so a string comes back with its quotes. The value is polled
  // because it need not be settled as soon as the window is open.
  EXPECT_TRUE(run_until([&] { return js("return Notification.permission") == "\"denied\""; }))
      << js("return Notification.permission");
  EXPECT_EQ(js("return await Notification.requestPermission()"), "\"denied\"");
}

// --- Event ---------------------------------------------------------------

using ModuleEventTest = WebViewTest;

// One callback id is registered twice for the same event, so only the record id in each delivered
// event tells the two apart. Calling splice(0) empties the page's list after each reading, so the
// second reading holds nothing from the first emit.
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
  // The ids are not known beforehand; they are checked for their range here and then used to build
  // the expected events.
  const Json first = r["first"], second = r["second"];
  for (const Json& id : {first, second}) {
    // This must be an ASSERT, since get on something that is not a number would throw.
    ASSERT_TRUE(id.is_number_unsigned()) << id;
    // Read as 64 bits, so that an id too large for 32 bits fails the comparison instead of being
    // cut down to fit.
    EXPECT_LE(id.get<std::uint64_t>(), 0xFFFFFFFFull);
  }
  // In order: the first emit, unlisten of the second record, unlisten of the unknown id 12345, and
  // the emit without payload. An unknown id is thus answered with null like a known one, not with
  // an error.
  EXPECT_EQ(r["replies"], Json::parse("[null, null, null, null]"));
  // The later record comes first. The page reads its list right after the awaited emit, so the
  // events have to reach the handler before the emit's own promise settles.
  EXPECT_EQ(r["afterTwo"], Json::array({Json::array({second, "ping", "main", {{"n", 1}}}),
                                        Json::array({first, "ping", "main", {{"n", 1}}})}));
  // An emit without payload delivers null; the unknown id removed nothing.
  EXPECT_EQ(r["afterUnlisten"], Json::array({Json::array({first, "ping", "main", nullptr})}));
}

TEST_F(ModuleEventTest, OnceDeliversOnceThenStopsListening) {
  window::MainWindow& w = open_window();
  // Asks the native registry rather than the page, because a page that merely ignored further
  // events would look the same from inside.
  const auto listening = [&](const std::string& event) {
    return w.handle()->with_listeners([&](const bridge::ListenerRegistry& r) { return r.has_listener("main", event); });
  };
  // A second listener on another record shows that later emits still
  // arrive while the once listener hears nothing more.
  EXPECT_EQ(js(R"(
      window.__once = [];
      const all = [];
      await __PANE__.event.once('tick', e => __once.push(e.payload));
      await __PANE__.event.listen('tock', e => all.push(e.payload));
      for (const n of [1, 2, 3]) await __PANE__.event.emit('tick', n);
      await __PANE__.event.emit('tock', 4);
      return [__once, all];)"),
            "[[1],[4]]");
  // Its record is removed on the native side too, so nothing sends the page
  // events for it any more (a close request would no longer be held).
  EXPECT_TRUE(run_until([&] { return !listening("tick"); })) << "the once listener's record stayed";
  // The record made with plain listen stays, which shows that only the once record was taken out.
  EXPECT_TRUE(listening("tock"));
  // __once hangs on the page's window object and so outlives the script that made it; a 5 in it
  // would mean the handler was called again.
  EXPECT_EQ(js("await __PANE__.event.emit('tick', 5); return __once"), "[1]");
}

TEST_F(ModuleEventTest, LibraryUnlistenStopsDelivery) {
  open_window();
  // The 2 is emitted after unlisten has settled and must not arrive. The reply is collected too,
  // to show that the function handed out by listen settles with null.
  EXPECT_EQ(js(R"(
      const got = [];
      const unlisten = await __PANE__.event.listen('tick', e => got.push(e.payload));
      await __PANE__.event.emit('tick', 1);
      const reply = await unlisten();
      await __PANE__.event.emit('tick', 2);
      return [got, reply];)"),
            "[[1],null]");
}

// Two separate filters are at work: a listener's windowLabel names the window an event must come
// from, and the third argument of emit names the window it goes to. Payloads are numbered so that
// each arrival can be traced to its emit.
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
  // The same script runs in both windows; each page has its own __got, so the two lists can be
  // compared separately.
  js(setup, &main);
  js(setup, &other);

  EXPECT_EQ(settle("__PANE__.event.emit('x', 1)", &main), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 2)", &other), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 3, 'other')", &main), ok(nullptr));
  // No window has this label: the emit still succeeds, and the 4 turns up in neither list.
  EXPECT_EQ(settle("__PANE__.event.emit('x', 4, 'nobody')", &main), ok(nullptr));
  EXPECT_EQ(settle("__PANE__.event.emit('x', 5, 'main')", &other), ok(nullptr));
  // Scripts reach each page in order: once the last event is in, all are.
  EXPECT_EQ(settle("__PANE__.event.emit('x', 'end')", &main), ok(nullptr));
  for (auto* w : {&main, &other}) {
    // The expected text is quoted twice: JSON.stringify puts quotes around the payload, and js
    // then encodes the whole entry as JSON once more.
    ASSERT_TRUE(run_until([&] { return js("return __got.at(-1)", w) == "\"all:\\\"end\\\"\""; }))
        << js("return __got", w);
  }
  // Main hears 1 and 2, sent to all, and 5, sent to it. Since 2 and 5 come from "other", they also
  // reach the filtered listener, after the unfiltered one, which was registered later. The 3 went
  // to "other" alone.
  EXPECT_EQ(js("return __got", &main), R"(["all:1","all:2","only-other:2","all:5","only-other:5","all:\"end\""])");
  // Here 3 arrives because it was aimed at this window, but only in the unfiltered listener, since
  // main sent it. The 5 went to main and is absent, although this window sent it.
  EXPECT_EQ(js("return __got", &other), R"(["all:1","all:2","only-other:2","all:3","all:\"end\""])");
}

TEST_F(ModuleEventTest, NameAndLabelRules) {
  open_window();
  const std::string bad_name = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const std::string bad_label = "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  // A listen that succeeds resolves with a function, which JSON cannot carry, so then() swaps it
  // for a fixed word. The last name uses each of the four allowed marks, and the empty name is
  // allowed as well. The doubled backslash leaves \t for JavaScript, which makes it a tab.
  const std::vector<PageCall> cases{
      {"__PANE__.event.listen('a b', () => {}).then(() => 'listening')", err(bad_name)},
      {"__PANE__.event.listen('x', () => {}, {windowLabel: 'a\\tb'}).then(() => 'listening')", err(bad_label)},
      {"__PANE__.event.emit('a.b', 1)", err(bad_name)},
      {"__PANE__.event.emit('x', 1, 'a b')", err(bad_label)},
      // "नमस्ते": its virama is a mark without the Alphabetic property.
      {"__PANE__.event.emit('नमस्ते')", err(bad_name)},
      {"__PANE__.event.listen('', () => {}).then(() => 'listening')", ok("listening")},
      {"__PANE__.event.listen('pane://file-drop_2-x', () => {}).then(() => 'listening')", ok("listening")},
  };
  for (const PageCall& c : cases) EXPECT_EQ(settle(c.call), c.outcome) << c.call;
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

// The scale the run was started with (GDK_SCALE), and the size of the
// virtual screen the test command gives the display.
int run_scale() {
  const char* value = std::getenv("GDK_SCALE");
  // Unset and empty both count as scale 1. atoi gives 0 for text that does not start with a
  // number, so the variable has to hold a whole number.
  return value && *value ? std::atoi(value) : 1;
}
// Compared with the monitor's size as it stands, without the scale factor, so these are physical
// pixels and have to agree with the display the tests run on.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Each inner pair starts with a string, so the braces build a JSON object and not an array of
// arrays.
Json pixels(int width, int height) { return {{"width", width}, {"height", height}}; }
Json point(int x, int y) { return {{"x", x}, {"y", y}}; }

// Every query against a window whose state the test sets itself: no window
// manager runs, so the X server places and sizes the window as asked, with
// no frame once decorations are off. Answers are physical pixels.
TEST_F(ModuleWindowTest, QueriesAnswerWhatTheTestSetUp) {
  window::MainWindow& w = open_window("main");
  window::MainWindow& other = open_window("other", "pane://localhost/second.html");
  const int s = run_scale();
  GtkWindow* win = w.gtk_window();
  // The name depends on the display, so it is taken from an answer instead of being fixed. What
  // the test then checks is that the three monitor queries agree on it.
  const Json monitor_name = Json::parse(settle("__PANE__.window.primaryMonitor()"))["ok"]["name"];
  ASSERT_TRUE(monitor_name.is_string() || monitor_name.is_null()) << monitor_name;
  const Json screen{{"name", monitor_name},
                    {"size", pixels(kScreenWidth, kScreenHeight)},
                    {"position", point(0, 0)},
                    {"scaleFactor", s}};

  struct State {
    std::string title;
    bool resizable;
    bool deletable;
    int x, y, width, height;
  };
  // The two states differ in every field, so an answer left over from the first cannot pass in the
  // second. The titles try non-ASCII letters with quotes, and then the empty string.
  for (const State& state :
       {State{"Ünïcode \"title\"", true, true, 41, 17, 333, 222}, State{"", false, false, 7, 9, 300, 200}}) {
    gtk_window_set_title(win, state.title.c_str());
    // Without a frame the inner and outer sizes and positions coincide, which lets the table
    // expect the same value for both.
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_resizable(win, state.resizable);
    gtk_window_set_deletable(win, state.deletable);
    gtk_window_resize(win, state.width, state.height);
    gtk_window_move(win, state.x, state.y);
    // The X server applies size and position later than the calls return, so both are waited for
    // before the table is read; these are ASSERTs because the rows after them would mean nothing
    // otherwise.
    ASSERT_TRUE(wait_for_size(win, state.width, state.height));
    // GTK is given logical pixels and the page gets physical ones: at scale 2, the position 41, 17
    // is expected as 82, 34 and the width 333 as 666.
    const Json place = point(state.x * s, state.y * s);
    ASSERT_TRUE(run_until([&] { return Json::parse(settle("__PANE__.window.outerPosition()")) == ok_json(place); }))
        << settle("__PANE__.window.outerPosition()");
    const Json size = pixels(state.width * s, state.height * s);
    // isMaximizable has no setter of its own here and must follow resizable, as isClosable follows
    // deletable; isMinimizable stays true in both states.
    const std::vector<std::pair<std::string, Json>> table{
        {"title", state.title},
        {"scaleFactor", s},
        {"innerSize", size},
        {"outerSize", size},
        {"innerPosition", place},
        {"outerPosition", place},
        {"isFullscreen", false},
        {"isMaximized", false},
        {"isMinimized", false},
        {"isDecorated", false},
        {"isResizable", state.resizable},
        {"isMaximizable", state.resizable},
        {"isMinimizable", true},
        {"isClosable", state.deletable},
        {"isVisible", true},
        {"currentMonitor", screen},
        {"primaryMonitor", screen},
        {"availableMonitors", Json::array({screen})},
    };
    for (const auto& [query, expected] : table) {
      EXPECT_EQ(Json::parse(settle("__PANE__.window." + query + "()")), ok_json(expected))
          << query << " with title " << state.title;
    }
  }

  // Focus goes where the test puts it, and only there.
  for (window::MainWindow* focused : {&w, &other}) {
    gtk_window_present(focused->gtk_window());
    ASSERT_TRUE(run_until([&] { return settle("__PANE__.window.isFocused()", focused) == ok(true); }))
        << focused->handle()->label() << " did not get the focus";
    window::MainWindow* unfocused = focused == &w ? &other : &w;
    // Checked once, without polling: by the time one window reports the focus, the other must
    // already have lost it.
    EXPECT_EQ(settle("__PANE__.window.isFocused()", unfocused), ok(false)) << unfocused->handle()->label();
  }
}

TEST_F(ModuleWindowTest, ThemeFollowsTheGtkThemeName) {
  open_window();
  GtkSettings* settings = gtk_settings_get_default();
  gchar* saved = nullptr;
  // g_object_get hands back a copy that the caller has to free. The settings object is shared by
  // the whole process, so the name is kept here and put back at the end.
  g_object_get(settings, "gtk-theme-name", &saved, nullptr);
  // Only the end of the name counts, with its dash and its case: -dark, -Dark and -Darker mean
  // dark, while -DARK, a name that merely starts with dark, and a trailing space after -dark give
  // light.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Adwaita", "light"},    {"Adwaita-dark", "dark"}, {"Mint-Y-Dark", "dark"},    {"Arc-Darker", "dark"},
      {"Theme-DARK", "light"}, {"darkness", "light"},    {"Adwaita-dark ", "light"},
  };
  for (const auto& [name, theme] : cases) {
    g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
    // EXPECT rather than ASSERT, so that a failing case still reaches the lines that restore the
    // theme for later tests.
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
  // The argument is pasted in as JavaScript source, so an empty string makes a call with no
  // argument at all, and a label needs its own quotes.
  const auto title = [](const std::string& label_arg) { return "__PANE__.window.title(" + label_arg + ")"; };
  // No argument, null and the empty label each mean the requesting window. Other labels must match
  // exactly: 'Main' and 'other ' with its trailing space find nothing.
  const std::vector<std::tuple<window::MainWindow*, std::string, std::string>> cases{
      {&main, title("null"), ok("Main title")},    {&main, title(""), ok("Main title")},
      {&main, title("''"), ok("Main title")},      {&main, title("'other'"), ok("Other title")},
      {&main, title("'nobody'"), missing},         {&main, title("'Main'"), missing},
      {&other, title(""), ok("Other title")},      {&other, title("null"), ok("Other title")},
      {&other, title("'main'"), ok("Main title")}, {&other, title("'other '"), missing},
  };
  for (const auto& [w, call, outcome] : cases) {
    EXPECT_EQ(settle(call, w), outcome) << call << " from " << w->handle()->label();
  }
  // A label of the other window answers its size, not the requester's.
  const int scale = run_scale();
  // The windows get different sizes, so an answer taken from the wrong one cannot pass. At scale 2
  // the first is expected as 600 by 400.
  gtk_window_resize(other.gtk_window(), 300, 200);
  gtk_window_resize(main.gtk_window(), 420, 310);
  ASSERT_TRUE(wait_for_size(other.gtk_window(), 300, 200));
  ASSERT_TRUE(wait_for_size(main.gtk_window(), 420, 310));
  EXPECT_EQ(Json::parse(settle("__PANE__.window.innerSize('other')")), ok_json(pixels(300 * scale, 200 * scale)));
  EXPECT_EQ(Json::parse(settle("__PANE__.window.innerSize()")), ok_json(pixels(420 * scale, 310 * scale)));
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
    // Starts with an empty record, so a case in which no opener runs reads back as an empty
    // string.
    std::ofstream(record_).close();
  }
  void TearDown() override {
    clear_program_dir();
    WebViewTest::TearDown();
  }

  // Installs a stand-in `name` that exits with `code`.
  void opener(const std::string& name, int code, bool executable = true) {
    const fs::path script = dir_ / name;
    // The script writes its name, the number of its arguments and the arguments joined by spaces.
    // The number is what shows that a URL with a space in it arrived as one argument. The paths
    // stand in single quotes within the script, so the folder's path must contain none.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"" << name << " $# $*\" >> '" << record_.string() << "'\n"
                          << "read code < '" << (dir_ / ("code." + name)).string() << "'\n"
                          << "exit \"$code\"\n";
    std::ofstream(dir_ / ("code." + name)) << code << "\n";
    // Without the execute bit the file is found but cannot be started, which is how a case gets
    // "Permission denied" instead of "No such file".
    chmod(script.c_str(), executable ? 0755 : 0644);
  }

  // Scripts append to the record, so its lines stand in the order in which the openers ran.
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
    // What the record must hold afterwards; empty means that no opener was run.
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
      {{{"firefox", 0}},
       "__PANE__.shell.open('https://example.com', 'firefox')",
       ok(nullptr),
       "firefox 1 https://example.com\n"},
      {{{"google-chrome", 0}},
       "__PANE__.shell.open('https://example.com', 'Google Chrome')",
       ok(nullptr),
       "google-chrome 1 https://example.com\n"},
      {{{"firefox", -1}, {"xdg-open", 0}},
       "__PANE__.shell.open('https://example.com', 'firefox')",
       err(io + "Permission denied (os error 13)"),
       ""},
      // Refused before anything starts.
      {{{"xdg-open", 0}},
       "__PANE__.shell.open('https://example.com', 'netscape')",
       err("unknown program name: netscape"),
       ""},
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
      {{{"xdg-open", 0}},
       raw("Shell", "{cmd: 'execute', program: 'xdg-open', args: ['https://example.com']}"),
       refused("shell > execute or shell > sidecar"),
       ""},
  };
  for (const OpenCase& c : cases) {
    std::vector<fs::path> old;
    // The paths are gathered first and removed afterwards, because removing entries during the
    // walk leaves it unspecified what the iterator still visits. Clearing the folder keeps an
    // opener of the previous case from joining this one's chain.
    for (const auto& entry : fs::directory_iterator(dir_)) old.push_back(entry.path());
    for (const auto& path : old) fs::remove(path);
    // The record was removed along with the rest, so it is made anew, empty, for this case.
    std::ofstream(record_).close();
    // A code of -1 becomes an opener that would exit with 0 but lacks the execute bit, so the
    // failure can only come from starting it.
    for (const auto& [name, code] : c.openers) opener(name, code < 0 ? 0 : code, code >= 0);
    EXPECT_EQ(settle(c.call), c.outcome) << c.call;
    // Read at once, without waiting, so the call must not settle before the openers it started
    // have written their lines.
    EXPECT_EQ(recorded(), c.record) << c.call;
  }
}

}  // namespace
}  // namespace pane::test
