// The window never stays dead: a page whose web process is killed comes back
// by itself with its deep link and a working bridge, a process that keeps
// dying brings up the program's own page, and a page that loops forever can
// be left through the dialog or the reload keys.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"

namespace pane::test {
namespace {

constexpr char kDeepLink[] = "pane://localhost/second.html?x=1#part";
constexpr char kCrashPage[] = "pane://localhost/crashed.html";
constexpr char kGreeting[] = R"({"ok":"Hello, back! You've been greeted from C++!"})";

// The web processes this test program started: a crash, as the kernel's
// out-of-memory killer or a fault in the engine would cause it. They are
// found among all the program's descendants: in the engine's sandbox they
// run below bubblewrap.
int kill_web_processes() {
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;  // parent -> (pid, name)
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ..."; the name may hold spaces, so it is read
    // up to the last parenthesis.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t ppid = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
    children.emplace(ppid,
                     std::pair{static_cast<pid_t>(std::atoi(line.c_str())), line.substr(open + 1, close - open - 1)});
  }
  int killed = 0;
  std::vector<pid_t> todo{getpid()};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      const auto& [pid, comm] = it->second;
      todo.push_back(pid);
      // The kernel keeps 15 characters of the name.
      if (comm == "WebKitWebProces" && ::kill(pid, SIGKILL) == 0) ++killed;
    }
  }
  return killed;
}

class RecoveryTest : public WebViewTest {
 protected:
  // Opens the deep link and marks its document, so that a new document
  // shows as a missing mark.
  window::MainWindow& open_marked() {
    window::MainWindow& w = open_window("main", kDeepLink);
    mark(w);
    return w;
  }
  void mark(window::MainWindow& w) { ASSERT_EQ(js("window.__mark = 'kept'; return 0", &w), "0"); }

  // Waits for a new document at `uri` (a prefix) that answers through the
  // bridge.
  bool wait_for_new_document(window::MainWindow& w, const std::string& uri, int timeout_ms = 20000) {
    return run_until(
        [&] {
          return w.uri().starts_with(uri) && !webkit_web_view_is_loading(w.web_view()) &&
                 js("return window.__mark === undefined && typeof window.__PANE_INVOKE__ === 'function'", &w, 2000) ==
                     "true";
        },
        timeout_ms);
  }

  // Kills the web process and waits for the engine to report it.
  void crash(window::MainWindow& w) {
    int ended = 0;
    const gulong id =
        g_signal_connect_swapped(w.web_view(), "web-process-terminated", G_CALLBACK(+[](int* n) { ++*n; }), &ended);
    ASSERT_GT(kill_web_processes(), 0) << "no web process found";
    ASSERT_TRUE(run_until([&] { return ended > 0; })) << "the engine never reported the process gone";
    g_signal_handler_disconnect(w.web_view(), id);
  }

  // Starts a loop in the page that never returns (or returns after
  // `seconds`), and gives the engine a key to wait for, so that it notices
  // the silence.
  // The dialog over the window, once it is up; null if none comes within
  // `ms`.
  GtkWidget* wait_for_dialog(window::MainWindow& w, int ms = 30000) {
    run_until([&] { return w.recovery().dialog() != nullptr; }, ms);
    return w.recovery().dialog();
  }

  void hang(window::MainWindow& w, int seconds = 0) {
    const std::string loop =
        seconds ? "const end = Date.now() + " + std::to_string(seconds * 1000) + "; while (Date.now() < end) {}"
                : "for (;;) {}";
    ASSERT_EQ(js("setTimeout(() => { " + loop + " }, 100); return 0", &w), "0");
    run_for(300);
    press_key(w.gtk_window(), GDK_KEY_a);
  }

  bool responsive(window::MainWindow& w) { return webkit_web_view_get_is_web_process_responsive(w.web_view()); }

