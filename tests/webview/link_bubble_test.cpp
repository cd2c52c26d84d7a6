// The bubble that shows where a link leads: over a link it shows the
// target, off it it goes, and it never stands under the pointer.
#include "harness.hpp"

namespace pane::test {
namespace {

// A page with a link at its top left and one at its bottom left corner.
constexpr const char* kLinks =
    "<!DOCTYPE html><html><head><title>links</title><style>"
    "body { margin: 0; height: 100vh; } a { position: fixed; left: 0; padding: 8px; display: block; width: 200px; }"
    "#top { top: 0; } #bottom { bottom: 0; }</style></head><body>"
    "<a id='top' href='https://top.example/a'>top</a>"
    "<a id='bottom' href='https://bottom.example/b'>bottom</a>"
    "<p style='position: fixed; top: 45%; left: 45%'>text</p></body></html>";

// The pointer moved to (`x`, `y`) of `widget`, as the display server would
// deliver it.
void move_pointer(GtkWidget* widget, double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = event->motion.x_root = x;
  event->motion.y = event->motion.y_root = y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Where `bubble` stands in the view: an overlay's child is allocated in a
// window of its own, so its place is found by translating its origin.
GdkRectangle place_of(GtkWidget* bubble, GtkWidget* view) {
  GdkRectangle at{0, 0, gtk_widget_get_allocated_width(bubble), gtk_widget_get_allocated_height(bubble)};
  gtk_widget_translate_coordinates(bubble, gtk_widget_get_parent(view), 0, 0, &at.x, &at.y);
  return at;
}

class LinkBubbleTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    LoopbackServer::instance().set_page("/links.html", kLinks);
  }
};

TEST_F(LinkBubbleTest, ShowsTheTargetOverALinkAndNeverUnderThePointer) {
  window::MainWindow& w = open_window("main", LoopbackServer::instance().url("/links.html"));
  GtkWidget* view = GTK_WIDGET(w.web_view());
  window::LinkBubble& bubble = w.link_bubble();
  const int height = gtk_widget_get_allocated_height(view);
  EXPECT_FALSE(bubble.is_shown());

  move_pointer(view, 20, 12);
  ASSERT_TRUE(run_until([&] { return bubble.is_shown(); }));
  EXPECT_EQ(bubble.text(), "https://top.example/a");
  EXPECT_EQ(bubble.corner(), program::BubbleCorner::BottomStart);
  // It takes no key.
  EXPECT_FALSE(gtk_widget_get_can_focus(bubble.widget()));

  // Off the links, it goes.
  move_pointer(view, gtk_widget_get_allocated_width(view) / 2.0, height / 2.0);
  EXPECT_TRUE(run_until([&] { return !bubble.is_shown(); }));

  // Over the link in its own corner, it stands in the other one.
  move_pointer(view, 20, height - 12);
  ASSERT_TRUE(run_until([&] { return bubble.is_shown() && bubble.text() == "https://bottom.example/b"; }));
  run_for(100);  // laid out in its corner
  EXPECT_EQ(bubble.corner(), program::BubbleCorner::BottomEnd);
  const GdkRectangle at = place_of(bubble.widget(), view);
  EXPECT_GT(at.x, 20 + program::kBubbleKeepAway) << at.x;
  EXPECT_GE(at.x + at.width, gtk_widget_get_allocated_width(view) - 1);
  EXPECT_GE(at.y + at.height, height - 1);
}

TEST_F(LinkBubbleTest, MirrorsInARightToLeftLanguage) {
  ScopedLanguage arabic("ar");
  window::MainWindow& w = open_window("main", LoopbackServer::instance().url("/links.html"));
  GtkWidget* view = GTK_WIDGET(w.web_view());
  window::LinkBubble& bubble = w.link_bubble();
  move_pointer(view, 20, 12);
  ASSERT_TRUE(run_until([&] { return bubble.is_shown(); }));
  run_for(100);
  // Its starting corner is the bottom right.
  const GdkRectangle at = place_of(bubble.widget(), view);
  EXPECT_GE(at.x + at.width, gtk_widget_get_allocated_width(view) - 1);
  EXPECT_GT(at.x, 0);
}

}  // namespace
}  // namespace pane::test
