#include "window/page_prints.hpp"

#include <string>

#include "runtime/gobject.hpp"
#include "support/log_text.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

page_print::Time monotonic_now() { return page_print::Time(g_get_monotonic_time()); }

// "10 s", "1500 ms".
std::string duration_text(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

}  // namespace

PagePrints::PagePrints(GtkWindow* window, WebKitWebView* view, ShownPage& shown) : window_(window), view_(view) {
  connections_.push_back(connect<&PagePrints::on_print>(view_, signals::print, this));
  load_watch_ = shown.watch([this](WebKitLoadEvent event) { on_load_event(event); });
}

PagePrints::~PagePrints() {
  if (page_print_) g_object_weak_unref(G_OBJECT(page_print_), &PagePrints::on_operation_released, this);
}

void PagePrints::print_for_user() {
  const auto operation = runtime::GRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
  users_print_ = operation.get();
  const gboolean handled = emit(view_, signals::print, operation.get());
  users_print_ = nullptr;
  if (handled) return;
  // The dialog waits for the user in a main loop of its own, where the page
  // runs on: a print it asks for meanwhile is not put up over this one. The
  // window may be closed meanwhile, and this object with it.
  user_dialog_open_ = true;
  const std::weak_ptr<bool> alive = alive_;
  webkit_print_operation_run_dialog(operation.get(), window_);
  if (!alive.expired()) user_dialog_open_ = false;
}

gboolean PagePrints::on_print(WebKitPrintOperation* operation) {
  const auto asker = operation == users_print_ ? page_print::Asker::User : page_print::Asker::Page;
  const page_print::Record record{.dialog_open = user_dialog_open_ || page_print_ != nullptr,
                                  .page_dialog_closed = page_dialog_closed_};
  if (page_print::decide(asker, record, monotonic_now(), quiet_) == page_print::Verdict::Ignore) {
    tell_ignored(record.dialog_open);
    return TRUE;  // no other handler, and no dialog of the engine's
  }
  if (asker == page_print::Asker::Page) follow(operation);
  return FALSE;
}

void PagePrints::follow(WebKitPrintOperation* operation) {
  page_print_ = operation;
  g_object_weak_ref(G_OBJECT(operation), &PagePrints::on_operation_released, this);
  page_print_finished_ = connect<&PagePrints::on_print_finished>(operation, signals::print_finished, this);
}

void PagePrints::on_print_finished() {
  g_object_weak_unref(G_OBJECT(page_print_), &PagePrints::on_operation_released, this);
  page_dialog_closed();
}

void PagePrints::on_operation_released(gpointer self, GObject*) {
  static_cast<PagePrints*>(self)->page_dialog_closed();
}

void PagePrints::page_dialog_closed() {
  page_print_ = nullptr;
  page_print_finished_ = {};
  page_dialog_closed_ = monotonic_now();
  told_ = false;
}

void PagePrints::on_load_event(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document: its prints start over.
  page_dialog_closed_.reset();
  told_ = false;
}

void PagePrints::tell_ignored(bool dialog_open) {
  // Once in a quiet time, however often a page on a timer asks.
  if (told_) return;
  told_ = true;
  if (dialog_open) {
    write_log_line("page: a print the page asked for is ignored: a print dialog is up");
  } else {
    write_log_line("page: a print the page asked for is ignored: a page may put up one print dialog, then none until " +
                   duration_text(quiet_) + " after it has closed, or in a new document");
  }
}

}  // namespace pane::window
