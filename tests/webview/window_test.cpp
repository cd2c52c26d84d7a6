// The window and its web view as a page sees them.
#include "harness.hpp"

#include <algorithm>
#include <vector>

namespace pane::test {
namespace {

class WindowTest : public WebViewTest {};

TEST_F(WindowTest, ScriptsSentBeforeTheFirstCommitRunAfterItInOrder) {
  window::MainWindow& w = open_window("main", "pane://localhost", false);
  w.handle()->evaluate("window.__held = ['a'];");
  w.handle()->evaluate("window.__held.push('b');");
  ASSERT_TRUE(run_until([&] { return js("return typeof window.__PANE_INVOKE__", &w) == "\"function\""; }));
  ASSERT_TRUE(run_until([&] { return js("return window.__held ? window.__held.length : 0", &w) == "2"; }));
  EXPECT_EQ(js("return window.__held", &w), R"(["a","b"])");
}

TEST_F(WindowTest, WindowOpenOpensNothingAndTheTitleStays) {
  open_window();
  EXPECT_EQ(js("document.title = 'changed by the page'; return window.open('pane://localhost/second.html') === null"),
            "true");
  // Once the web view reports the page's title, the window had its chance to copy it.
  ASSERT_TRUE(run_until([&] {
    const char* title = webkit_web_view_get_title(main_window().web_view());
    return title && std::string_view(title) == "changed by the page";
  }));
  EXPECT_EQ(main_window().uri(), "pane://localhost");
  EXPECT_STREQ(gtk_window_get_title(main_window().gtk_window()), "ZudedidOvavaz");
  EXPECT_EQ(Environment::get().windows.size(), 1u);
}

TEST_F(WindowTest, EveryNavigationIsAllowed) {
  open_window();
  const std::string url = LoopbackServer::instance().url("/remote.html");
  js("location.href = '" + url + "'; return 0");
  ASSERT_TRUE(run_until([&] { return main_window().uri() == url; }));
  ASSERT_TRUE(run_until([&] { return js("return document.title") == "\"remote\""; }));
}

// The window owns its GTK window, accelerator group, web view, web context
// and content manager; once it is gone, nothing may keep them alive (a reference cycle
// through a signal handler or a bridge callback would, for as long as the
// program runs). The page first uses the bridge, a listener and a module so
// that those paths hold what they hold.
TEST_F(WindowTest, AClosedWindowLetsGoOfItsWindowViewContextAndContentManager) {
  window::MainWindow& w = open_window();
  ASSERT_EQ(js("await window.__PANE__.invoke('greet', { name: 'x' });"
               "await window.__PANE__.event.listen('left-behind', () => {});"
               "await window.__PANE__.event.emit('left-behind', { a: 1 });"
               "await window.__PANE__.app.getName(); return 0",
               &w),
            "0");
  struct Watched {
    const char* what;
    gpointer object;
  };
  std::vector<Watched> watched = {
      {"GTK window", w.gtk_window()},
      {"web view", w.web_view()},
      {"web context", w.web_context()},
      {"content manager", webkit_web_view_get_user_content_manager(w.web_view())},
  };
  for (auto& entry : watched) g_object_add_weak_pointer(G_OBJECT(entry.object), &entry.object);

  windows_.clear();
  const bool all_gone = run_until(
      [&] { return std::all_of(watched.begin(), watched.end(), [](const Watched& e) { return !e.object; }); }, 5000);
  for (auto& entry : watched) {
    EXPECT_EQ(entry.object, nullptr) << "the " << entry.what << " is still alive";
    if (entry.object) g_object_remove_weak_pointer(G_OBJECT(entry.object), &entry.object);
  }
  EXPECT_TRUE(all_gone);
}

}  // namespace
}  // namespace pane::test
