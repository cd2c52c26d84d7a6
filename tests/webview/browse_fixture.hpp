// A window whose pages record the keys they see, for the keys the window
// takes on the way to the page: the history keys, the find bar's and the
// print key (MainWindow::browse), each only when the page leaves it alone.
#pragma once

#include <optional>
#include <string>

#include "harness.hpp"

namespace pane::test {

inline constexpr auto kAlt = GDK_MOD1_MASK;
inline constexpr auto kCtrl = GDK_CONTROL_MASK;
inline constexpr auto kShift = GDK_SHIFT_MASK;

// A page that records the keys it sees and keeps those listed in
// window.__keep ("Alt+ArrowLeft", "Ctrl+f").
inline std::string keeper_page(const std::string& title, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title + "</p>" + body +
         "<script>window.__seen = []; window.__keep = [];"
         "addEventListener('keydown', e => {"
         "  const name = (e.ctrlKey ? 'Ctrl+' : '') + (e.altKey ? 'Alt+' : '') + e.key;"
         "  if (e.key === 'Shift') return;"
         "  window.__seen.push(name);"
         "  if (window.__keep.includes(name)) e.preventDefault();"
         "});</script></body></html>";
}

// A press and release of mouse `button` over the middle of `widget`, as
// the display server would deliver them.
inline void click(GtkWidget* widget, guint button) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = button;
    event->button.x = event->button.x_root = gtk_widget_get_allocated_width(widget) / 2.0;
    event->button.y = event->button.y_root = gtk_widget_get_allocated_height(widget) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Keeper pages a, b and c on the loopback server, and the window's keys as
// its user presses them.
class BrowseTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    auto& server = LoopbackServer::instance();
    for (const char* name : {"a", "b", "c"}) server.set_page(std::string("/") + name + ".html", keeper_page(name));
  }

  WebKitWebView* view() { return main_window().web_view(); }
  std::string uri() {
    const char* u = webkit_web_view_get_uri(view());
    return u ? u : "";
  }
  std::string page(const char* name) { return LoopbackServer::instance().url(std::string("/") + name + ".html"); }

  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    press_key(main_window().gtk_window(), keyval, state);
  }

  // Presses a key and then "a", and waits until the page has seen both: the
  // key has then had its chance with the window.
  void press_through_page(guint keyval, GdkModifierType state, const std::string& seen) {
    ASSERT_EQ(js("window.__seen = []; return 0"), "0");
    press(keyval, state);
    press(GDK_KEY_a);
    ASSERT_TRUE(run_until([&] { return js("return window.__seen.join()") == "\"" + seen + ",a\""; }))
        << js("return window.__seen.join()");
  }

  // Counts the loads the view starts from now on.
  void count_loads() { loads_.emplace(view()); }
  int started() const { return loads_->started(); }

  // Waits until the view has committed `target` and its page has its bridge.
  bool arrives_at(const std::string& target) {
    return run_until([&] {
      return uri() == target && !webkit_web_view_is_loading(view()) &&
             js("return typeof window.__PANE_INVOKE__") == "\"function\"";
    });
  }

  std::optional<LoadCounter> loads_;
};

}  // namespace pane::test
