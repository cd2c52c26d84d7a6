// The window never stays dead: a page whose web process dies is loaded
// again by itself, and a page that stops answering can be left.
//
// - When the web process ends (a crash, or the kernel's out-of-memory
//   killer), the document the window was showing is loaded again at once,
//   deep link included, as a plain GET (a form that posted is never sent
//   twice). A process that dies three times within a minute is not started
//   again: the window shows its own page, "stopped unexpectedly", whose
//   Reload button tries once more.
// - When the web process stops answering for five seconds, a dialog over
//   the window offers to wait or to reload; reloading ends the process and
//   loads the page again. The reload keys do the same while it does not
//   answer. The dialog goes by itself when the page answers again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "runtime/gobject.hpp"

namespace pane::window {

// The address of the page that the asset table serves for a page that
// stopped again and again.
std::string crash_page();

class PageRecovery {
 public:
  struct Options {
    std::string crash_page;  // empty: this build has none, and the page stays blank
    std::string start_url;   // loaded again when nothing had been committed
    unsigned deaths = 3;     // this many deaths within `window_ms` stop the reloads
    unsigned window_ms = 60 * 1000;
    unsigned unresponsive_ms = 5 * 1000;  // before the dialog is shown
    // Called when the web process has ended, before anything is loaded again.
    std::function<void()> on_process_ended;
  };

  // `window` and `view` outlive this object.
  PageRecovery(GtkWindow* window, WebKitWebView* view, Options options);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // While the web process does not answer: ends it and loads the page
  // again, and gives true. False while it answers.
  bool reload_unresponsive();
  // Whether the crash page is the committed document.
  bool showing_crash_page() const { return crash_page_shown_; }
  // The crash page's Reload: the page that died is loaded again, and its
  // process starts with a clean record. False when the crash page is not
  // shown.
  bool reload_after_crash();
  // The dialog over a page that does not answer, while it is shown (tests).
  GtkWidget* dialog() const { return dialog_.get(); }

  enum Response : int { Wait = 1, Reload = 2 };

 private:
  void on_terminated(WebKitWebProcessTerminationReason reason);
  void on_responsive_changed(GParamSpec*);
  void on_load_changed(WebKitLoadEvent event);
  void on_committed();
  void load_again();
  void show_dialog();
  void close_dialog();
  void on_dialog_response(int response);
  void arm_unresponsive_timer();
  void cancel_timers();
  std::string target() const;

  static gboolean on_reload_timer(gpointer self);
  static gboolean on_unresponsive_timer(gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  Options options_;
  std::vector<runtime::SignalConnection> connections_;
  runtime::GRef<GtkWidget> dialog_;
  runtime::SignalConnection dialog_response_;
  guint reload_timer_ = 0;
  guint unresponsive_timer_ = 0;

  std::string committed_;            // the last document committed other than the crash page
  bool crash_page_shown_ = false;    // the crash page is the committed document
  bool terminating_ = false;         // the process is being ended by us
  std::deque<std::int64_t> deaths_;  // monotonic times of recent deaths, in microseconds
};

}  // namespace pane::window
