#include "window/find_bar.hpp"

#include "program/find_bar_text.hpp"
#include "window/signals.hpp"
#include "window/widget_style.hpp"

namespace pane::window {

namespace {

constexpr guint kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// More than anyone steps through; counting stops there.
constexpr guint kMaxMatches = 9999;
// The script world of the find bar's own script, apart from the page's
// scripts, so that nothing the page defines stands in its way.
constexpr char kScriptWorld[] = "pane-find-bar";

// The theme's own colours, so the bar is light or dark with the desktop.
constexpr char kFindBarStyle[] =
    ".pane-find-bar { background-color: @theme_bg_color; border: 1px solid @borders; border-top-width: 0;"
    " border-radius: 0 0 6px 6px; padding: 6px; }";

}  // namespace

FindBar::FindBar(GtkOverlay* overlay, WebKitWebView* view, ShownPage& shown, std::function<bool(KeyAction)> other_keys)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)), other_keys_(std::move(other_keys)) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_halign(bar_, GTK_ALIGN_END);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar_, 16);

  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  name_for_screen_readers(entry_, find_bar_text::entry_name());
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), find_bar_text::entry_name());
  gtk_box_pack_start(GTK_BOX(bar_), entry_, FALSE, FALSE, 0);
  count_ = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(count_), "dim-label");
  gtk_label_set_width_chars(GTK_LABEL(count_), 11);
  gtk_box_pack_start(GTK_BOX(bar_), count_, FALSE, FALSE, 0);
  add_button<&FindBar::on_previous_clicked>("go-up-symbolic", find_bar_text::previous());
  add_button<&FindBar::on_next_clicked>("go-down-symbolic", find_bar_text::next());
  add_button<&FindBar::on_close_clicked>("window-close-symbolic", find_bar_text::close());
  add_style(bar_, "pane-find-bar", kFindBarStyle);
  // Shown with its parts by open(), never by the window's show_all.
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_overlay_add_overlay(overlay, bar_);

  connections_.push_back(connect<&FindBar::on_key_press>(bar_, signals::key_press_event, this));
  connections_.push_back(connect<&FindBar::on_key_press>(entry_, signals::key_press_event, this));
  connections_.push_back(connect<&FindBar::on_search_changed>(GTK_SEARCH_ENTRY(entry_), signals::search_changed, this));
  connections_.push_back(connect<&FindBar::on_counted>(finder_, signals::counted_matches, this));
  connections_.push_back(connect<&FindBar::on_found>(finder_, signals::found_text, this));
  connections_.push_back(connect<&FindBar::on_not_found>(finder_, signals::failed_to_find_text, this));
  load_watch_ = shown.watch([this](WebKitLoadEvent event) { on_load_changed(event); });
}

FindBar::~FindBar() { cancel_clearing(); }

template <void (FindBar::*Handler)()>
void FindBar::add_button(const char* icon, const char* tip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(button, tip);
  name_for_screen_readers(button, tip);
  gtk_box_pack_start(GTK_BOX(bar_), button, FALSE, FALSE, 0);
  connections_.push_back(connect<Handler>(GTK_BUTTON(button), signals::clicked, this));
}

bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

std::string FindBar::status() const { return gtk_label_get_text(GTK_LABEL(count_)); }

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);  // selects the field's text
  // Opened again over the text of last time: it is found again.
  if (text_.empty() && gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) search();
}

void FindBar::next() {
  if (!is_open()) return open();
  step(true);
}

void FindBar::previous() {
  if (!is_open()) return open();
  step(false);
}

void FindBar::close() {
  if (!is_open()) return;
  gtk_widget_hide(bar_);
  cancel_clearing();
  webkit_find_controller_search_finish(finder_);
  text_.clear();
  current_ = total_ = 0;
  counted_ = false;
  // The field keeps its text for the next Ctrl F, selected then.
  show_status();
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  text_ = gtk_entry_get_text(GTK_ENTRY(entry_));
  cancel_clearing();
  webkit_find_controller_search_finish(finder_);
  current_ = total_ = 0;
  counted_ = false;
  show_status();
  if (text_.empty()) return;
  // The engine finds a text from the start of the page's selection, which
  // is the match the last text showed (after steps through its matches, a
  // later one), or what the user selected before: the count, which starts
  // at the first match, would name another than the one shown. So the
  // selection goes first, and the text is searched once the page has
  // answered.
  clearing_ = runtime::GRef<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(view_, "getSelection().removeAllRanges()", -1, kScriptWorld, nullptr,
                                      clearing_.get(), &FindBar::on_selection_cleared, this);
}

void FindBar::on_selection_cleared(GObject* view, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  const auto answer =
      runtime::GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
  // Cancelled: another text came, the bar closed, or it is gone.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // Any other answer, an error included, comes after the engine's answers
  // for the text before: the text is searched now.
  auto* bar = static_cast<FindBar*>(self);
  bar->clearing_.reset();
  bar->find_from_top();
}

void FindBar::find_from_top() {
  webkit_find_controller_count_matches(finder_, text_.c_str(), kOptions, kMaxMatches);
  webkit_find_controller_search(finder_, text_.c_str(), kOptions, kMaxMatches);
}

void FindBar::cancel_clearing() {
  if (clearing_) g_cancellable_cancel(clearing_.get());
  clearing_.reset();
}

void FindBar::step(bool forward) {
  if (text_.empty() || clearing_ || total_ == 0) return;
  current_ = find_bar_text::step(current_, total_, forward);
  if (forward) {
    webkit_find_controller_search_next(finder_);
  } else {
    webkit_find_controller_search_previous(finder_);
  }
  show_status();
}

void FindBar::show_status() {
  const std::string text = find_bar_text::status(current_, total_, !text_.empty() && counted_);
  gtk_label_set_text(GTK_LABEL(count_), text.c_str());
  // A screen reader hears the count with the field.
  if (AtkObject* accessible = gtk_widget_get_accessible(entry_)) atk_object_set_description(accessible, text.c_str());
}

gboolean FindBar::on_key_press(GdkEventKey* event) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  switch (event->keyval) {
    case GDK_KEY_Escape:
      if (mods != 0) return FALSE;
      close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (mods != 0 && mods != GDK_SHIFT_MASK) return FALSE;
      step(mods == 0);
      return TRUE;
    default: break;
  }
  switch (const KeyAction action = key_action(event->keyval, static_cast<GdkModifierType>(event->state))) {
    case KeyAction::None: return FALSE;
    case KeyAction::Find: open(); return TRUE;
    case KeyAction::FindNext: step(true); return TRUE;
    case KeyAction::FindPrevious: step(false); return TRUE;
    default: return other_keys_ && other_keys_(action);
  }
}

void FindBar::on_search_changed() { search(); }
void FindBar::on_previous_clicked() { step(false); }
void FindBar::on_next_clicked() { step(true); }
void FindBar::on_close_clicked() { close(); }

void FindBar::on_counted(guint count) {
  if (text_.empty() || clearing_) return;
  total_ = count;
  counted_ = true;
  if (total_ > 0 && current_ == 0) current_ = 1;
  if (current_ > total_) current_ = total_;
  show_status();
}

void FindBar::on_found(guint) {
  if (text_.empty() || clearing_) return;
  if (current_ == 0) current_ = 1;
  show_status();
}

void FindBar::on_not_found() {
  if (text_.empty() || clearing_) return;
  current_ = total_ = 0;
  counted_ = true;
  show_status();
}

void FindBar::on_load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) close();
}

}  // namespace pane::window