  // Crashes the page three times: the crash page comes up.
  void crash_to_crash_page(window::MainWindow& w) {
    for (int death = 1; death <= 3; ++death) {
      mark(w);
      crash(w);
      ASSERT_TRUE(wait_for_new_document(w, death < 3 ? kDeepLink : kCrashPage)) << death;
    }
  }
};

std::string dialog_text(GtkWidget* dialog, const char* property) {
  g_autofree char* text = nullptr;
  g_object_get(dialog, property, &text, nullptr);
  return text ? text : "";
}

std::vector<std::string> dialog_buttons(GtkWidget* dialog) {
  std::vector<std::string> labels;
  for (const int response : {window::PageRecovery::Wait, window::PageRecovery::Reload, window::PageRecovery::Quit}) {
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)) {
      labels.push_back(gtk_button_get_label(GTK_BUTTON(button)));
    }
  }
  return labels;
}

TEST_F(RecoveryTest, AKilledPageComesBackWithItsDeepLinkAndABridge) {
  window::MainWindow& w = open_marked();
  StderrCapture err;
  crash(w);
  const gint64 died = g_get_monotonic_time();
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  std::printf("[ figures ] page back %.0f ms after its process was killed\n",
              static_cast<double>(g_get_monotonic_time() - died) / 1000);
  EXPECT_EQ(w.uri(), kDeepLink);
  EXPECT_EQ(settle("window.__PANE_INVOKE__('greet', {name: 'back'})", &w), kGreeting);
  EXPECT_EQ(err.text(), "page: the web process crashed; loading the page again\n");
}

TEST_F(RecoveryTest, AReplyToTheDeadPageIsDroppedAndTheNewPageAnswersNormally) {
  window::MainWindow& w = open_marked();
  // A request that is still open when the process dies: its resolver
  // outlives the page that asked.
  bridge::Resolver late(w.handle(), 7, 8);
  StderrCapture err;
  crash(w);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  ASSERT_EQ(js("window.__warned = []; console.warn = (m) => window.__warned.push(m); return 0", &w), "0");
  std::move(late).respond("late");
  EXPECT_EQ(settle("window.__PANE_INVOKE__('greet', {name: 'back'})", &w), kGreeting);
  EXPECT_EQ(js("return window.__warned", &w), "[]");
  EXPECT_EQ(err.text(), "page: the web process crashed; loading the page again\n");
}

TEST_F(RecoveryTest, AProcessThatKeepsDyingBringsUpTheCrashPageWhoseButtonsWork) {
  window::MainWindow& w = open_marked();
  StderrCapture err;
  for (int death = 1; death <= 2; ++death) {
    crash(w);
    ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << death;
    mark(w);
  }
  crash(w);
  ASSERT_TRUE(wait_for_new_document(w, kCrashPage)) << w.uri();
  EXPECT_EQ(err.text(),
            "page: the web process crashed; loading the page again\n"
            "page: the web process crashed; loading the page again\n"
            "page: the web process crashed, 3 times within a minute; the page is not loaded again\n");
  EXPECT_EQ(js("return [document.querySelector('h1').textContent, document.getElementById('url').textContent, "
               "[...document.querySelectorAll('button')].map(b => b.textContent)]",
               &w),
            R"(["ZudedidOvavaz stopped unexpectedly","pane://localhost/second.html?x=1#part",["Reload","Quit"]])");
  // Nothing loads by itself from here.
  run_for(1500);
  EXPECT_TRUE(w.uri().starts_with(kCrashPage)) << w.uri();
  // The offline page's retry is not the crash page's.
  EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"err":"nothing to retry"})");

  // Reload: the page that died, with a clean record (one more death only
  // reloads it).
  mark(w);
  js("document.getElementById('reload').click(); return 0", &w);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  EXPECT_EQ(w.uri(), kDeepLink);
  EXPECT_EQ(settle("window.__PANE_INVOKE__('crashReload')", &w), R"({"err":"nothing to reload"})");
  mark(w);
  crash(w);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();

  // Quit, from the crash page only.
  EXPECT_EQ(settle("window.__PANE_INVOKE__('crashQuit')", &w), R"({"err":"not the crash page"})");
  // Counted from the Reload: that death and two more.
  for (int death = 2; death <= 3; ++death) {
    mark(w);
    crash(w);
    ASSERT_TRUE(wait_for_new_document(w, death < 3 ? kDeepLink : kCrashPage)) << death;
  }
  js("document.getElementById('quit').click(); return 0", &w);
  EXPECT_TRUE(run_until([&] { return !w.handle()->alive(); }));
}

