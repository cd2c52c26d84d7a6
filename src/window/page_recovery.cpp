#include "window/page_recovery.hpp"

#include <utility>

#include "support/concat.hpp"
#include "support/i18n.hpp"
#include "support/log_text.hpp"
#include "support/text.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

std::string_view cause(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
  }
  return "was ended";
}

// "a minute", "30 seconds": the span within which deaths are counted, for
// the log.
std::string span_text(unsigned ms) {
  if (ms % 60000 == 0) return ms == 60000 ? "a minute" : concat(std::to_string(ms / 60000), " minutes");
  if (ms % 1000 == 0) return ms == 1000 ? "a second" : concat(std::to_string(ms / 1000), " seconds");
  return concat(std::to_string(ms), " ms");
}

}  // namespace

PageRecovery::PageRecovery(GtkWindow* window, WebKitWebView* view, ShownPage& shown, Options options)
    : window_(window), view_(view), shown_page_(shown), options_(std::move(options)) {
  connections_.push_back(connect<&PageRecovery::on_terminated>(view_, signals::web_process_terminated, this));
  connections_.push_back(connect<&PageRecovery::on_responsive_changed>(view_, signals::notify, this,
                                                                       {.detail = "is-web-process-responsive"}));
  load_watch_ = shown.watch([this](WebKitLoadEvent event) { on_load_event(event); });
}

PageRecovery::~PageRecovery() {
  cancel_timers();
  cancel_key_probe();
  close_dialog();
  connections_.clear();
}

void PageRecovery::on_load_event(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED || showing_crash_page()) return;
  page_to_reload_ = shown_page_.committed();
  // The user left the crash page (home, back, a page of the service): what
  // was given up on is behind them, and a later death is reloaded by itself
  // again, until as many deaths come as it takes to give up anew.
  if (gave_up_) start_over();
}

void PageRecovery::start_over() {
  deaths_.clear();
  gave_up_ = false;
}

std::string PageRecovery::target() const { return page_to_reload_.empty() ? options_.start_url : page_to_reload_; }

void PageRecovery::on_terminated(WebKitWebProcessTerminationReason reason) {
  // Nothing that the dead document asked for can be answered any more, and
  // a dialog about its silence has nothing left to wait for.
  cancel_timers();
  cancel_key_probe();
  close_dialog();
  if (options_.on_process_ended) options_.on_process_ended();
  // Ours: the caller loads the page again.
  if (std::exchange(terminating_, false) || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;

  const std::int64_t now = g_get_monotonic_time();
  const std::int64_t span = std::int64_t{options_.death_span_ms} * 1000;
  while (!deaths_.empty() && now - deaths_.front() > span) deaths_.pop_front();
  deaths_.push_back(now);
  if (gave_up_ || deaths_.size() >= options_.deaths) {
    give_up(reason);
    return;
  }
  write_log_line("page: the web process " + std::string(cause(reason)) + "; loading the page again");
  // From the main loop, once the engine has finished with the process that
  // ended.
  reload_timer_ = runtime::SourceId(g_timeout_add(100, &on_reload_timer, this));
}

void PageRecovery::give_up(WebKitWebProcessTerminationReason reason) {
  const std::string& crash_page = shown_page_.pages().address(OwnPage::Crash);
  if (!std::exchange(gave_up_, true) && !crash_page.empty()) {
    write_log_line(concat("page: the web process ", cause(reason), ", ", std::to_string(deaths_.size()),
                          " times within ", span_text(options_.death_span_ms), "; the page is not loaded again"));
    // What the page shows (the address it lost) it asks of the window.
    shown_page_.load_own_page(concat(crash_page, "?shown=", std::to_string(++crash_pages_)));
    return;
  }
  // Even the page that would say so cannot show: a process that dies at
  // every start (a broken graphics driver, a library that aborts) would be
  // started again and again. Nothing loads until the user says.
  write_log_line("page: the web process " + std::string(cause(reason)) +
                 " again; nothing is loaded until the user reloads or quits");
  show_dialog(DialogKind::Crashed);
}

gboolean PageRecovery::on_reload_timer(gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  r->reload_timer_.forget();
  r->load_again();
  return G_SOURCE_REMOVE;
}

void PageRecovery::load_again() {
  // A plain load of the address, not a reload: a document that a form
  // posted is shown from its address, and the form is not sent again. The
  // window's own load, since the page it lost may be its failed-load page.
  shown_page_.load_own_page(target());
}

Json PageRecovery::page_values() const {
  if (!showing_crash_page()) return nullptr;
  Json values = Json::object();
  values["url"] = target();
  return values;
}

bool PageRecovery::reload_after_crash() {
  if (!showing_crash_page()) return false;
  start_over();
  load_again();
  return true;
}

bool PageRecovery::reload_unresponsive() {
  if (webkit_web_view_get_is_web_process_responsive(view_)) return false;
  write_log_line("page: the web process did not answer; ending it and loading the page again");
  end_and_reload();
  return true;
}

void PageRecovery::end_and_reload() {
  terminating_ = true;
  webkit_web_view_terminate_web_process(view_);
  // Whether or not the engine reported the end before returning, the next
  // report is not ours to count.
  cancel_timers();
  cancel_key_probe();
  close_dialog();
  load_again();
}

void PageRecovery::watch_reload_key() {
  if (key_probe_) return;
  // A script goes to the page behind the key: the web process answers it
  // only once it has handled the key, whether the page kept it or gave it
  // back.
  key_probe_ = runtime::GRef<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, key_probe_.get(), &on_key_probe_answer, this);
  key_timer_ = runtime::SourceId(g_timeout_add(options_.key_answer_ms, &on_key_timer, this));
}

