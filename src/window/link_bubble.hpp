// Where a link leads, before the click: while the pointer is over a link, a
// small bubble in a bottom corner of the page shows its address. It stands
// where lines start (left, right in a right-to-left language) and goes to
// the other corner when the pointer comes near (program/bubble_corner.hpp);
// it never takes a key or a click, which go to the page below it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "program/bubble_corner.hpp"
#include "runtime/signal_connection.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class LinkBubble {
 public:
  // Adds the bubble to `overlay`, whose main child is `view`; they and
  // `shown` outlive this object.
  LinkBubble(GtkOverlay* overlay, WebKitWebView* view, ShownPage& shown);
  ~LinkBubble();
  LinkBubble(const LinkBubble&) = delete;
  LinkBubble& operator=(const LinkBubble&) = delete;

  bool is_shown() const;
  // The bubble's parts (tests).
  GtkWidget* widget() const { return bubble_; }
  std::string text() const;
  program::BubbleCorner corner() const { return corner_; }

 private:
  void place();
  void hide();
  void on_target_changed(WebKitHitTestResult* hit, guint modifiers);
  gboolean on_motion(GdkEventMotion* event);
  gboolean on_leave(GdkEventCrossing* event);
  void on_load_changed(WebKitLoadEvent event);

  WebKitWebView* view_;
  GtkWidget* bubble_ = nullptr;  // owned by the overlay
  GtkWidget* label_ = nullptr;
  double x_ = 0;  // the pointer in the view
  double y_ = 0;
  program::BubbleCorner corner_ = program::BubbleCorner::BottomStart;
  ShownPage::Watch load_watch_;
  std::vector<runtime::SignalConnection> connections_;
};

}  // namespace pane::window
