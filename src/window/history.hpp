// Back, forward and home in a window without a toolbar: Alt Left and
// Alt Right, the mouse's back and forward buttons, the touchpad's swipe,
// and Alt Home for the service.
//
// Back and forward walk the web view's history past the program's own pages
// (the start page, the failed-load page, the crash page) to the nearest
// other entry, and do nothing when there is none: on the service's first
// page, back does not run the start page again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "runtime/source_id.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class History {
 public:
  // `view` and `shown` outlive this object; the program's own pages are
  // those of `shown`. `home` is the service's address.
  History(WebKitWebView* view, ShownPage& shown, std::string home);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // False when there is no entry to go to.
  bool back();
  bool forward();
  void home();

  // A top-frame navigation is about to start (from the web view's policy
  // decision). One through the history to an own page (a touchpad's swipe,
  // a page's history.back()) is turned to the nearest other entry that way,
  // and true returned: the caller ignores it.
  bool redirect(WebKitNavigationAction* action);

 private:
  bool go(int direction);
  gboolean on_button(GdkEventButton* event);
  void on_load_event(WebKitLoadEvent event);
  static gboolean on_idle(gpointer self);

  WebKitWebView* view_;
  const OwnPages& own_pages_;
  std::string home_;
  std::vector<runtime::SignalConnection> connections_;
  ShownPage::Watch load_watch_;
  runtime::GRef<WebKitBackForwardListItem> shown_item_;  // the entry of the page last committed
  runtime::SourceId idle_;                          // a redirected step, waiting for the main loop
  bool backwards_ = false;
};

}  // namespace pane::window