TEST_F(RecoveryTest, APageThatLoopsForeverIsLeftThroughTheDialogAndTheReloadKeys) {
  window::MainWindow& w = open_marked();
  StderrCapture err;
  hang(w);
  GtkWidget* dialog = wait_for_dialog(w);
  ASSERT_TRUE(dialog) << "no dialog";
  g_autofree char* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  EXPECT_STREQ(text, "The page is not responding");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), w.gtk_window());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  for (const auto& [response, label] :
       {std::pair{window::PageRecovery::Wait, "Wait"}, std::pair{window::PageRecovery::Reload, "Reload"}}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr) << label;
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), label);
  }

  gtk_dialog_response(GTK_DIALOG(dialog), window::PageRecovery::Reload);
  EXPECT_EQ(w.recovery().dialog(), nullptr);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  EXPECT_EQ(w.uri(), kDeepLink);
  EXPECT_EQ(settle("window.__PANE_INVOKE__('greet', {name: 'back'})", &w), kGreeting);

  // F5 while the page is silent: the page takes no key, so the window does.
  mark(w);
  hang(w);
  ASSERT_TRUE(run_until([&] { return !responsive(w); }, 30000)) << "the engine never noticed the silence";
  press_key(w.gtk_window(), GDK_KEY_F5);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  // And Ctrl+R.
  mark(w);
  hang(w);
  ASSERT_TRUE(run_until([&] { return !responsive(w); }, 30000)) << "the engine never noticed the silence";
  press_key(w.gtk_window(), GDK_KEY_r, GDK_CONTROL_MASK);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  EXPECT_EQ(settle("window.__PANE_INVOKE__('greet', {name: 'back'})", &w), kGreeting);
  EXPECT_EQ(err.text(),
            "page: the web process did not answer; ending it and loading the page again\n"
            "page: the web process did not answer; ending it and loading the page again\n"
            "page: the web process did not answer; ending it and loading the page again\n");
}

TEST_F(RecoveryTest, WaitAsksAgainAndThePageThatRecoversKeepsItsDocument) {
  window::MainWindow& w = open_marked();
  StderrCapture err;
  // Busy for longer than the engine's patience and ours, twice over.
  hang(w, 25);
  ASSERT_TRUE(run_until([&] { return w.recovery().dialog() != nullptr; }, 30000)) << "no dialog";
  gtk_dialog_response(GTK_DIALOG(w.recovery().dialog()), window::PageRecovery::Wait);
  const gint64 waited = g_get_monotonic_time();
  EXPECT_EQ(w.recovery().dialog(), nullptr);
  // Still silent after the same time: asked again, by the window's own
  // five-second timer alone.
  ASSERT_TRUE(run_until([&] { return w.recovery().dialog() != nullptr; }, 15000)) << "not asked again";
  const double gap = static_cast<double>(g_get_monotonic_time() - waited) / 1e6;
  std::printf("[ figures ] asked again %.2f s after Wait\n", gap);
  EXPECT_GE(gap, 4.9);
  EXPECT_LE(gap, 8.0);
  // The loop ends: the dialog goes by itself, and nothing was reloaded.
  ASSERT_TRUE(run_until([&] { return w.recovery().dialog() == nullptr; }, 40000)) << "the dialog stayed";
  EXPECT_TRUE(responsive(w));
  EXPECT_EQ(js("return window.__mark", &w), "\"kept\"");
  EXPECT_EQ(err.text(), "");
}

