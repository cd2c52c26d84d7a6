#include "window/page_recovery.hpp"

#include <utility>

#include "config/origin.hpp"
#include "support/failed_load.hpp"
#include "support/log_text.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

constexpr char kDialogTitle[] = "The page is not responding";
constexpr char kDialogText[] = "You can wait for it to answer, or reload it.";

std::string_view cause(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
  }
  return "was ended";
}

}  // namespace

std::string crash_page() { return std::string(kBaseUrl) + "/crashed.html"; }

PageRecovery::PageRecovery(GtkWindow* window, WebKitWebView* view, Options options)
    : window_(window), view_(view), options_(std::move(options)) {
  connections_.push_back(connect<&PageRecovery::on_terminated>(view_, signals::web_process_terminated, this));
  connections_.push_back(connect<&PageRecovery::on_responsive_changed>(view_, signals::notify, this,
                                                                       {.detail = "is-web-process-responsive"}));
  connections_.push_back(connect<&PageRecovery::on_load_changed>(view_, signals::load_changed, this));
}

PageRecovery::~PageRecovery() {
  cancel_timers();
  close_dialog();
  connections_.clear();
}

void PageRecovery::on_load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) on_committed();
}

void PageRecovery::on_committed() {
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string committed = uri ? uri : "";
  crash_page_shown_ = failed_load::is_page_url(committed, options_.crash_page);
  if (!crash_page_shown_) committed_ = committed;
}

std::string PageRecovery::target() const { return committed_.empty() ? options_.start_url : committed_; }

void PageRecovery::on_terminated(WebKitWebProcessTerminationReason reason) {
  // Nothing that the dead document asked for can be answered any more, and
  // a dialog about its silence has nothing left to wait for.
  cancel_timers();
  close_dialog();
  if (options_.on_process_ended) options_.on_process_ended();
  if (std::exchange(terminating_, false)) return;  // ours: the caller loads the page again

  const std::int64_t now = g_get_monotonic_time();
  const std::int64_t window = std::int64_t{options_.window_ms} * 1000;
  while (!deaths_.empty() && now - deaths_.front() > window) deaths_.pop_front();
  deaths_.push_back(now);
  if (deaths_.size() >= options_.deaths) {
    write_log_line("page: the web process " + std::string(cause(reason)) + ", " + std::to_string(deaths_.size()) +
                   " times within a minute; the page is not loaded again");
    if (!options_.crash_page.empty()) {
      failed_load::PageValues values;
      values.url = target();
      webkit_web_view_load_uri(view_, failed_load::page_url(options_.crash_page, values).c_str());
    }
    return;
  }
  write_log_line("page: the web process " + std::string(cause(reason)) + "; loading the page again");
  // From the main loop, once the engine has finished with the process that
  // ended.
  reload_timer_ = g_timeout_add(100, &on_reload_timer, this);
}

gboolean PageRecovery::on_reload_timer(gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  r->reload_timer_ = 0;
  r->load_again();
  return G_SOURCE_REMOVE;
}

void PageRecovery::load_again() {
  // A plain load of the address, not a reload: a document that a form
  // posted is shown from its address, and the form is not sent again.
  webkit_web_view_load_uri(view_, target().c_str());
}

bool PageRecovery::reload_after_crash() {
  if (!crash_page_shown_) return false;
  deaths_.clear();
  load_again();
  return true;
}

bool PageRecovery::reload_unresponsive() {
  if (webkit_web_view_get_is_web_process_responsive(view_)) return false;
  write_log_line("page: the web process did not answer; ending it and loading the page again");
  terminating_ = true;
  webkit_web_view_terminate_web_process(view_);
  // Whether or not the engine reported the end before returning, the next
  // report is not ours to count.
  cancel_timers();
  close_dialog();
  load_again();
  return true;
}

void PageRecovery::on_responsive_changed(GParamSpec*) {
  if (webkit_web_view_get_is_web_process_responsive(view_)) {
    // The page answers again: whatever was asked of the user no longer
    // applies.
    if (unresponsive_timer_) g_source_remove(std::exchange(unresponsive_timer_, 0));
    close_dialog();
    return;
  }
  arm_unresponsive_timer();
}

void PageRecovery::arm_unresponsive_timer() {
  if (unresponsive_timer_ || dialog_) return;
  unresponsive_timer_ = g_timeout_add(options_.unresponsive_ms, &on_unresponsive_timer, this);
}

gboolean PageRecovery::on_unresponsive_timer(gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  r->unresponsive_timer_ = 0;
  if (!webkit_web_view_get_is_web_process_responsive(r->view_)) r->show_dialog();
  return G_SOURCE_REMOVE;
}

void PageRecovery::show_dialog() {
  if (dialog_) return;
  // The window is full screen and has no frame: the dialog is the user's
  // way out, so it stands over the window and takes the keyboard.
  dialog_ = runtime::GRef<GtkWidget>::ref(gtk_message_dialog_new(
      window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_WARNING,
      GTK_BUTTONS_NONE, "%s", kDialogTitle));
  GtkDialog* dialog = GTK_DIALOG(dialog_.get());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kDialogText);
  gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
  gtk_dialog_add_button(dialog, "Wait", Wait);
  gtk_dialog_add_button(dialog, "Reload", Reload);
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
  close_dialog();
  if (response == Reload) {
    reload_unresponsive();
    return;
  }
  // Wait, or the dialog closed by Escape: asked again if the page is still
  // silent after the same time.
  if (!webkit_web_view_get_is_web_process_responsive(view_)) arm_unresponsive_timer();
}

void PageRecovery::cancel_timers() {
  if (reload_timer_) g_source_remove(std::exchange(reload_timer_, 0));
  if (unresponsive_timer_) g_source_remove(std::exchange(unresponsive_timer_, 0));
}

}  // namespace pane::window
