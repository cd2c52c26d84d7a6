/*
 * Maps key presses to window actions and carries them out, with the zoom level kept in a file.
 * key_action decides from the key and its modifiers alone, and run performs the result and says
 * whether the key was taken. Two handlers on the window see a key before the page does, one for
 * reload and one for Alt with the history keys; the handler on the web view sees what the page
 * left alone. A true result from run ends the signal there, so the later handlers do not get that
 * key.
 */
#include "window/window_keys.hpp"

#include <glib/gstdio.h>

#include "program/zoom_keys.hpp"
#include "support/foreign_error.hpp"
#include "support/log_text.hpp"
#include "window/signals.hpp"

namespace pane::window {

KeyAction key_action(guint keyval, GdkModifierType state) {
  // The default mask drops lock states such as Caps Lock, so the exact comparisons below still
  // match while a lock is on.
  const guint mods = state & gtk_accelerator_get_default_mod_mask();
  const bool none = mods == 0;
  const bool ctrl = (mods & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;  // Shift is part of "+" on many layouts
  const bool alt = mods == GDK_MOD1_MASK;
  const bool shift = mods == GDK_SHIFT_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return alt ? KeyAction::Back : KeyAction::None;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return alt ? KeyAction::Forward : KeyAction::None;
    case GDK_KEY_Back: return none ? KeyAction::Back : KeyAction::None;  // a keyboard's own keys
    case GDK_KEY_Forward: return none ? KeyAction::Forward : KeyAction::None;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return alt ? KeyAction::Home : KeyAction::None;
    case GDK_KEY_HomePage: return none ? KeyAction::Home : KeyAction::None;
    // Both letter cases are listed because Caps Lock turns the key into a capital without adding a
    // modifier that counts. Ctrl Shift F also arrives as a capital, but its Shift bit fails the
    // exact comparison and gives None.
    case GDK_KEY_f:
    case GDK_KEY_F: return mods == GDK_CONTROL_MASK ? KeyAction::Find : KeyAction::None;
    case GDK_KEY_F3: return none ? KeyAction::FindNext : shift ? KeyAction::FindPrevious : KeyAction::None;
    case GDK_KEY_g:
    case GDK_KEY_G:
      return mods == GDK_CONTROL_MASK ? KeyAction::FindNext : ctrl_shift ? KeyAction::FindPrevious : KeyAction::None;
    case GDK_KEY_p:
    case GDK_KEY_P: return mods == GDK_CONTROL_MASK ? KeyAction::Print : KeyAction::None;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: return ctrl ? KeyAction::ZoomIn : KeyAction::None;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: return ctrl ? KeyAction::ZoomOut : KeyAction::None;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: return mods == GDK_CONTROL_MASK ? KeyAction::ZoomReset : KeyAction::None;
    case GDK_KEY_F5: return none || ctrl ? KeyAction::Reload : KeyAction::None;
    case GDK_KEY_r:
    // ctrl ignores Shift, so Ctrl Shift R reloads too.
    case GDK_KEY_R: return ctrl ? KeyAction::Reload : KeyAction::None;
    case GDK_KEY_F11: return none ? KeyAction::ToggleFullscreen : KeyAction::None;
    default: return KeyAction::None;
  }
}

WindowKeys::WindowKeys(GtkWindow* window, WebKitWebView* view, std::string zoom_file, std::function<void()> reload,
                       std::function<bool(KeyAction)> browse, std::function<void()> reload_key_to_page)
    : window_(window),
      view_(view),
      zoom_file_(std::move(zoom_file)),
      reload_(std::move(reload)),
      browse_(std::move(browse)),
      reload_key_to_page_(std::move(reload_key_to_page)) {
  // A file that cannot be read, or a text that parse_zoom turns down, leaves the view's zoom as it
  // is. The level goes straight to the view, since set_zoom would write the file again.
  g_autofree gchar* kept = nullptr;
  if (g_file_get_contents(zoom_file_.c_str(), &kept, nullptr, nullptr)) {
    if (const auto level = parse_zoom(kept)) webkit_web_view_set_zoom_level(view_, *level);
  }
  // After the web view's own handler: only keys the page left alone.
  key_press_ = connect<&WindowKeys::on_key_press>(view_, signals::key_press_event, this, {.after = true});
  // Before the page: a page whose process does not answer never gives a
  // key back, so the reload keys are taken here while it is silent.
  silent_key_press_ = connect<&WindowKeys::on_key_press_before_page>(window_, signals::key_press_event, this);
  history_key_press_ = connect<&WindowKeys::on_history_key>(window_, signals::key_press_event, this);
}

gboolean WindowKeys::on_history_key(GdkEventKey* event) {
  // A keyboard's own Back and Forward keys come without Alt, so they pass here and are handled in
  // on_key_press, after the page.
  if (!(event->state & GDK_MOD1_MASK)) return FALSE;
  const KeyAction action = key_action(event->keyval, static_cast<GdkModifierType>(event->state));
  if (action != KeyAction::Back && action != KeyAction::Forward) return FALSE;
  // With nowhere to go, the page has the key.
  return run(action);
}

WindowKeys::~WindowKeys() = default;

gboolean WindowKeys::on_key_press(GdkEventKey* event) {
  return run(key_action(event->keyval, static_cast<GdkModifierType>(event->state)));
}

gboolean WindowKeys::on_key_press_before_page(GdkEventKey* event) {
  if (key_action(event->keyval, static_cast<GdkModifierType>(event->state)) != KeyAction::Reload) return FALSE;
  // TRUE keeps the key from a page that could not answer it, and from on_history_key, which is
  // connected later.
  if (!webkit_web_view_get_is_web_process_responsive(view_)) return run(KeyAction::Reload);
  // The engine learns that a page is silent only when input goes
  // unanswered: this key may be the first, and it goes to the page.
  if (reload_key_to_page_) reload_key_to_page_();
  return FALSE;
}

// Returns whether the key was taken. Reload counts as taken even with no callback set, whereas the
// browse actions count only when browse_ is set and returns true.
bool WindowKeys::run(KeyAction action) {
  const double zoom = webkit_web_view_get_zoom_level(view_);
  switch (action) {
    case KeyAction::None: return false;
    case KeyAction::ZoomIn: set_zoom(zoom_in(zoom)); return true;
    case KeyAction::ZoomOut: set_zoom(zoom_out(zoom)); return true;
    case KeyAction::ZoomReset: set_zoom(1.0); return true;
    case KeyAction::Reload:
      if (reload_) reload_();
      return true;
    case KeyAction::ToggleFullscreen:
      // The window's own state, as the window manager last reported it.
      if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
          gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(window_);
      } else {
        // Also reached while the window has no GdkWindow yet and so no state to ask.
        gtk_window_fullscreen(window_);
      }
      return true;
    case KeyAction::Back:
    case KeyAction::Forward:
    case KeyAction::Home:
    case KeyAction::Find:
    case KeyAction::FindNext:
    case KeyAction::FindPrevious:
    case KeyAction::Print: return browse_ && browse_(action);
  }
  return false;
}

// The view changes first, so a failed write costs only the level at the next start: it is logged
// and the zoom stays in effect.
void WindowKeys::set_zoom(double level) {
  webkit_web_view_set_zoom_level(view_, level);
  g_autoptr(GError) error = nullptr;
  const std::string text = format_zoom(level) + "\n";
  if (!g_file_set_contents(zoom_file_.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
    write_log_line("cannot keep the zoom level in " + zoom_file_ + ": " + gerror_message(error, "unknown error"));
  }
}

}  // namespace pane::window