// A web process that dies at every start (a broken graphics driver, a
// library that aborts) is not started again and again: once the crash page's
// own process dies too, nothing loads until the user acts on the dialog.
TEST_F(RecoveryTest, AProcessThatDiesAtEveryStartIsNotStartedAgainUntilTheUserActs) {
  window::MainWindow& w = open_marked();
  StderrCapture err;
  crash_to_crash_page(w);
  mark(w);
  LoadCounter loads(w.web_view());
  crash(w);
  run_for(2000);
  EXPECT_EQ(loads.started(), 0) << w.uri();
  GtkWidget* dialog = w.recovery().dialog();
  ASSERT_NE(dialog, nullptr) << "no dialog";
  EXPECT_EQ(dialog_text(dialog, "text"), "ZudedidOvavaz stopped unexpectedly");
  EXPECT_EQ(dialog_text(dialog, "secondary-text"),
            "Its pages stop before they can be shown. You can reload the page, or quit.");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), w.gtk_window());
  EXPECT_EQ(dialog_buttons(dialog), (std::vector<std::string>{"Reload", "Quit"}));
  EXPECT_TRUE(
      err.text().ends_with("page: the web process crashed, 3 times within a minute; the page is not loaded again\n"
                           "page: the web process crashed again; nothing is loaded until the user reloads or quits\n"))
      << err.text();

  // Reload: the page that died, with a clean record.
  gtk_dialog_response(GTK_DIALOG(dialog), window::PageRecovery::Reload);
  EXPECT_EQ(w.recovery().dialog(), nullptr);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  EXPECT_EQ(settle("window.__PANE_INVOKE__('greet', {name: 'back'})", &w), kGreeting);

  // Quit closes the window, even while a page holds the close.
  ASSERT_EQ(js("window.__PANE__.event.listen('pane://close-requested', () => {}); return 0", &w), "0");
  crash_to_crash_page(w);
  crash(w);
  ASSERT_TRUE(run_until([&] { return w.recovery().dialog() != nullptr; })) << "no dialog";
  gtk_dialog_response(GTK_DIALOG(w.recovery().dialog()), window::PageRecovery::Quit);
  EXPECT_TRUE(run_until([&] { return !w.handle()->alive(); }));
}

