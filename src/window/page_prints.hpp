// The prints of a window: the user's own (Ctrl P) and the ones its page asks
// for (window.print()), which all go through the web view's "print" signal.
// A page's print reaches the user as program/page_print.hpp rules: one
// print dialog, then a quiet time after it closes in which the page's
// further prints are ignored, starting over with each new document; the
// user's always comes.
//
// The engine puts up its own dialog for a page's print once the signal has
// returned, and waits for it in a main loop of its own; what tells that the
// dialog has closed is the operation: let go at once after a Cancel, or
// "finished" once a print that went ahead is done (the engine may hold on
// to that operation for longer).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "program/page_print.hpp"
#include "runtime/signal_connection.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class PagePrints {
 public:
  // `window`, `view` and `shown` outlive this object.
  PagePrints(GtkWindow* window, WebKitWebView* view, ShownPage& shown);
  ~PagePrints();
  PagePrints(const PagePrints&) = delete;
  PagePrints& operator=(const PagePrints&) = delete;

  // The user's own print: asked through the view's "print" signal, as the
  // engine asks for a page's, so that a handler there sees both; unless one
  // takes it, the desktop's print dialog comes up over the window and the
  // engine prints with the settings chosen there.
  void print_for_user();

  // Tests: the quiet time after a page's print dialog has closed.
  void set_quiet(std::chrono::milliseconds quiet) { quiet_ = quiet; }

 private:
  gboolean on_print(WebKitPrintOperation* operation);
  void on_print_finished();
  static void on_operation_released(gpointer self, GObject* operation);
  void on_load_event(WebKitLoadEvent event);
  // Follows the page's print that goes on to the engine's dialog.
  void follow(WebKitPrintOperation* operation);
  void page_dialog_closed();
  void tell_ignored(bool dialog_open);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::vector<runtime::SignalConnection> connections_;
  ShownPage::Watch load_watch_;
  std::chrono::milliseconds quiet_ = page_print::kQuiet;

  // The user's print while the signal for it is emitted: what tells it
  // from a page's.
  WebKitPrintOperation* users_print_ = nullptr;
  bool user_dialog_open_ = false;
  // The page's print while its dialog is up, watched weakly: holding it
  // would keep it from being let go after a Cancel.
  WebKitPrintOperation* page_print_ = nullptr;
  runtime::SignalConnection page_print_finished_;
  std::optional<page_print::Time> page_dialog_closed_;  // in this document
  // The prints ignored in this quiet time are on standard error.
  bool told_ = false;
  // Outlived by a dialog of the user's that is still up when the window goes.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pane::window