void PageRecovery::on_key_probe_answer(GObject* view, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  // What the script gave is of no interest, only that it answered.
  const auto answer =
      runtime::GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
  // Cancelled: the probe was given up, or this object is gone.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // Any other answer, an error from a document that went included, is an
  // answer from the process.
  auto* r = static_cast<PageRecovery*>(self);
  r->key_probe_.reset();
  r->key_timer_.reset();
}

gboolean PageRecovery::on_key_timer(gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  r->key_timer_.forget();
  r->cancel_key_probe();
  write_log_line("page: the web process did not answer a reload key; ending it and loading the page again");
  r->end_and_reload();
  return G_SOURCE_REMOVE;
}

void PageRecovery::cancel_key_probe() {
  key_timer_.reset();
  if (key_probe_) g_cancellable_cancel(std::exchange(key_probe_, {}).get());
}

void PageRecovery::on_responsive_changed(GParamSpec*) {
  if (webkit_web_view_get_is_web_process_responsive(view_)) {
    // The page answers again: whatever was asked of the user no longer
    // applies.
    unresponsive_timer_.reset();
    if (dialog_kind_ == DialogKind::Unresponsive) close_dialog();
    return;
  }
  arm_unresponsive_timer();
}

void PageRecovery::arm_unresponsive_timer() {
  if (unresponsive_timer_ || dialog_) return;
  unresponsive_timer_ = runtime::SourceId(g_timeout_add(options_.unresponsive_ms, &on_unresponsive_timer, this));
}

gboolean PageRecovery::on_unresponsive_timer(gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  r->unresponsive_timer_.forget();
  if (!webkit_web_view_get_is_web_process_responsive(r->view_)) r->show_dialog(DialogKind::Unresponsive);
  return G_SOURCE_REMOVE;
}

void PageRecovery::show_dialog(DialogKind kind) {
  if (dialog_) return;
  dialog_kind_ = kind;
  const bool crashed = kind == DialogKind::Crashed;
  const char* window_title = gtk_window_get_title(window_);
  // %s: the window's title, the product's name.
  const std::string title = crashed ? i18n::format(i18n::tr("%s stopped unexpectedly"), {or_empty(window_title)})
                                    : i18n::tr("The page is not responding");
  // The window is full screen and has no frame: the dialog is the user's
  // way out, so it stands over the window and takes the keyboard.
  dialog_ = runtime::GRef<GtkWidget>::ref(
      gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             crashed ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", title.c_str()));
  GtkDialog* dialog = GTK_DIALOG(dialog_.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      crashed ? i18n::tr("Its pages stop before they can be shown. You can reload the page, or quit.")
              : i18n::tr("You can wait for it to answer, or reload it."));
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_add_button(dialog, crashed ? i18n::tr("Quit") : i18n::tr("Wait"), crashed ? Quit : Wait);
  gtk_dialog_add_button(dialog, i18n::tr("Reload"), Reload);
  gtk_dialog_set_default_response(dialog, Reload);
  dialog_response_ = connect<&PageRecovery::on_dialog_response>(dialog, signals::response, this);
  gtk_window_present(GTK_WINDOW(dialog));
}

void PageRecovery::close_dialog() {
  if (!dialog_) return;
  dialog_response_.disconnect();
  gtk_widget_destroy(dialog_.get());
  dialog_.reset();
}

void PageRecovery::on_dialog_response(int response) {
  const DialogKind kind = dialog_kind_;
  close_dialog();
  if (kind == DialogKind::Crashed) {
    if (response == Quit) {
      if (options_.on_quit) options_.on_quit();
      return;
    }
    // Reload, or the dialog closed by Escape: the user acted, so the page
    // is tried once more with a clean record.
    start_over();
    load_again();
    return;
  }
  if (response == Reload) {
    reload_unresponsive();
    return;
  }
  // Wait, or the dialog closed by Escape: asked again if the page is still
  // silent after the same time.
  if (!webkit_web_view_get_is_web_process_responsive(view_)) arm_unresponsive_timer();
}

void PageRecovery::cancel_timers() {
  reload_timer_.reset();
  unresponsive_timer_.reset();
}

}  // namespace pane::window
