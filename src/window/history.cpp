#include "window/history.hpp"

#include <utility>

#include "support/history.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

// The mouse's back and forward buttons, as X11 and Wayland number them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

}  // namespace

History::History(WebKitWebView* view, std::vector<std::string> own_pages, std::string home)
    : view_(view), own_pages_(std::move(own_pages)), home_(std::move(home)) {
  // The touchpad's two-finger swipe goes through the same history; entries
  // of the program's own pages are passed over by the engine's gesture only
  // as far as the engine allows.
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_), TRUE);
  // After the web view's own handler: a page that handles the button and
  // prevents its default keeps it.
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_BUTTON_RELEASE_MASK);
  button_release_ = connect<&History::on_button_release>(view_, signals::button_release_event, this, {.after = true});
}

History::~History() = default;

bool History::back() { return go(-1); }
bool History::forward() { return go(1); }

void History::home() {
  if (!home_.empty()) webkit_web_view_load_uri(view_, home_.c_str());
}

bool History::go(int direction) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  std::vector<WebKitBackForwardListItem*> items;
  std::vector<std::string> uris;
  for (int step = direction;; step += direction) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, step);
    if (!item) break;
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    items.push_back(item);
    uris.emplace_back(uri ? uri : "");
  }
  const auto target = history::nearest_other(uris, own_pages_);
  if (!target) return false;
  webkit_web_view_go_to_back_forward_list_item(view_, items[*target]);
  return true;
}

gboolean History::on_button_release(GdkEventButton* event) {
  if (event->button == kBackButton) return back();
  if (event->button == kForwardButton) return forward();
  return FALSE;
}

}  // namespace pane::window
