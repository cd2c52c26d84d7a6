/*
 * Mirrors the web view's three capture states into one small overlay box. The view is the only
 * source of truth: a change of a state property leads to update(), which rewrites the label and
 * shows or hides the box. The Stop button changes the states on the view and leaves the box alone,
 * so the sign goes away by the same path as when the page ends the capture itself.
 */
#include "window/capture_indicator.hpp"

#include "support/i18n.hpp"
#include "window/signals.hpp"
#include "window/widget_style.hpp"

namespace pane::window {

namespace {

constexpr char kIndicatorStyle[] =
    ".pane-capture-indicator { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border: 1px solid @borders; border-top-width: 0; border-radius: 0 0 6px 6px; padding: 4px 8px; }"
    " .pane-capture-indicator .pane-capture-dot { color: #e01b24; }";

bool capturing(WebKitMediaCaptureState state) { return state != WEBKIT_MEDIA_CAPTURE_STATE_NONE; }

}  // namespace

CaptureIndicator::CaptureIndicator(GtkOverlay* overlay, WebKitWebView* view) : view_(view) {
  box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_halign(box_, GTK_ALIGN_START);
  gtk_widget_set_valign(box_, GTK_ALIGN_START);
  gtk_widget_set_margin_start(box_, 16);
  GtkWidget* dot = gtk_image_new_from_icon_name("media-record-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_style_context_add_class(gtk_widget_get_style_context(dot), "pane-capture-dot");
  gtk_box_pack_start(GTK_BOX(box_), dot, FALSE, FALSE, 0);
  label_ = gtk_label_new("");
  gtk_box_pack_start(GTK_BOX(box_), label_, FALSE, FALSE, 0);
  stop_ = gtk_button_new_with_label(i18n::tr("Stop"));
  gtk_box_pack_start(GTK_BOX(box_), stop_, FALSE, FALSE, 0);
  add_style(box_, "pane-capture-indicator", kIndicatorStyle);
  gtk_widget_show_all(box_);
  // The order matters: show_all marks the dot, label and button visible, so that update() need
  // only switch the box. With no_show_all set first, show_all would do nothing; without it, a
  // show_all on the window would reveal an empty sign.
  gtk_widget_hide(box_);
  gtk_widget_set_no_show_all(box_, TRUE);
  gtk_overlay_add_overlay(overlay, box_);

  connections_.push_back(connect<&CaptureIndicator::on_stop_clicked>(GTK_BUTTON(stop_), signals::clicked, this));
  // Each state is a property with its own notification, and the detail keeps the view's other
  // property changes from reaching the handler.
  for (const char* property : {"camera-capture-state", "microphone-capture-state", "display-capture-state"}) {
    connections_.push_back(
        connect<&CaptureIndicator::on_state_changed>(view_, signals::notify, this, {.detail = property}));
  }
}

CaptureIndicator::~CaptureIndicator() = default;

// Only states that are not already "none" are set. The sign is not hidden here; that follows from
// the notifications the changes cause.
void CaptureIndicator::stop() {
  if (capturing(webkit_web_view_get_camera_capture_state(view_))) {
    webkit_web_view_set_camera_capture_state(view_, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  }
  if (capturing(webkit_web_view_get_microphone_capture_state(view_))) {
    webkit_web_view_set_microphone_capture_state(view_, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  }
  if (capturing(webkit_web_view_get_display_capture_state(view_))) {
    webkit_web_view_set_display_capture_state(view_, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  }
}

bool CaptureIndicator::is_shown() const { return gtk_widget_get_visible(box_); }

std::string CaptureIndicator::text() const { return gtk_label_get_text(GTK_LABEL(label_)); }

// Reads all three states afresh, whichever one changed, so the result does not depend on the order
// in which notifications arrive.
void CaptureIndicator::update() {
  // A muted capture (state "muted") still holds the device: it is shown.
  const bool camera = capturing(webkit_web_view_get_camera_capture_state(view_));
  const bool microphone = capturing(webkit_web_view_get_microphone_capture_state(view_));
  const bool screen = capturing(webkit_web_view_get_display_capture_state(view_));
  // The pair is tested first, or camera with microphone would be reported as camera alone. Null
  // means neither is in use.
  const char* devices = camera && microphone ? i18n::tr("Camera and microphone in use")
                        : camera             ? i18n::tr("Camera in use")
                        : microphone         ? i18n::tr("Microphone in use")
                                             : nullptr;
  std::string text;
  if (screen) text = i18n::tr("Screen shared");
  // The separator is added only after the screen's words: screen and camera give "Screen shared ·
  // Camera in use", camera alone gives "Camera in use".
  if (devices) text += text.empty() ? std::string(devices) : std::string(" · ") + devices;
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  name_for_screen_readers(box_, text.c_str());
  // Empty text means that nothing is captured, so it doubles as the signal to hide.
  gtk_widget_set_visible(box_, !text.empty());
}

void CaptureIndicator::on_state_changed(GParamSpec*) { update(); }

void CaptureIndicator::on_stop_clicked() { stop(); }

}  // namespace pane::window
