/*
 * Puts one yes-or-no question at a time in a strip that is built once and reused. ask() stores the
 * callback, fills in the words and icon, then shows the strip and moves the focus to it. The
 * buttons and Escape all end in answer(), which hides the strip, gives the focus back to the page
 * and only then runs the callback. withdraw() hides it too, but drops the callback uncalled.
 */
#include "window/capture_question.hpp"

#include <utility>

#include "support/i18n.hpp"
#include "window/signals.hpp"
#include "window/widget_style.hpp"

namespace pane::window {

namespace {

// The theme's own colours, so the strip is light or dark with the desktop.
constexpr char kQuestionStyle[] =
    ".pane-capture-question { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border: 1px solid @borders; border-top-width: 0; border-radius: 0 0 6px 6px; padding: 8px 10px; }";

// The first match wins: camera with microphone gets the camera icon, and kinds with nothing set
// falls through to the microphone.
const char* icon_for(program::CaptureKinds kinds) {
  if (kinds.screen) return "video-display-symbolic";
  if (kinds.camera) return "camera-web-symbolic";
  return "audio-input-microphone-symbolic";
}

}  // namespace

CaptureQuestion::CaptureQuestion(GtkOverlay* overlay, WebKitWebView* view) : view_(view) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(bar_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  // A screen reader speaks an alert as it appears.
  if (AtkObject* accessible = gtk_widget_get_accessible(bar_)) atk_object_set_role(accessible, ATK_ROLE_ALERT);

  // A placeholder, as is the empty label below: ask() sets both before the strip is shown.
  icon_ = gtk_image_new_from_icon_name(icon_for({}), GTK_ICON_SIZE_BUTTON);
  gtk_box_pack_start(GTK_BOX(bar_), icon_, FALSE, FALSE, 0);
  label_ = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_box_pack_start(GTK_BOX(bar_), label_, TRUE, TRUE, 0);
  deny_ = gtk_button_new_with_label(i18n::tr("Deny"));
  gtk_box_pack_start(GTK_BOX(bar_), deny_, FALSE, FALSE, 0);
  allow_ = gtk_button_new_with_label(i18n::tr("Allow"));
  gtk_style_context_add_class(gtk_widget_get_style_context(allow_), "suggested-action");
  gtk_box_pack_start(GTK_BOX(bar_), allow_, FALSE, FALSE, 0);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(close, i18n::tr("Deny"));
  name_for_screen_readers(close, i18n::tr("Deny"));
  gtk_box_pack_start(GTK_BOX(bar_), close, FALSE, FALSE, 0);

  add_style(bar_, "pane-capture-question", kQuestionStyle);
  // Shown with its parts by ask(), never by the window's show_all.
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  // Set last, because show_all skips a widget that has this flag and the parts would stay hidden.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_overlay_add_overlay(overlay, bar_);

  // GTK offers a key press to the focused widget and then to its parents, so a handler on the
  // strip sees Escape from whichever button has the focus.
  connections_.push_back(connect<&CaptureQuestion::on_key_press>(bar_, signals::key_press_event, this));
  connections_.push_back(connect<&CaptureQuestion::on_allow_clicked>(GTK_BUTTON(allow_), signals::clicked, this));
  connections_.push_back(connect<&CaptureQuestion::on_deny_clicked>(GTK_BUTTON(deny_), signals::clicked, this));
  connections_.push_back(connect<&CaptureQuestion::on_deny_clicked>(GTK_BUTTON(close), signals::clicked, this));
}

CaptureQuestion::~CaptureQuestion() = default;

std::string CaptureQuestion::question(const std::string& host, program::CaptureKinds kinds) {
  // TRANSLATORS: %s is the host of the site that asks, such as meet.example.com.
  const char* pattern = kinds.screen                       ? i18n::tr("%s wants to share your screen")
                        : kinds.camera && kinds.microphone ? i18n::tr("%s wants to use your camera and microphone")
                        : kinds.camera                     ? i18n::tr("%s wants to use your camera")
                                                           : i18n::tr("%s wants to use your microphone");
  return i18n::format(pattern, {i18n::isolate(host)});
}

void CaptureQuestion::ask(const std::string& host, program::CaptureKinds kinds, Answer answer) {
  // Replacing the stored callback is what withdraws a question still open: the old one is
  // destroyed without being called.
  answer_ = std::move(answer);
  const std::string text = question(host, kinds);
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_image_set_from_icon_name(GTK_IMAGE(icon_), icon_for(kinds), GTK_ICON_SIZE_BUTTON);
  // The name is set before the strip appears, so that the alert is not announced with the previous
  // question's words.
  if (AtkObject* accessible = gtk_widget_get_accessible(bar_)) atk_object_set_name(accessible, text.c_str());
  gtk_widget_show(bar_);
  // The keyboard comes to the question, on the answer that gives nothing
  // away: Enter pressed by habit denies.
  gtk_widget_grab_focus(deny_);
}

void CaptureQuestion::withdraw() {
  // Cleared even when the strip is hidden, so no callback outlives its question.
  answer_ = nullptr;
  if (!is_open()) return;
  // Read before hiding, since a hidden widget loses the focus. If neither button has it, the user
  // may be typing elsewhere and the focus is not moved.
  const bool had_focus = gtk_widget_has_focus(allow_) || gtk_widget_has_focus(deny_);
  gtk_widget_hide(bar_);
  if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool CaptureQuestion::is_open() const { return gtk_widget_get_visible(bar_); }

std::string CaptureQuestion::text() const { return gtk_label_get_text(GTK_LABEL(label_)); }

void CaptureQuestion::answer(bool allowed) {
  // Moved out first because withdraw() clears answer_. Running the local copy also lets the
  // callback call ask(), which overwrites answer_, without destroying the function being run. A
  // second reply finds null and calls nothing.
  Answer answer = std::exchange(answer_, nullptr);
  withdraw();
  // This must come before the callback: if that opens the next question, ask() puts the focus on
  // Deny, and a later grab would take it away again.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // May ask the next question.
  if (answer) answer(allowed);
}

gboolean CaptureQuestion::on_key_press(GdkEventKey* event) {
  // Only plain Escape counts. The mask leaves out Caps Lock and Num Lock, so those do not get in
  // the way, while Ctrl+Escape returns FALSE and travels on.
  if (event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask()) != 0) return FALSE;
  answer(false);
  return TRUE;
}

void CaptureQuestion::on_allow_clicked() { answer(true); }
void CaptureQuestion::on_deny_clicked() { answer(false); }

}  // namespace pane::window
