// The browser's keys of a window without a browser's chrome: back, forward
// and home, find in the page, and print.
#include "window/main_window.hpp"

namespace pane::window {

bool MainWindow::browse(KeyAction action) {
  if (destroyed_ || !history_ || !find_bar_) return false;
  switch (action) {
    case KeyAction::Back: return history_->back();
    case KeyAction::Forward: return history_->forward();
    case KeyAction::Home: history_->home(); return true;
    case KeyAction::Find: find_bar_->open(); return true;
    case KeyAction::FindNext: find_bar_->next(); return true;
    case KeyAction::FindPrevious: find_bar_->previous(); return true;
    case KeyAction::Print:
      // The program's own pages hold nothing of the service to print.
      if (showing_own_page()) return false;
      print();
      return true;
    default: return false;
  }
}

bool MainWindow::showing_own_page() const { return shown_ && shown_->own_page() != OwnPage::None; }

void MainWindow::print() {
  // Asked through the web view's "print" signal, as the engine asks for a
  // page's window.print(), so that a handler there sees both; unless one
  // takes it, the desktop's print dialog comes up over the window and the
  // engine prints with the settings chosen there.
  const auto operation = runtime::GRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view()));
  gboolean handled = FALSE;
  g_signal_emit_by_name(web_view(), "print", operation.get(), &handled);
  if (!handled) webkit_print_operation_run_dialog(operation.get(), gtk_window());
}

}  // namespace pane::window
