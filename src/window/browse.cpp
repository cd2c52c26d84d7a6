// The browser's keys of a window without a browser's chrome: back, forward
// and home, find in the page, and print.
#include "window/main_window.hpp"

namespace pane::window {

bool MainWindow::browse(KeyAction action) {
  if (destroyed_ || !history_ || !find_bar_ || !page_prints_) return false;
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
      page_prints_->print_for_user();
      return true;
    default: return false;
  }
}

bool MainWindow::showing_own_page() const { return shown_page_ && shown_page_->own_page() != OwnPage::None; }

}  // namespace pane::window
