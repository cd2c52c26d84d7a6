// The window never stays dead: a page whose web process dies is loaded
// again by itself, and a page that stops answering can be left.
//
// - When the web process ends (a crash, or the kernel's out-of-memory
//   killer), the document the window was showing is loaded again at once,
//   deep link included, as a plain GET (a form that posted is never sent
//   twice). A process that dies three times within a minute is not started
//   again: the window shows its own page, "stopped unexpectedly", whose
//   Reload button tries once more. Should that page's process die too,
//   nothing more is loaded until the user acts: a native dialog says so,
//   with Reload and Quit, since no page can show any more.
// - When the web process stops answering for five seconds, a dialog over
//   the window offers to wait or to reload; reloading ends the process and
//   loads the page again. The reload keys do the same while it does not
//   answer, and when the page has not answered a reload key within a
//   second (the engine only notices a silent page once input goes
//   unanswered, so the first key would be lost). The dialog goes by itself
//   when the page answers again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "runtime/gobject.hpp"
#include "runtime/signal_connection.hpp"
#include "runtime/source_id.hpp"
#include "support/json.hpp"
#include "window/shown_page.hpp"

namespace pane::window {

class PageRecovery {
 public:
  struct Options {
    std::string start_url;  // loaded again when nothing had been committed
    unsigned deaths = 3;    // this many deaths within `death_span_ms` stop the reloads
    unsigned death_span_ms = 60 * 1000;
    unsigned unresponsive_ms = 5 * 1000;  // before the dialog is shown
    unsigned key_answer_ms = 1000;        // a reload key unanswered this long ends the process
    // Called when the web process has ended, before anything is loaded again.
    std::function<void()> on_process_ended;
    // The crash dialog's Quit: closes the window, whatever the page wants.
    std::function<void()> on_quit;
  };

  // `window`, `view` and `shown` outlive this object. Without a crash page
  // among the shown page's own pages, a page that keeps dying stays blank.
  PageRecovery(GtkWindow* window, WebKitWebView* view, ShownPage& shown, Options options);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Tests: the span within which `deaths` deaths stop the reloads.
  void set_death_span(unsigned ms) { options_.death_span_ms = ms; }

  // While the web process does not answer: ends it and loads the page
  // again, and gives true. False while it answers.
  bool reload_unresponsive();
  // A reload key has gone to a page that seemed to answer: if it does not
  // answer within `key_answer_ms`, its process is ended and the page loaded
  // again. A page that answers keeps the key.
  void watch_reload_key();
  // Whether the crash page is the committed document.
  bool showing_crash_page() const { return shown_page_.showing(OwnPage::Crash); }
  // What the crash page shows, {"url": the page it lost}, from this
  // window's own record; null while the view does not show it.
  Json page_values() const;
  // The crash page's Reload: the page that died is loaded again, and its
  // process starts with a clean record. False when the crash page is not
  // shown.
  bool reload_after_crash();
  // The dialog over a page that does not answer, or over a window whose
  // pages keep dying, while it is shown (tests).
  GtkWidget* dialog() const { return dialog_.get(); }

  enum Response : int { Wait = 1, Reload = 2, Quit = 3 };

 private:
  void on_terminated(WebKitWebProcessTerminationReason reason);
  void on_responsive_changed(GParamSpec*);
  void on_load_event(WebKitLoadEvent event);
  void give_up(WebKitWebProcessTerminationReason reason);
  void load_again();
  // A clean record: no deaths counted, nothing given up on.
  void start_over();
  void end_and_reload();
  enum class DialogKind { Unresponsive, Crashed };
  void show_dialog(DialogKind kind);
  void close_dialog();
  void on_dialog_response(int response);
  void arm_unresponsive_timer();
  void cancel_timers();
  void cancel_key_probe();
  std::string target() const;

  static gboolean on_reload_timer(gpointer self);
  static gboolean on_unresponsive_timer(gpointer self);
  static gboolean on_key_timer(gpointer self);
  static void on_key_probe_answer(GObject* view, GAsyncResult* result, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  ShownPage& shown_page_;
  Options options_;
  std::vector<runtime::SignalConnection> connections_;
  ShownPage::Watch load_watch_;
  runtime::GRef<GtkWidget> dialog_;
  runtime::SignalConnection dialog_response_;
  DialogKind dialog_kind_ = DialogKind::Unresponsive;
  runtime::SourceId reload_timer_;
  runtime::SourceId unresponsive_timer_;
  runtime::SourceId key_timer_;
  runtime::GRef<GCancellable> key_probe_;  // the script that asks the page to answer

  std::string page_to_reload_;       // the last document committed other than the crash page
  unsigned crash_pages_ = 0;         // the crash page's times up: each at an address of its own
  bool gave_up_ = false;             // the deaths reached the limit: nothing loads by itself
  bool terminating_ = false;         // the process is being ended by us
  std::deque<std::int64_t> deaths_;  // monotonic times of recent deaths, in microseconds
};

}  // namespace pane::window
