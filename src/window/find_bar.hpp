// Find in the page: a bar over the page's top right corner, in an overlay
// around the web view, so the page's layout never moves. Its field searches
// as the user types (case-insensitive, wrapping around) through the
// engine's find controller, which highlights and scrolls to the match; the
// bar counts the matches ("3 of 12"): each new text is found from the top of
// the page, so the count starts at the first match and names the one shown.
// Escape or its close button closes it,
// clears the highlights and gives the keyboard back to the page; a
// navigation or a reload closes it too.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "window/shown_page.hpp"
#include "window/window_keys.hpp"

namespace pane::window {

class FindBar {
 public:
  // Adds the bar to `overlay`, whose main child is `view`; both, and
  // `shown`, the view's shown page, outlive this object. `other_keys` runs
  // the window's other keys pressed in the bar (zoom, reload, full
  // screen...) and says whether it took them.
  FindBar(GtkOverlay* overlay, WebKitWebView* view, ShownPage& shown, std::function<bool(KeyAction)> other_keys);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Opens the bar with the keyboard in its field, its text selected.
  void open();
  // Opens the bar, or goes to the next or previous match while it is open.
  void next();
  void previous();
  void close();

  bool is_open() const;
  // The bar's parts (tests).
  GtkWidget* widget() const { return bar_; }
  GtkWidget* entry() const { return entry_; }
  std::string status() const;

 private:
  template <void (FindBar::*Handler)()>
  void add_button(const char* icon, const char* tip);
  void search();
  void find_from_top();
  void cancel_clearing();
  void step(bool forward);
  void show_status();

  gboolean on_key_press(GdkEventKey* event);
  void on_search_changed();
  void on_previous_clicked();
  void on_next_clicked();
  void on_close_clicked();
  void on_counted(guint count);
  void on_found(guint count);
  void on_not_found();
  void on_load_changed(WebKitLoadEvent event);
  static void on_selection_cleared(GObject* view, GAsyncResult* result, gpointer self);

  WebKitWebView* view_;
  WebKitFindController* finder_;
  std::function<bool(KeyAction)> other_keys_;
  GtkWidget* bar_ = nullptr;  // owned by the overlay
  GtkWidget* entry_ = nullptr;
  GtkWidget* count_ = nullptr;
  std::vector<runtime::SignalConnection> connections_;
  ShownPage::Watch load_watch_;
  std::string text_;      // what is being found; empty: nothing
  unsigned current_ = 0;  // the match shown, from 1; 0: none
  unsigned total_ = 0;
  bool counted_ = false;  // the engine has counted the matches of text_
  // The page's selection is being cleared before text_ is searched: the
  // engine's answers meanwhile are for the text before.
  runtime::GRef<GCancellable> clearing_;
};

}  // namespace pane::window
