#include "window/history.hpp"

#include <string_view>
#include <utility>

#include "support/text.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

// The mouse's back and forward buttons, as X11 and Wayland number them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

}  // namespace

History::History(WebKitWebView* view, ShownPage& shown, std::string home)
    : view_(view), own_pages_(shown.pages()), home_(std::move(home)) {
  // The touchpad's two-finger swipe steps through the engine's history
  // itself: a step onto an own page is turned by redirect().
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_), TRUE);
  // Before the web view's own handler: the engine claims every button,
  // hands these to the page as a primary button's events that it cannot
  // tell apart, and does nothing with them itself.
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  connections_.push_back(connect<&History::on_button>(view_, signals::button_press_event, this));
  connections_.push_back(connect<&History::on_button>(view_, signals::button_release_event, this));
  load_watch_ = shown.watch([this](WebKitLoadEvent event) { on_load_event(event); });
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
    items.push_back(item);
    uris.emplace_back(or_empty(webkit_back_forward_list_item_get_uri(item)));
  }
  const auto target = own_pages_.nearest_other(uris);
  if (!target) return false;
  webkit_web_view_go_to_back_forward_list_item(view_, items[*target]);
  return true;
}

bool History::redirect(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return false;
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!target) return false;
  if (own_pages_.classify(target) == OwnPage::None) return false;
  // The engine has already made the target the current entry: the way it
  // went is back when the entry of the page shown lies ahead of it.
  bool backwards = false;
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  for (int step = 1; WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, step); ++step) {
    if (item == shown_item_.get()) backwards = true;
  }
  // Done from the main loop, once this navigation is ignored.
  backwards_ = backwards;
  idle_ = runtime::SourceId(g_idle_add(&History::on_idle, this));
  return true;
}

gboolean History::on_idle(gpointer self) {
  auto* history = static_cast<History*>(self);
  history->idle_.forget();
  history->go(history->backwards_ ? -1 : 1);
  return G_SOURCE_REMOVE;
}

void History::on_load_event(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view_));
  shown_item_ = item ? runtime::GRef<WebKitBackForwardListItem>::ref(item) : runtime::GRef<WebKitBackForwardListItem>();
}

gboolean History::on_button(GdkEventButton* event) {
  if (event->button != kBackButton && event->button != kForwardButton) return FALSE;
  // Taken on the press too, so that the page sees neither half.
  if (event->type == GDK_BUTTON_RELEASE) {
    if (event->button == kBackButton) back();
    if (event->button == kForwardButton) forward();
  }
  return TRUE;
}

}  // namespace pane::window