// The crash page gives up only on the page that kept dying: once the user
// has left it, a single crash is reloaded by itself again, as before.
TEST_F(RecoveryTest, LeavingTheCrashPageStartsTheRecordOver) {
  const std::string remote = LoopbackServer::instance().url("/remote.html");
  const struct {
    const char* name;
    std::function<void(window::MainWindow&)> leave;  // what Alt+Left and Alt+Home do
  } rows[] = {
      {"back", [](window::MainWindow& w) { EXPECT_TRUE(w.history().back()); }},
      // Home is the service; this build's is at a port the engine refuses,
      // which leaves an empty page.
      {"home", [](window::MainWindow& w) { w.history().home(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window::MainWindow& w = open_window();
    // A page of the service (the start page is none to go back to) that
    // keeps dying.
    load(remote, &w);
    for (int death = 1; death <= 3; ++death) {
      mark(w);
      crash(w);
      ASSERT_TRUE(wait_for_new_document(w, death < 3 ? remote : kCrashPage)) << death;
    }
    row.leave(w);
    ASSERT_TRUE(run_until([&] {
      return !w.recovery().showing_crash_page() && !w.shown_page().committed().empty() &&
             !webkit_web_view_is_loading(w.web_view());
    })) << w.uri();
    const std::string left_to = w.shown_page().committed();
    StderrCapture err;
    LoadCounter loads(w.web_view());
    crash(w);
    ASSERT_TRUE(run_until([&] { return loads.started() > 0 && !webkit_web_view_is_loading(w.web_view()); }))
        << "not loaded again by itself: " << w.uri();
    run_for(300);
    EXPECT_EQ(w.shown_page().committed(), left_to);
    EXPECT_EQ(w.recovery().dialog(), nullptr);
    EXPECT_EQ(err.text(), "page: the web process crashed; loading the page again\n");
    windows_.clear();
  }
}

// Deaths are counted within a span: older ones are forgotten, so a page that
// crashes now and then is always loaded again.
TEST_F(RecoveryTest, DeathsOlderThanTheSpanAreForgotten) {
  window::MainWindow& w = open_marked();
  w.recovery().set_death_span(1500);
  StderrCapture err;
  for (int death = 1; death <= 2; ++death) {
    crash(w);
    ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << death;
    mark(w);
  }
  run_for(2000);
  crash(w);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  EXPECT_EQ(err.text(),
            "page: the web process crashed; loading the page again\n"
            "page: the web process crashed; loading the page again\n"
            "page: the web process crashed; loading the page again\n");
}

// The engine notices a silent page only once input goes unanswered, so a
// reload key can be the first input a frozen page gets: the window reloads
// when the page has not answered it within a second. A page that answers
// keeps its key.
TEST_F(RecoveryTest, AReloadKeyThatThePageDoesNotAnswerReloadsItAndOneItAnswersIsKept) {
  window::MainWindow& w = open_marked();
  StderrCapture err;
  ASSERT_EQ(js("setTimeout(() => { for (;;) {} }, 100); return 0", &w), "0");
  run_for(300);
  ASSERT_TRUE(responsive(w)) << "the engine knew of the silence before the key";
  const gint64 pressed = g_get_monotonic_time();
  press_key(w.gtk_window(), GDK_KEY_F5);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink, 4000)) << "not reloaded within 4 s";
  std::printf("[ figures ] a frozen page reloaded %.2f s after F5\n",
              static_cast<double>(g_get_monotonic_time() - pressed) / 1e6);
  EXPECT_EQ(w.recovery().dialog(), nullptr);
  EXPECT_EQ(err.text(), "page: the web process did not answer a reload key; ending it and loading the page again\n");

  // A page that takes F5 for itself, and answers.
  mark(w);
  ASSERT_EQ(js("window.__keys = 0; addEventListener('keydown', (e) => { if (e.key === 'F5') { ++window.__keys; "
               "e.preventDefault(); } }); return 0",
               &w),
            "0");
  LoadCounter loads(w.web_view());
  press_key(w.gtk_window(), GDK_KEY_F5);
  run_for(2500);
  EXPECT_EQ(loads.started(), 0);
  EXPECT_EQ(js("return [window.__mark, window.__keys]", &w), R"(["kept",1])");
}

// The failed-load page that comes back with nothing waiting for it, as the
// crash page's Reload brings it when it was the last address, is no dead
// end: its button and the reload keys load the last address the window
// showed itself.
TEST_F(RecoveryTest, TheFailedLoadPageThatComesBackAfterACrashRetriesTheLastAddress) {
  window::MainWindow& w = open_window();
  w.failed_loads().set_backoff({3600, 7200});
  LoopbackServer::instance().set_page("/service.html", "<title>service</title><p>The service.</p>");
  const std::string service = LoopbackServer::instance().url("/service.html");
  const std::string down = "http://127.0.0.1:" + std::to_string(free_port()) + "/down";
  const auto on_service = [&] {
    return run_until([&] {
      const char* title = webkit_web_view_get_title(w.web_view());
      return title && std::string_view(title) == "service" && w.uri() == service;
    });
  };
  const struct {
    const char* name;
    std::function<void()> act;
  } rows[] = {
      {"Try again", [&] { EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})"); }},
      {"F5", [&] { press_key(w.gtk_window(), GDK_KEY_F5); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    load(service, &w);
    ASSERT_TRUE(on_service()) << w.uri();
    webkit_web_view_load_uri(w.web_view(), down.c_str());
    ASSERT_TRUE(wait_for_new_document(w, "pane://localhost/offline.html")) << w.uri();
    // Its process dies three times: the crash page, whose Reload brings the
    // failed-load page back with nothing waiting for it.
    for (int death = 1; death <= 3; ++death) {
      mark(w);
      crash(w);
      ASSERT_TRUE(wait_for_new_document(w, death < 3 ? "pane://localhost/offline.html" : kCrashPage)) << death;
    }
    js("document.getElementById('reload').click(); return 0", &w);
    ASSERT_TRUE(wait_for_new_document(w, "pane://localhost/offline.html")) << w.uri();
    EXPECT_EQ(w.failed_loads().failed_url(), service);
    EXPECT_EQ(js("return document.getElementById('status').textContent", &w), "\"Trying again in 3600 s.\"");
    row.act();
    ASSERT_TRUE(on_service()) << w.uri();
  }
}

}  // namespace
}  // namespace pane::test

namespace pane::test {
namespace {

bool wrapped(const std::string& text) { return text.size() > 4 && text.starts_with("[[") && text.ends_with("]]"); }

// Every text of the dialogs comes from the catalog: in the build's
// pseudo-translation each one is [[wrapped]].
TEST_F(RecoveryTest, NoTextOfTheDialogsIsLeftOutOfTheCatalog) {
  ScopedLanguage language("en@pseudo");
  window::MainWindow& w = open_marked();
  hang(w);
  GtkWidget* dialog = wait_for_dialog(w);
  ASSERT_TRUE(dialog) << "no dialog";
  EXPECT_EQ(dialog_text(dialog, "text"), "[[The page is not responding]]");
  EXPECT_TRUE(wrapped(dialog_text(dialog, "secondary-text"))) << dialog_text(dialog, "secondary-text");
  EXPECT_EQ(dialog_buttons(dialog), (std::vector<std::string>{"[[Wait]]", "[[Reload]]"}));
  gtk_dialog_response(GTK_DIALOG(dialog), window::PageRecovery::Reload);
  ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();

  crash_to_crash_page(w);
  crash(w);
  dialog = wait_for_dialog(w, 10000);
  ASSERT_TRUE(dialog) << "no dialog";
  EXPECT_EQ(dialog_text(dialog, "text"), "[[ZudedidOvavaz stopped unexpectedly]]");
  EXPECT_TRUE(wrapped(dialog_text(dialog, "secondary-text"))) << dialog_text(dialog, "secondary-text");
  EXPECT_EQ(dialog_buttons(dialog), (std::vector<std::string>{"[[Reload]]", "[[Quit]]"}));
}

// The dialogs take the direction of the language: GTK lays an Arabic dialog
// out from right to left, whatever its own catalog says.
TEST_F(RecoveryTest, TheDialogIsInJapaneseAndArabicRightToLeft) {
  const struct {
    const char* language;
    const char* title;
    std::vector<std::string> buttons;
    GtkTextDirection direction;
  } cases[] = {
      {"ja", "ページが応答していません", {"待機", "再読み込み"}, GTK_TEXT_DIR_LTR},
      {"ar", "الصفحة لا تستجيب", {"انتظر", "أعد التحميل"}, GTK_TEXT_DIR_RTL},
  };
  window::MainWindow& w = open_marked();
  for (const auto& c : cases) {
    ScopedLanguage language(c.language);
    hang(w);
    GtkWidget* dialog = wait_for_dialog(w);
    ASSERT_TRUE(dialog) << c.language << ": no dialog";
    EXPECT_EQ(dialog_text(dialog, "text"), c.title);
    EXPECT_EQ(dialog_buttons(dialog), c.buttons) << c.language;
    EXPECT_EQ(gtk_widget_get_direction(dialog), c.direction) << c.language;
    EXPECT_EQ(
        gtk_widget_get_direction(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), window::PageRecovery::Reload)),
        c.direction)
        << c.language;
    gtk_dialog_response(GTK_DIALOG(dialog), window::PageRecovery::Reload);
    ASSERT_TRUE(wait_for_new_document(w, kDeepLink)) << w.uri();
  }
}

}  // namespace
}  // namespace pane::test
