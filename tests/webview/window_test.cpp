// The window and its web view as a page sees them.
#include "harness.hpp"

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
  run_for(200);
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

}  // namespace
}  // namespace pane::test
