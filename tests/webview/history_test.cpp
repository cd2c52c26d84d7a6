// Back, forward and home in a window without a browser's chrome, in a real
// web view: back and forward pass over the program's own pages, Alt Home
// brings the service; each key only when the page leaves it alone.
#include <string>

#include "browse_fixture.hpp"

namespace pane::test {
namespace {

class HistoryTest : public BrowseTest {};

TEST_F(HistoryTest, BackAndForwardPassOverTheProgramsOwnPages) {
  open_window();  // the start page, pane://localhost
  load(page("a"));
  // Only the start page is behind the first page: back does nothing.
  count_loads();
  press_through_page(GDK_KEY_Left, kAlt, "Alt+ArrowLeft");
  EXPECT_EQ(started(), 0) << "back from the first page went to " << uri();
  EXPECT_FALSE(main_window().history().back());

  // The failed-load page between two pages of the service.
  load_own_page("pane://localhost/offline.html?shown=1");
  load(page("b"));
  window::History& history = main_window().history();
  EXPECT_TRUE(history.back());
  EXPECT_TRUE(arrives_at(page("a"))) << "back: at " << uri();
  EXPECT_TRUE(history.forward());
  EXPECT_TRUE(arrives_at(page("b"))) << "forward: at " << uri();
  // The mouse's back and forward buttons; the page sees neither.
  ASSERT_EQ(js("window.__clicks = 0; addEventListener('mousedown', () => ++window.__clicks); return 0"), "0");
  click(GTK_WIDGET(view()), 8);
  EXPECT_TRUE(arrives_at(page("a"))) << "button 8: at " << uri();
  ASSERT_EQ(js("window.__clicks = 0; addEventListener('mousedown', () => ++window.__clicks); return 0"), "0");
  click(GTK_WIDGET(view()), 9);
  EXPECT_TRUE(arrives_at(page("b"))) << "button 9: at " << uri();
  EXPECT_EQ(js("return window.__clicks"), "0");
  // At the newest page, forward has nowhere to go.
  EXPECT_FALSE(main_window().history().forward());
}

TEST_F(HistoryTest, APagesOwnStepThroughTheHistoryPassesOverThemToo) {
  // As the touchpad's swipe does, the page goes through the engine's
  // history itself.
  open_window();
  load(page("a"));
  load_own_page("pane://localhost/offline.html?shown=1");
  load(page("b"));
  ASSERT_EQ(js("history.back(); return 0"), "0");
  EXPECT_TRUE(arrives_at(page("a"))) << uri();
  ASSERT_EQ(js("history.forward(); return 0"), "0");
  EXPECT_TRUE(arrives_at(page("b"))) << uri();
  // Behind the first page, the start page is not run again.
  ASSERT_EQ(js("history.go(-2); return 0"), "0");
  EXPECT_TRUE(arrives_at(page("a"))) << uri();
  count_loads();
  ASSERT_EQ(js("history.back(); return 0"), "0");
  press_through_page(GDK_KEY_c, GdkModifierType(0), "c");
  run_for(300);
  EXPECT_EQ(started(), 0) << uri();
  EXPECT_EQ(uri(), page("a"));
}

TEST_F(HistoryTest, HistoryKeysGoBackAndForwardUnlessThePageKeepsThem) {
  open_window();
  load(page("a"));
  load(page("b"));
  count_loads();
  // (Alt Left and Alt Right are taken before the page: the engine reports
  // every Alt arrow handled.)
  ASSERT_EQ(js("window.__keep = ['BrowserBack', 'Alt+Home']; return 0"), "0");
  press_through_page(GDK_KEY_Back, GdkModifierType(0), "BrowserBack");
  press_through_page(GDK_KEY_Home, kAlt, "Alt+Home");
  EXPECT_EQ(started(), 0);
  EXPECT_EQ(uri(), page("b"));
  // Left alone, the keys go back and forward.
  ASSERT_EQ(js("window.__keep = []; return 0"), "0");
  const struct {
    guint keyval;
    GdkModifierType state;
    std::string target;
  } steps[] = {
      {GDK_KEY_Left, kAlt, page("a")},
      {GDK_KEY_Right, kAlt, page("b")},
      {GDK_KEY_Back, GdkModifierType(0), page("a")},
      {GDK_KEY_Forward, GdkModifierType(0), page("b")},
  };
  for (const auto& s : steps) {
    press(s.keyval, s.state);
    EXPECT_TRUE(arrives_at(s.target)) << gdk_keyval_name(s.keyval) << ": at " << uri();
  }
}

TEST_F(HistoryTest, AltHomeLoadsTheService) {
  open_window();
  load(page("a"));
  // The service of these tests is at a port where nothing listens: its
  // address is what the view goes to, and the failed-load page follows.
  const std::string service(Environment::get().context.assets->service_url);
  const LoadCounter loads(view());
  press(GDK_KEY_Home, kAlt);
  ASSERT_TRUE(loads.wait_for(WEBKIT_LOAD_STARTED));
  EXPECT_EQ(loads.uris().front(), service);
}

}  // namespace
}  // namespace pane::test
